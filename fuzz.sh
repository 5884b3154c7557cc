#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each of them for SECONDS
# (default 60), all at once; FUZZ_JOBS=N gives each target N worker processes. New inputs are kept in build-fuzz/corpus/TARGET, crashing inputs in
# build-fuzz/findings/TARGET, and each run's output in build-fuzz/logs/TARGET.log.
set -euo pipefail
VIZPAIR_ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$VIZPAIR_ROOT/scripts/common.sh"

SECONDS_EACH="${1:-60}"
BUILD="$VIZPAIR_ROOT/build-fuzz"
TARGETS=(fuzz_stereofile fuzz_pictures fuzz_scanint fuzz_interchange)
JOBS="${FUZZ_JOBS:-1}"
fork=()
[ "$JOBS" -gt 1 ] && fork=(-fork="$JOBS")

vizpair_install_packages clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S "$VIZPAIR_ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIZPAIR_FUZZ=ON
cmake --build "$BUILD" --parallel "$(nproc)" --target "${TARGETS[@]}" make_seeds

mkdir -p "$BUILD/corpus" "$BUILD/logs"
# Allocation failures are reported by the loaders, not by the sanitizer.
export ASAN_OPTIONS="allocator_may_return_null=1:${ASAN_OPTIONS:-}"
"$BUILD/fuzz/make_seeds" "$BUILD/corpus"

pids=()
for target in "${TARGETS[@]}"; do
    mkdir -p "$BUILD/corpus/$target" "$BUILD/findings/$target"
    seeds="$BUILD/corpus/${target#fuzz_}"
    # A picture header may honestly ask for the decoders' whole limit (1 GB); give it room.
    "$BUILD/fuzz/$target" "$BUILD/corpus/$target" "$seeds" "${fork[@]}" \
        -max_total_time="$SECONDS_EACH" -rss_limit_mb=4096 -malloc_limit_mb=2048 -timeout=60 \
        -max_len=16384 -print_final_stats=1 -artifact_prefix="$BUILD/findings/$target/" \
        >"$BUILD/logs/$target.log" 2>&1 &
    pids+=($!)
done

status=0
for i in "${!TARGETS[@]}"; do
    if ! wait "${pids[$i]}"; then
        status=1
    fi
done

for target in "${TARGETS[@]}"; do
    log="$BUILD/logs/$target.log"
    # One process prints its final stats; the workers of a forked run are summed up in its last line.
    runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' ||
        grep -o '^#[0-9]*:' "$log" | tail -n 1 | tr -d '#:' || true)
    count() { find "$BUILD/findings/$target" -type f -name "$1-*" | wc -l; }
    printf '%-18s %12s executions  crashes %d  leaks %d  timeouts %d  out of memory %d  slow %d\n' \
        "$target" "$runs" "$(count crash)" "$(count leak)" "$(count timeout)" "$(count oom)" "$(count slow-unit)"
done
[ "$status" -eq 0 ] || echo "a target stopped on a finding: see build-fuzz/logs and build-fuzz/findings"
exit "$status"
