#!/usr/bin/env bash
# Builds Lumitra (installing what is missing) and opens the window.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
exec "$LUMITRA_BUILD/LumitraDemo"
