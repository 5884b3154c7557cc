#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test; the benchmarks are built with
# everything else and run once at a tiny size (vizpair_bench_smoke, no timing checked). The view and
# app tests run twice: offscreen, and on the real X platform, each on a virtual X server of its own
# (scripts/with-xvfb.sh, registered as TEST_xcb when Xvfb is installed). Then the
# engine and converter tests run again under AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/.
set -euo pipefail
VIZPAIR_ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$VIZPAIR_ROOT/scripts/common.sh"
. "$VIZPAIR_ROOT/scripts/real-pairs.sh"

vizpair_install_packages
vizpair_real_pairs
vizpair_build "$VIZPAIR_ROOT/build" -DVIZPAIR_WERROR=ON

export QT_QPA_PLATFORM=offscreen
command -v Xvfb >/dev/null || { echo "Xvfb is missing: the window's tests need it" >&2; exit 1; }
(cd "$VIZPAIR_ROOT/build" && ctest --output-on-failure --parallel "$(nproc)")

echo "Engine and converter tests under the sanitizers"
engine_tests=()
for src in "$VIZPAIR_ROOT"/tests/tst_engine_*.cpp "$VIZPAIR_ROOT"/tests/tst_cli_*.cpp; do
    engine_tests+=("$(basename "$src" .cpp)")
done
vizpair_configure "$VIZPAIR_ROOT/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVIZPAIR_SANITIZE=ON -DVIZPAIR_WERROR=ON
vizpair_build_targets "$VIZPAIR_ROOT/build-asan" "${engine_tests[@]}"
export LSAN_OPTIONS="suppressions=$VIZPAIR_ROOT/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
(cd "$VIZPAIR_ROOT/build-asan" && ctest --output-on-failure --parallel "$(nproc)" -R '^tst_(engine|cli)_')
