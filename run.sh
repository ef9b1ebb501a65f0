#!/usr/bin/env bash
# Builds the window (installing what is missing) and opens it.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
lumitra_install_missing "${lumitra_window_packages[@]}"
lumitra_build "$LUMITRA_BUILD" Release -DBUILD_TESTING=OFF -- LumitraDemo
exec "$LUMITRA_BUILD/LumitraDemo"
