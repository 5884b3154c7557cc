#!/usr/bin/env bash
# Builds the benchmarks in Release into build-bench/ and prints the table of figures.
# Arguments go to the benchmark: --runs N (rounds per figure), --only WORD (one figure).
set -euo pipefail
VIZPAIR_ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$VIZPAIR_ROOT/scripts/common.sh"

vizpair_install_packages
cmake -S "$VIZPAIR_ROOT" -B "$VIZPAIR_ROOT/build-bench" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$VIZPAIR_ROOT/build-bench" --parallel "$(nproc)" --target vizpair_bench >/dev/null
QT_QPA_PLATFORM=offscreen "$VIZPAIR_ROOT/build-bench/bench/vizpair_bench" "$@"
