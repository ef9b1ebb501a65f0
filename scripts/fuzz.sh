#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, under ASan and UBSan) into build-fuzz/ and runs each
# for the given number of seconds (default 60), starting from the seed corpus in
# fuzz/corpus/. New inputs go to a scratch folder, the seeds stay as they are. Any crash,
# hang (one input still running after a minute: generous, on a machine busy with other work),
# sanitizer report or broken invariant stops with a failure and leaves the input in
# build-fuzz/findings/.
set -euo pipefail
seconds=${1:-60}
source "$(dirname "$0")/setup.sh"
root=$LUMITRA_ROOT
build="$root/build-fuzz"
lumitra_build "$build" RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DLUMITRA_FUZZ=ON
mkdir -p "$build/findings"
for target in ParseCoordinate TextToUtcOffset IniFile Pass ValueGrammar; do
    scratch=$(mktemp -d)
    echo "== fuzzing $target for ${seconds}s"
    if ! "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=60 -print_final_stats=1 \
        -artifact_prefix="$build/findings/${target}-" "$scratch" "$root/fuzz/corpus/$target" \
        >"$build/findings/$target.log" 2>&1; then
        tail -n 40 "$build/findings/$target.log"
        rm -rf "$scratch"
        exit 1
    fi
    grep -E '^stat::number_of_executed_units' "$build/findings/$target.log" || true
    rm -rf "$scratch"
done
