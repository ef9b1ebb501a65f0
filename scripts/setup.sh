#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and
# builds into build/. Sourced by run.sh and test.sh; lumitra_build DIR [CMAKE OPTIONS...]
# builds another configuration (the main build is optimised for speed, the others carry debug
# information).
set -euo pipefail

LUMITRA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LUMITRA_BUILD="$LUMITRA_ROOT/build"

lumitra_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev nlohmann-json3-dev
    libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev
    fonts-dejavu-core fonts-dejavu-extra
)

lumitra_install_missing() {
    local missing=() p
    for p in "${lumitra_packages[@]}"; do
        dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

lumitra_build() {
    local dir=$1
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$LUMITRA_ROOT" -B "$dir" -G Ninja \
            -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLUMITRA_WERROR=ON "$@" >/dev/null
    fi
    cmake --build "$dir"
}

lumitra_install_missing
lumitra_build "$LUMITRA_BUILD" -DCMAKE_BUILD_TYPE=Release
