#!/usr/bin/env bash
# Regenerates the pictures of README.md and docs/stage-key.md in docs/images/ with the demo's
# own renders: the looks side by side, a performer before and after, the stage key on people
# walking, a frame of the lyric video, and the stage key before and after on two of the
# measured photographs. Each picture is a JPEG of at most ~150 KB.
# Usage: scripts/doc-images.sh [build-dir]   (default: build; the tool must be built)
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-build}"
cd "$root"
tool="$build/blazonet-render"
[[ -x "$tool" ]] || { echo "doc-images: $tool is missing (make build)" >&2; exit 1; }
command -v ffmpeg >/dev/null || { echo "doc-images: ffmpeg is missing (scripts/setup.sh render)" >&2; exit 1; }

out="docs/images"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
scripts/fetch-test-photos.sh "$build/test-photos" >/dev/null
scripts/fetch-stage-photos.sh "$build/stage-photos" >/dev/null

# Writes $2 as a JPEG from the image or filter graph of ffmpeg arguments "$@" (after $1, $2),
# lowering the quality until it is at most 150 KB.
jpeg() {
  local name="$1"; shift
  local q
  for q in 3 5 7 9 12; do
    ffmpeg -v error -nostdin -y "$@" -frames:v 1 -q:v "$q" "$out/$name"
    (($(stat -c %s "$out/$name") <= 153600)) && return 0
  done
  echo "doc-images: $name stays above 150 KB" >&2
  exit 1
}

# Stills through the plug-in: render.png is the last frame of N frames.
still() {
  local input="$1" output="$2"; shift 2
  "$tool" "$input" -o "$output" "$@" >/dev/null
}

# The looks side by side: the "Look" contact sheet.
"$tool" -o "$work/looks.png" --contact-sheet --bpm 120 --size 640x360 >/dev/null
jpeg looks.jpg -i "$work/looks.png" -vf "scale=960:-2"

# A performer before and after: the person key on NASA's astronaut portrait.
photo="$build/test-photos/astronaut.png"
still "$photo" "$work/person.png" --frames 12 --size 512x512 \
  --set "Subject Key=Person (AI)" --set "Look=White Poster" --set "Background=Accent Color" \
  --set "Word Gaps=0" --set "Word Layer=In Front" --set "Words=ORBIT|LIFTOFF"
jpeg performer.jpg -i "$photo" -i "$work/person.png" \
  -filter_complex "[0]scale=384:384[a];[1]scale=384:384[b];[a][b]hstack"

# The stage key on people walking: OpenCV's frame of a hall, after 90 frames.
hall="$build/stage-photos/Background_Subtraction_Tutorial_frame.jpg"
still "$hall" "$work/stage.png" --size 1152x864 --frames 90 --set "Subject Key=Person (AI)" \
  --set "Look=Natural" --set "Background=Accent Color" --set "Words=WALK|THE|HALL" \
  --set "Word Gaps=0" --set "Word Size=0.1" --set "Word Y=0.78" \
  --set "Word Layer=Behind Performer" --set "Word Layout=Center" --set "Floor Shadow=0"
jpeg stage.jpg -i "$hall" -i "$work/stage.png" \
  -filter_complex "[0]scale=480:360[a];[1]scale=480:360[b];[a][b]hstack"

# A frame of the lyric video: the demo performer, demo/lyrics.lrc, on the beat.
"$tool" -o "$work/lyrics/" --frames 100 --bpm 124 --size 640x360 --lyrics demo/lyrics.lrc \
  --set "Word Layer=In Front" --set "Beat Flash=0.4" >/dev/null
jpeg lyrics.jpg -i "$work/lyrics/000099.png"

# The stage key before (two frames: the whole-frame key) and after (90 frames) on three cases
# of the stage key manual, at their measured sizes: the accent silhouette on black.
for case in two-men:basketball1.png:640x480 walkers:Background_Subtraction_Tutorial_frame.jpg:576x432 \
  hall:studentsSample_input.jpg:640x480; do
  IFS=: read -r name file size <<<"$case"
  picture="$build/stage-photos/$file"
  for frames in 2 90; do
    still "$picture" "$work/$frames.png" --size "$size" --frames "$frames" \
      --set "Subject Key=Person (AI)" --set "Look=Accent Silhouette" --set "Background=Black" \
      --set "Show Words=off" --set "Floor Shadow=0"
  done
  jpeg "stage-$name.jpg" -i "$picture" -i "$work/2.png" -i "$work/90.png" \
    -filter_complex "[0]scale=320:240[a];[1]scale=320:240[b];[2]scale=320:240[c];[a][b][c]hstack=3"
done
ls -l "$out"
