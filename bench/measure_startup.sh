#!/usr/bin/env bash
# Time from process start to the first pass shown, over several runs under a virtual X
# display: the script takes the wall clock just before it starts the probe, the probe prints
# the wall clock when the Sun memo first paints with its results. Prints each run and the
# median, in milliseconds. Needs xvfb-run (Debian package xvfb).
set -euo pipefail
probe=${1:-build/bench/startup_probe}
runs=${2:-15}
mode=${3:-start} # "bare": an empty toolkit window instead, for comparison
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
    probe=$1; runs=$2; mode=$3; times=()
    "$probe" "$mode" >/dev/null   # once to warm the file cache
    for i in $(seq "$runs"); do
        t0=$(date +%s.%N)
        t1=$("$probe" "$mode")
        times+=("$(echo "($t1 - $t0) * 1000" | bc -l)")
    done
    printf "%.1f\n" "${times[@]}" | sort -n | tee /dev/stderr | awk "{a[NR]=\$1} END {print \"median ms:\", a[int((NR+1)/2)]}"
' _ "$probe" "$runs" "$mode"
