# Shared by run.sh, test.sh and bench.sh: install what is missing, then configure and build.

VIZPAIR_PACKAGES=(
    cmake g++ make
    qt6-base-dev qt6-image-formats-plugins libqt6svg6 qt6-svg-dev libgl-dev
    fonts-noto-cjk
    qt6-l10n-tools qt6-translations-l10n
    pkg-config libturbojpeg0-dev libx11-dev
    python3-pil python3-numpy libimage-exiftool-perl libgs-common
    xvfb
    libopencv-core-dev libopencv-imgproc-dev libopencv-features2d-dev libopencv-calib3d-dev
    libexiv2-dev libheif-dev libgif-dev libwebp-dev liblcms2-dev libimagequant-dev
    exfatprogs exfat-fuse dosfstools fusefat fuse3
)

vizpair_install_packages() {
    local missing=()
    local pkg
    for pkg in "${VIZPAIR_PACKAGES[@]}" "$@"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$pkg")
        fi
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# vizpair_configure BUILD_DIR [cmake args...]   (Release unless the arguments say otherwise)
vizpair_configure() {
    local dir="$1"
    shift
    cmake -S "$VIZPAIR_ROOT" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@"
}

# vizpair_build BUILD_DIR [cmake args...]
vizpair_build() {
    vizpair_configure "$@"
    cmake --build "$1" --parallel "$(nproc)"
}

# vizpair_build_targets BUILD_DIR TARGET...   (in a directory configured before)
vizpair_build_targets() {
    local dir="$1"
    shift
    cmake --build "$dir" --parallel "$(nproc)" --target "$@"
}
