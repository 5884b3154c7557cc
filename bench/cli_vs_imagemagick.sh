#!/usr/bin/env bash
# The converter against ImageMagick on one batch job: COUNT side-by-side JPEGs of WIDTH x HEIGHT (default
# 16 of 6000 x 4000, 24 megapixels) to red-cyan anaglyph JPEGs at quality 95.
#   vizpair-cli --format anaglyph -d OUT *.jpg           (one process, an input per core at a time)
#   convert IN -crop 50%x100% +repage -swap 0,1 -compose stereo -composite -quality 95 OUT
#                                                       (one process per input, as many at once as cores)
# Both read the same inputs from the page cache and write to the same disk, one after the other, ROUNDS
# times (default 3); the table gives every round and the best of each. ImageMagick's convert splits and
# composes in memory, which is faster than composite -stereo over split files.
# Usage: bench/cli_vs_imagemagick.sh [COUNT] [WIDTH] [HEIGHT]; ROUNDS=N, BENCH_DIR=DIR keep the inputs.
set -euo pipefail
VIZPAIR_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
. "$VIZPAIR_ROOT/scripts/common.sh"

COUNT="${1:-16}"
WIDTH="${2:-6000}"
HEIGHT="${3:-4000}"
ROUNDS="${ROUNDS:-5}"
CORES="$(nproc)"
WORK="${BENCH_DIR:-$VIZPAIR_ROOT/build-bench/cli-vs-imagemagick}"

vizpair_install_packages imagemagick
cmake -S "$VIZPAIR_ROOT" -B "$VIZPAIR_ROOT/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$VIZPAIR_ROOT/build-bench" --parallel "$CORES" --target vizpair-cli >/dev/null
CLI="$VIZPAIR_ROOT/build-bench/cli/vizpair-cli"

mkdir -p "$WORK/in"
if [ "$(find "$WORK/in" -name "stereo*.jpg" | wc -l)" -ne "$COUNT" ] \
    || [ "$(identify -format '%wx%h' "$WORK/in/stereo00.jpg" 2>/dev/null)" != "${WIDTH}x${HEIGHT}" ]; then
    echo "making $COUNT pictures of ${WIDTH}x${HEIGHT} in $WORK/in"
    rm -f "$WORK"/in/*.jpg
    for ((n = 0; n < COUNT; n++)); do echo "$n"; done \
        | xargs -P "$CORES" -I{} /usr/bin/python3 "$VIZPAIR_ROOT/bench/make_stereo_jpegs.py" \
            "$WIDTH" "$HEIGHT" {} 1 "$WORK/in"
fi
cat "$WORK"/in/*.jpg >/dev/null # into the page cache for both

now() { date +%s.%N; }
run_vizpair() {
    rm -rf "$WORK/out-vizpair" && mkdir -p "$WORK/out-vizpair"
    "$CLI" --quiet --format anaglyph --quality 95 -d "$WORK/out-vizpair" "$WORK"/in/*.jpg
}
run_imagemagick() {
    rm -rf "$WORK/out-imagemagick" && mkdir -p "$WORK/out-imagemagick"
    find "$WORK/in" -name "stereo*.jpg" -print0 | xargs -0 -P "$CORES" -I{} sh -c \
        'convert "$1" -crop 50%x100% +repage -swap 0,1 -compose stereo -composite -quality 95 "$2/$(basename "$1")"' \
        sh {} "$WORK/out-imagemagick"
}
count_outputs() { find "$1" -name "*.jpg" | wc -l; }

calc() { awk "BEGIN { print $1 }"; }
best_v=""
best_m=""
printf '%-6s %14s %14s %8s\n' round "vizpair-cli s" "ImageMagick s" ratio
for ((r = 1; r <= ROUNDS; r++)); do
    t0=$(now)
    run_vizpair
    t1=$(now)
    run_imagemagick
    t2=$(now)
    [ "$(count_outputs "$WORK/out-vizpair")" -eq "$COUNT" ] || { echo "vizpair-cli wrote too few files"; exit 1; }
    [ "$(count_outputs "$WORK/out-imagemagick")" -eq "$COUNT" ] || { echo "ImageMagick wrote too few files"; exit 1; }
    v=$(calc "$t1 - $t0")
    m=$(calc "$t2 - $t1")
    printf '%-6s %14.3f %14.3f %8.3f\n' "$r" "$v" "$m" "$(calc "$v / $m")"
    if [ -z "$best_v" ] || [ "$(calc "$v < $best_v")" -eq 1 ]; then best_v=$v; fi
    if [ -z "$best_m" ] || [ "$(calc "$m < $best_m")" -eq 1 ]; then best_m=$m; fi
done
printf '%-6s %14.3f %14.3f %8.3f   (goal: below 0.5)\n' best "$best_v" "$best_m" "$(calc "$best_v / $best_m")"
echo "$COUNT inputs of ${WIDTH}x${HEIGHT}, $CORES cores, $(convert -version | head -n 1 | cut -d' ' -f2-4)"
