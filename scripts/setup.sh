#!/usr/bin/env bash
# What run.sh, test.sh and fuzz.sh share: the Debian packages each needs, installed when
# missing, and the configuring and building of a build folder. Sourced, it only defines:
#   lumitra_install_missing PACKAGE...     installs those not installed (sudo when not root)
#   lumitra_build DIR TYPE [-DOPTION...] [-- TARGET...]
#       configures DIR with the build type and options when it was not configured with
#       exactly these (warnings are always errors), then builds the targets (all by default).
set -euo pipefail

LUMITRA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
LUMITRA_BUILD="$LUMITRA_ROOT/build"

# What the window, the command line and its charts need to build and run.
lumitra_window_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev nlohmann-json3-dev libpng-dev libcctz-dev tzdata liberfa-dev libcairo2-dev libfmt-dev
    libacl1-dev
    fonts-dejavu-core fonts-dejavu-extra
)
# What the tests, the sanitizer and fuzz builds and the benchmarks need besides.
lumitra_test_packages=(
    libgtest-dev libbenchmark-dev
    clang libclang-rt-14-dev
    locales python3 binutils
    desktop-file-utils appstream man-db lintian dpkg-dev file xvfb libx11-dev
    libnova-dev python3-ephem parallel openssh-server iproute2
    acl attr
)

lumitra_install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
    # The tests start sshds of their own; the machine's, which the package may have started and
    # set to start at boot, is stopped and left off.
    if [[ " ${missing[*]} " == *" openssh-server "* ]]; then
        "${sudo[@]}" systemctl disable --now ssh.service >/dev/null 2>&1 || true
        "${sudo[@]}" service ssh stop >/dev/null 2>&1 || true  # where systemd is not running
    fi
}

lumitra_build() {
    local dir=$1 type=$2
    shift 2
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != "--" ]; do
        options+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    targets=("$@")
    local settings="-DCMAKE_BUILD_TYPE=$type -DLUMITRA_WERROR=ON ${options[*]}"
    local stamp="$dir/.lumitra-settings"
    if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "$settings" ]; then
        # shellcheck disable=SC2086 # the settings are single words
        cmake -S "$LUMITRA_ROOT" -B "$dir" -G Ninja $settings >/dev/null
        echo "$settings" >"$stamp"
    fi
    if [ ${#targets[@]} -gt 0 ]; then
        cmake --build "$dir" --target "${targets[@]}"
    else
        cmake --build "$dir"
    fi
}
