#!/usr/bin/env bash
# Builds the benchmarks and the editor in Release into build-bench/ and prints the table of figures.
# The window figures start the editor under Xvfb and time it by polling the screen (bench/ScreenProbe).
# Arguments go to the benchmark: --runs N (rounds per figure), --only WORD (only the matching figures).
set -euo pipefail
VIZPAIR_ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$VIZPAIR_ROOT/scripts/common.sh"

vizpair_install_packages xvfb xauth libxtst6 feh
# ImageMagick is the wiggle GIF's peer and the batch's.
vizpair_install_packages imagemagick || echo "imagemagick could not be installed: the wiggle GIF and the batch are not set against it"
# libvips is a peer for the joins when it can be had; the figures say so when it cannot.
vizpair_install_packages libvips-tools || echo "libvips-tools could not be installed: the joins are not set against it"
# heif-enc is the HEIC encode's peer; OpenCV's Python the alignment's and the depth's.
vizpair_install_packages libheif-examples || echo "libheif-examples could not be installed: the HEIC encode is not set against heif-enc"
vizpair_install_packages python3-opencv || echo "python3-opencv could not be installed: the alignment and depth are not set against OpenCV"
cmake -S "$VIZPAIR_ROOT" -B "$VIZPAIR_ROOT/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$VIZPAIR_ROOT/build-bench" --parallel "$(nproc)" --target vizpair_bench vizpair vizpair-cli vizpair_desk_bench >/dev/null
xvfb-run -a -s '-screen 0 1600x1000x24' env QT_QPA_PLATFORM=offscreen \
    "$VIZPAIR_ROOT/build-bench/bench/vizpair_bench" --window "$VIZPAIR_ROOT/build-bench/app/vizpair" \
    --cli "$VIZPAIR_ROOT/build-bench/cli/vizpair-cli" "$@"
# The desk's figures, on the virtual X server's real platform.
xvfb-run -a -s '-screen 0 1600x1000x24' "$VIZPAIR_ROOT/build-bench/bench/vizpair_desk_bench" "$@"
