#!/usr/bin/env bash
# The frame of this tree next to the last released build (bench/release.txt), in one run of
# the effect benchmark: both plug-ins get the same frames, timed in turn after the same
# layer draw, so a change in cost shows whatever else the machine runs. A benchmark: it
# prints, it does not pass or fail.
#
#   scripts/bench-vs-release.sh [BUILD_DIR] [effect_bench options...]
#
# Default rows: the Auto Cut cycle with and without words at 1080p. The released tree is
# checked out once into BUILD_DIR/release/src (a detached git worktree) and only its
# plug-in is built there.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[[ $# -gt 0 ]] && shift
read -r version commit < <(grep -v '^#' bench/release.txt | head -n 1)
[[ -n ${commit:-} ]] || { echo "bench-vs-release: no release named in bench/release.txt" >&2; exit 2; }
git cat-file -e "$commit^{commit}" 2>/dev/null ||
    { echo "bench-vs-release: release commit $commit is not in this repository" >&2; exit 2; }

launcher=()
command -v ccache >/dev/null &&
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
jobs=${JOBS:-2}

release=$build/release
src=$release/src
if [[ ! -d $src ]]; then
    mkdir -p "$release"
    git worktree prune # a build directory removed since leaves its worktree registered
    git worktree add --quiet --detach "$src" "$commit"
elif [[ $(git -C "$src" rev-parse HEAD) != "$commit"* ]]; then
    git -C "$src" checkout --quiet --detach "$commit"
fi
echo "bench-vs-release: building release $version ($commit) in $release/build"
cmake -S "$src" -B "$release/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBLAZONET_TESTS=OFF \
    "${launcher[@]}" >/dev/null
cmake --build "$release/build" --target Blazonet -j"$jobs" >/dev/null

echo "bench-vs-release: building this tree in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$build" --target Blazonet effect_bench -j"$jobs" >/dev/null

# The released plug-in under a name of its own, so the allocation counter tells the two apart.
cp "$release/build/Blazonet.so" "$release/Blazonet-$version.so"
args=("$@")
[[ ${#args[@]} -eq 0 ]] && args=(--sizes 1080 --rows "mean over two" --cycles 3)
echo "bench-vs-release: load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$build/bench/effect_bench" --plugin "release $version=$release/Blazonet-$version.so" \
    --plugin "this tree=$build/Blazonet.so" "${args[@]}"
