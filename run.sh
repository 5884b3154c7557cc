#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts the editor with the given arguments.
set -euo pipefail
VIZPAIR_ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$VIZPAIR_ROOT/scripts/common.sh"

vizpair_install_packages
vizpair_build "$VIZPAIR_ROOT/build"

exec "$VIZPAIR_ROOT/build/app/vizpair" "$@"
