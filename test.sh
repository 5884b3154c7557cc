#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test.
set -euo pipefail
VIZPAIR_ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$VIZPAIR_ROOT/scripts/common.sh"

vizpair_install_packages
vizpair_build "$VIZPAIR_ROOT/build" -DVIZPAIR_WERROR=ON

export QT_QPA_PLATFORM=offscreen
cd "$VIZPAIR_ROOT/build"
ctest --output-on-failure --parallel "$(nproc)"
