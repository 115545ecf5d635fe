#!/usr/bin/env bash
# Fetches MediaPipe's pose models from the npm package @mediapipe/pose for the offline
# measurements of build-tools/stagenet/stagenet: the pose-landmark nets (their 256×256 body
# mask against the selfie net on per-person crops) and the person detector (which the package
# ships as pose_solution_packed_assets.data: the .tflite file itself, kept as
# pose_detection.tflite). Its package.json gives Apache-2.0 and ships no licence text; the same files
# sit in MediaPipe's Apache-2.0 repository under mediapipe/modules/pose_landmark/.
# Usage: scripts/fetch-pose-model.sh <out-dir>   (cache: ~/.cache/blazonet-models)
set -euo pipefail

out="${1:?usage: fetch-pose-model.sh <out-dir>}"
cache="${BLAZONET_MODEL_CACHE:-$HOME/.cache/blazonet-models}/mediapipe-pose"
package="@mediapipe/pose@0.5.1675469404"

# file in the package | kept as | sha256
models=(
  "pose_landmark_lite.tflite|pose_landmark_lite.tflite|f17bfbecadb61c3be1baa8b8d851cc6619c870a87167b32848ad20db306b9d61"
  "pose_landmark_full.tflite|pose_landmark_full.tflite|e9a5c5cb17f736fafd4c2ec1da3b3d331d6edbe8a0d32395855aeb2cdfd64b9f"
  "pose_solution_packed_assets.data|pose_detection.tflite|a63c614bef30d35947f13be361820b1e4e3bec9cfeebf4d11216a18373108e85"
)

tool=fetch-pose-model
source "$(dirname "$0")/lib/pinned.sh"

have_rows "$out" "${models[@]}" && exit 0
npm_rows "$cache" "$package" "${models[@]}"
copy_rows "$cache" "$out" "${models[@]}"
