#!/usr/bin/env bash
# Builds Lumitra (installing what is missing) and runs the whole test suite headless.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
cd "$LUMITRA_BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
