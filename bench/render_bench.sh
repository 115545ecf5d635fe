#!/usr/bin/env bash
# Frames per second of blazonet-render on a synthetic 1080p clip, next to
# ffmpeg transcoding the same clip by itself with the same encoder settings:
# plainly (Y'CbCr in, Y'CbCr out: the ceiling for --colour-in-gl) and through
# an RGBA round trip (the conversions the tool runs in ffmpeg by default). The
# tool adds the plug-in (on whatever GL the machine has), the read-back and
# two pipes, and with --colour-in-gl the colour passes.
# Usage: bench/render_bench.sh [BUILD_DIR]   (BENCH_SECONDS=10, BENCH_FPS=30)
# The MP4 run also prints its time per frame in each stage (--stage-times; the GL
# stages are closed with glFinish there, which costs a little overlap).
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

# The RGBA round trip: the filters the tool runs in ffmpeg by default.
decode="scale=w=1920:h=1080:force_original_aspect_ratio=increase:in_color_matrix=bt709"
decode+=":flags=bicubic+accurate_rnd+full_chroma_int,crop=1920:1080,format=rgba"
encode="scale=out_color_matrix=bt709:out_range=tv:flags=bicubic,format=yuv420p"
x264=(-c:v libx264 -preset medium -crf 18 -color_range tv -colorspace bt709
      -color_primaries bt709 -color_trc bt709 -movflags +faststart)

now() { date +%s.%N; }
load=$(cut -d' ' -f1-3 /proc/loadavg)
rate() { awk -v f="$frames" -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", f / (b - a) }'; }

tp=$(now)
ffmpeg -v error -nostdin -y -i "$work/clip.mp4" -pix_fmt yuv420p "${x264[@]}" "$work/plain.mp4"
t0=$(now)
ffmpeg -v error -nostdin -y -i "$work/clip.mp4" -vf "$decode,$encode" "${x264[@]}" "$work/ceiling.mp4"
t1=$(now)
"$tool" "$work/clip.mp4" -o "$work/tool.mp4" --stage-times 2>"$work/stages.txt"
t2=$(now)
# Decode and plug-in only: a single PNG output reads back and encodes nothing per frame.
"$tool" "$work/clip.mp4" -o "$work/last.png"  --frames "$frames"
t3=$(now)
# Colour converted in GL instead of ffmpeg: planes in, planes out.
"$tool" "$work/clip.mp4" -o "$work/gl.mp4" --colour-in-gl --stage-times 2>"$work/gl-stages.txt"
t4=$(now)

plain=$(rate "$tp" "$t0")
ceiling=$(rate "$t0" "$t1")
tool_fps=$(rate "$t1" "$t2")
no_encode=$(rate "$t2" "$t3")
gl_fps=$(rate "$t3" "$t4")
echo "1080p, $frames frames at $fps fps (testsrc, H.264 medium crf 18)"
echo "  load average before:                  $load"
echo "  ffmpeg transcode, Y'CbCr throughout:  $plain fps"
echo "  ffmpeg decode + encode via RGBA:      $ceiling fps"
echo "  blazonet-render to MP4:               $tool_fps fps"
echo "  blazonet-render, no encode:           $no_encode fps"
echo "  blazonet-render to MP4, --colour-in-gl: $gl_fps fps"
awk -v t="$tool_fps" -v c="$plain" 'BEGIN { printf "  ratio tool / plain transcode:         %.2f\n", t / c }'
awk -v t="$tool_fps" -v c="$ceiling" 'BEGIN { printf "  ratio tool / RGBA round trip:         %.2f\n", t / c }'
awk -v t="$gl_fps" -v c="$plain" 'BEGIN { printf "  ratio --colour-in-gl / plain:         %.2f\n", t / c }'
echo "  blazonet-render to MP4, $(cat "$work/stages.txt")"
echo "  --colour-in-gl, $(cat "$work/gl-stages.txt")"
