#!/usr/bin/env bash
# Frames per second of blazonet-render on a synthetic 1080p clip, next to
# ffmpeg transcoding the same clip by itself with the same encoder settings:
# plainly (Y'CbCr in, Y'CbCr out: the ceiling when colour is converted in GL)
# and through an RGBA round trip (the conversions the tool runs in ffmpeg by
# default). The tool adds the plug-in (on whatever GL the machine
# has), the read-back and two pipes, and with colour in GL the colour passes.
# Usage: bench/render_bench.sh [BUILD_DIR]   (BENCH_SECONDS=10, BENCH_FPS=30)
#
# Where the CPU goes: every run's user+sys seconds, the tool's ffmpeg children
# logged one by one (a wrapper first in PATH), and the tool's own phases from
# --phase-times (CPU of the GL thread with llvmpipe's rasteriser threads; its
# GL phases are closed with glFinish, which costs a little overlap). On two
# cores the tool's rate can reach at most (CPU of the plain transcode) /
# (CPU of its decoder + encoder + itself) of plain transcoding: the "bound".
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
seconds=${BENCH_SECONDS:-10}
fps=${BENCH_FPS:-30}
tool=$build/blazonet-render
[[ -x $tool ]] || { echo "render_bench: build $tool first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
frames=$((seconds * fps))
ffmpeg -v error -nostdin -f lavfi -i "testsrc=size=1920x1080:rate=$fps" -t "$seconds" \
    -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p -colorspace bt709 \
    -color_range tv "$work/clip.mp4"

# The tool's children run through this wrapper, which logs each one's CPU seconds and role.
mkdir "$work/bin"
cat >"$work/bin/ffmpeg" <<WRAP
#!/usr/bin/env bash
$(command -v ffmpeg) "\$@"
rc=\$?
role=other
[[ " \$* " == *" -i - "* ]] && role=encode
[[ " \$* " == *" rawvideo "*" - " && \$role == other ]] && role=decode
times >"\$BENCH_CPU_LOG.\$\$" # in this shell: a pipe would run it in a subshell without children
awk -v r="\$role" 'NR == 2 { gsub(/[ms]/, " "); print r, \$1 * 60 + \$2 + \$3 * 60 + \$4 }' \
    "\$BENCH_CPU_LOG.\$\$" >>"\$BENCH_CPU_LOG"
rm -f "\$BENCH_CPU_LOG.\$\$"
exit \$rc
WRAP
chmod +x "$work/bin/ffmpeg"

# The RGBA round trip: the filters the tool runs in ffmpeg by default.
decode="scale=w=1920:h=1080:force_original_aspect_ratio=increase:in_color_matrix=bt709"
decode+=":flags=bicubic+accurate_rnd+full_chroma_int,crop=1920:1080,format=rgba"
encode="scale=out_color_matrix=bt709:out_range=tv:flags=bicubic,format=yuv420p"
x264=(-c:v libx264 -preset medium -crf 18 -color_range tv -colorspace bt709
      -color_primaries bt709 -color_trc bt709 -movflags +faststart)

load=$(cut -d' ' -f1-3 /proc/loadavg)
seconds_of() { awk '{ gsub(/m/, " "); gsub(/s/, ""); print $1 * 60 + $2 }' <<<"$1"; }
# timed NAME COMMAND...: wall seconds into wall_NAME, user+sys into cpu_NAME.
timed() {
    local name=$1 start end t
    shift
    start=$(date +%s.%N)
    t=$( { TIMEFORMAT='%U %S'; time "$@" >/dev/null 2>"$work/$name.err"; } 2>&1 ) ||
        { cat "$work/$name.err" >&2; exit 1; }
    end=$(date +%s.%N)
    printf -v "wall_$name" '%s' "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
    printf -v "cpu_$name" '%s' "$(awk '{ print $1 + $2 }' <<<"$t")"
}
# children NAME ROLE: CPU seconds the tool's run NAME spent in children of ROLE.
children() { awk -v r="$2" '$1 == r { s += $2 } END { printf "%.1f", s }' "$work/$1.cpu"; }
# tool_run NAME ARGS...: the tool with its children logged.
tool_run() {
    local name=$1
    shift
    : >"$work/$name.cpu"
    BENCH_CPU_LOG="$work/$name.cpu" PATH="$work/bin:$PATH" timed "$name" env \
        BENCH_CPU_LOG="$work/$name.cpu" PATH="$work/bin:$PATH" "$tool" "$@"
    cp "$work/$name.err" "$work/$name.phases"
}

timed plain ffmpeg -v error -nostdin -y -i "$work/clip.mp4" -pix_fmt yuv420p "${x264[@]}" \
    "$work/plain.mp4"
timed ceiling ffmpeg -v error -nostdin -y -i "$work/clip.mp4" -vf "$decode,$encode" \
    "${x264[@]}" "$work/ceiling.mp4"
tool_run gl "$work/clip.mp4" -o "$work/gl.mp4" --colour-in-gl --phase-times
tool_run rgba "$work/clip.mp4" -o "$work/rgba.mp4" --phase-times

rate() { awk -v f="$frames" -v s="$1" 'BEGIN { printf "%.2f", f / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "1080p, $frames frames at $fps fps (testsrc, H.264 medium crf 18)"
echo "  load average before: $load"
printf '  %-44s %6s fps, CPU %5.1f s\n' "ffmpeg transcode, Y'CbCr throughout:" \
    "$(rate "$wall_plain")" "$cpu_plain"
printf '  %-44s %6s fps, CPU %5.1f s\n' "ffmpeg transcode via RGBA:" \
    "$(rate "$wall_ceiling")" "$cpu_ceiling"
for run in gl rgba; do
    wall=wall_$run cpu=cpu_$run
    dec=$(children "$run" decode) enc=$(children "$run" encode)
    own=$(awk -v t="${!cpu}" -v d="$dec" -v e="$enc" 'BEGIN { printf "%.1f", t - d - e }')
    label="blazonet-render, colour in GL:"
    [[ $run == rgba ]] && label="blazonet-render, colour in ffmpeg:"
    printf '  %-44s %6s fps, ratio to plain %s\n' "$label" "$(rate "${!wall}")" \
        "$(ratio "$wall_plain" "${!wall}")"
    printf '    CPU s: decoder %s, encoder %s, tool %s; bound %s of plain\n' "$dec" "$enc" "$own" \
        "$(awk -v p="$cpu_plain" -v t="${!cpu}" 'BEGIN { printf "%.2f", p / t }')"
    echo "    $(cat "$work/$run.phases")"
done
