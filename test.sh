#!/usr/bin/env bash
# Builds Lumitra (installing what is missing) and runs the whole test suite headless, twice:
# in the normal build, with the benchmarks, and in a build under the address and
# undefined-behaviour sanitizers; then runs each fuzz target for a few seconds.
set -euo pipefail
source "$(dirname "$0")/scripts/setup.sh"
lumitra_install_missing "${lumitra_window_packages[@]}" "${lumitra_test_packages[@]}"
lumitra_build "$LUMITRA_BUILD" Release -DBUILD_TESTING=ON -DLUMITRA_BENCH=ON
lumitra_build "$LUMITRA_ROOT/build-sanitize" RelWithDebInfo -DBUILD_TESTING=ON -DLUMITRA_SANITIZE=ON
for dir in "$LUMITRA_BUILD" "$LUMITRA_ROOT/build-sanitize"; do
    echo "== tests in ${dir#$LUMITRA_ROOT/}"
    (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)")
done
"$LUMITRA_ROOT/scripts/fuzz.sh" 5
