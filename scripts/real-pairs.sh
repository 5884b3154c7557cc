# Shared by test.sh and bench.sh: real stereo photographs that Debian packages ship, taken from the
# packages without installing them (opencv-doc alone installs 274 MB for a few pictures). The files
# are kept in a cache beside the user's others, so a later run on the same machine downloads nothing.
#
# vizpair_real_pairs   sets VIZPAIR_REAL_PAIRS to a folder holding
#   opencv/      aloeL.jpg aloeR.jpg aloeGT.png (ground truth), left.jpg right.jpg (hand-held),
#                left01..14.jpg right01..14.jpg (a rig), ambush_5_left.jpg ambush_5_right.jpg (a render)
#   skimage/     motorcycle_left.png motorcycle_right.png motorcycle_disp.npz (ground truth), and the
#                same as motorcycle_disp.png (16 bits: disparity times 256, 0 where unknown)
#   mrpt/        0..3_left.jpg 0..3_right.jpg (wide angle)
# A package that cannot be had leaves its folder out; the tests that need it say so.

vizpair_real_pairs_take() { # PACKAGE FOLDER ROOT-IN-PACKAGE PATTERN-UNDER-ROOT...
    local package="$1" folder="$2" source="$3"
    shift 3
    local cache="$VIZPAIR_REAL_PAIRS/$folder"
    [ -f "$cache/.complete" ] && return 0
    local work
    work="$(mktemp -d)"
    if ! (cd "$work" && apt-get download -qq "$package" >/dev/null 2>&1); then
        # The package lists may be missing on a new machine.
        local sudo=()
        [ "$(id -u)" -ne 0 ] && sudo=(sudo)
        "${sudo[@]}" apt-get update -qq >/dev/null 2>&1 || true
        if ! (cd "$work" && apt-get download -qq "$package" >/dev/null 2>&1); then
            echo "real pairs: $package could not be downloaded; its pairs are left out" >&2
            rm -rf "$work"
            return 0
        fi
    fi
    dpkg -x "$work"/"$package"_*.deb "$work/root"
    mkdir -p "$cache"
    local pattern
    for pattern in "$@"; do
        # A pattern may match nothing in another version of the package.
        cp "$work/root/$source"/$pattern "$cache/" 2>/dev/null || true
    done
    touch "$cache/.complete"
    rm -rf "$work"
}

# The ground truth of a numpy archive as a 16-bit PNG that the C++ tests read: the disparity times
# 256, 0 where it is unknown. Debian's own python3 (numpy and PIL are Debian packages).
vizpair_real_pairs_disparity_png() { # PATH-WITHOUT-EXTENSION
    [ -f "$1.npz" ] && [ ! -f "$1.png" ] || return 0
    /usr/bin/python3 - "$1" <<'PY' || echo "real pairs: $1.npz could not be converted" >&2
import sys
import numpy as np
from PIL import Image
d = np.load(sys.argv[1] + ".npz")["arr_0"]
out = np.where(np.isfinite(d) & (d > 0), np.round(d * 256), 0).clip(0, 65535).astype(np.uint16)
Image.fromarray(out).save(sys.argv[1] + ".png")
PY
}

vizpair_real_pairs() {
    VIZPAIR_REAL_PAIRS="${VIZPAIR_REAL_PAIRS:-${XDG_CACHE_HOME:-$HOME/.cache}/vizpair/real-pairs}"
    mkdir -p "$VIZPAIR_REAL_PAIRS"
    vizpair_real_pairs_take opencv-doc opencv usr/share/doc/opencv-doc \
        'examples/data/aloe*' examples/data/left.jpg examples/data/right.jpg 'examples/data/left[01]*.jpg' \
        'examples/data/right[01]*.jpg' opencv4/html/ambush_5_left.jpg opencv4/html/ambush_5_right.jpg
    vizpair_real_pairs_take python3-skimage skimage usr/lib/python3/dist-packages/skimage/data \
        'motorcycle_*'
    vizpair_real_pairs_disparity_png "$VIZPAIR_REAL_PAIRS/skimage/motorcycle_disp"
    vizpair_real_pairs_take mrpt-common mrpt usr/share/mrpt/datasets/stereo-calib '*_left.jpg' '*_right.jpg'
    export VIZPAIR_REAL_PAIRS
}
