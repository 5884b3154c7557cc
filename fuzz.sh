#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each of them for SECONDS
# (default 60), all at once; FUZZ_JOBS=N gives each target N worker processes, and a target then
# keeps going past whatever one worker meets. New inputs are kept in build-fuzz/corpus/TARGET for
# the runs to come; each run has a folder of its own, build-fuzz/runs/TIME (build-fuzz/runs/latest
# is the last one), with its output in TARGET.log and its findings in findings/TARGET.
set -euo pipefail
VIZPAIR_ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$VIZPAIR_ROOT/scripts/common.sh"

SECONDS_EACH="${1:-60}"
BUILD="$VIZPAIR_ROOT/build-fuzz"
# Every fuzz/fuzz_*.cpp is a target.
TARGETS=()
for source in "$VIZPAIR_ROOT"/fuzz/fuzz_*.cpp; do
    TARGETS+=("$(basename "$source" .cpp)")
done
JOBS="${FUZZ_JOBS:-1}"
# A picture header may honestly ask for the decoders' whole limit (1 GB); give it room.
LIMITS=(-rss_limit_mb=4096 -malloc_limit_mb=2048 -timeout=60)
fork=()
# A worker that fails is replaced by a new one; its findings are written all the same.
[ "$JOBS" -gt 1 ] && fork=(-fork="$JOBS" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1)

vizpair_install_packages clang libclang-rt-14-dev
CC=clang CXX=clang++ cmake -S "$VIZPAIR_ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIZPAIR_FUZZ=ON
cmake --build "$BUILD" --parallel "$(nproc)" --target "${TARGETS[@]}" make_seeds

RUN="$BUILD/runs/$(date -u +%Y%m%d-%H%M%S)-$$"
mkdir -p "$BUILD/corpus" "$RUN"
ln -sfn "$(basename "$RUN")" "$BUILD/runs/latest"
# Allocation failures are reported by the loaders, not by the sanitizer.
export ASAN_OPTIONS="allocator_may_return_null=1:${ASAN_OPTIONS:-}"
# The seed writer is no target: its leaks do not matter, and LeakSanitizer's tracer may fail in it too.
ASAN_OPTIONS="detect_leaks=0:$ASAN_OPTIONS" "$BUILD/fuzz/make_seeds" "$BUILD/corpus"

pids=()
for target in "${TARGETS[@]}"; do
    # make_seeds writes the seeds of fuzz_NAME to corpus/NAME; a target it knows nothing of starts empty.
    seeds="$BUILD/corpus/${target#fuzz_}"
    mkdir -p "$BUILD/corpus/$target" "$seeds" "$RUN/findings/$target"
    "$BUILD/fuzz/$target" "$BUILD/corpus/$target" "$seeds" "${fork[@]}" "${LIMITS[@]}" \
        -max_total_time="$SECONDS_EACH" -max_len=16384 -print_final_stats=1 \
        -artifact_prefix="$RUN/findings/$target/" >"$RUN/$target.log" 2>&1 &
    pids+=($!)
done

failed=()
for i in "${!TARGETS[@]}"; do
    failed[i]=0
    wait "${pids[$i]}" || failed[i]=1
done

# A process that dies while LeakSanitizer's tracer cannot stop its threads (as under ptrace
# restrictions, mostly in the leak check at exit) leaves a crash- file with the input it was on, or
# an empty one. Such a file is a finding only if the target fails on it again, alone: the others
# are set aside in findings/TARGET/not-reproduced with the output of their second run.
sort_crashes() {
    local target="$1" dir="$RUN/findings/$1" file out
    for file in "$dir"/crash-*; do
        [ -f "$file" ] || continue
        out="$file.replay"
        for _ in 1 2 3; do
            "$BUILD/fuzz/$target" "${LIMITS[@]}" "$file" >"$out" 2>&1 || true
            grep -q 'LeakSanitizer has encountered a fatal error' "$out" || break
        done
        if grep -qE 'ERROR:|runtime error:' "$out"; then
            rm "$out"
        else
            mkdir -p "$dir/not-reproduced"
            mv "$file" "$out" "$dir/not-reproduced/"
        fi
    done
}

# Executions and executions per second: a single process prints its final stats (again when it
# dies after them, hence the last ones), a forked run sums its workers up in its progress lines.
throughput() {
    local log="$1" line
    line=$(grep '^#[0-9]*: cov:.* time: [0-9]*s job:' "$log" | tail -n 1 || true)
    if [[ $line =~ ^#([0-9]+):.*\ time:\ ([0-9]+)s ]]; then
        echo "${BASH_REMATCH[1]} $((BASH_REMATCH[1] / (BASH_REMATCH[2] > 0 ? BASH_REMATCH[2] : 1)))"
    else
        last() { grep -o "stat::$1: *[0-9]*" "$log" | tail -n 1 | grep -o '[0-9]*$' || echo 0; }
        echo "$(last number_of_executed_units) $(last average_exec_per_sec)"
    fi
}

status=0
for i in "${!TARGETS[@]}"; do
    target="${TARGETS[$i]}"
    log="$RUN/$target.log"
    sort_crashes "$target"
    count() { find "$RUN/findings/$target${2:+/$2}" -maxdepth 1 -type f -name "$1-*" ! -name '*.replay' 2>/dev/null | wc -l || true; }
    # Every leak report is a finding, whether or not it names an input (leak- file) or comes from
    # the check at exit; a forked run copies the reports' first lines from its workers.
    leaks=$(grep -c 'ERROR: LeakSanitizer: detected memory leaks' "$log" || true)
    read -r runs rate < <(throughput "$log")
    crashes=$(count crash) timeouts=$(count timeout) ooms=$(count oom)
    aside=$(count crash not-reproduced)
    printf '%-18s %10s executions %6s/s  crashes %d  leaks %d  timeouts %d  out of memory %d  slow %d  not reproduced %d\n' \
        "$target" "$runs" "$rate" "$crashes" "$leaks" "$timeouts" "$ooms" "$(count slow-unit)" "$aside"
    if [ $((crashes + leaks + timeouts + ooms)) -gt 0 ]; then
        status=1
    elif [ "${failed[$i]}" -ne 0 ] && [ "$aside" -eq 0 ]; then
        echo "$target stopped without a finding: see $log"
        status=1
    fi
done
[ "$status" -eq 0 ] || echo "findings: see $RUN"
exit "$status"
