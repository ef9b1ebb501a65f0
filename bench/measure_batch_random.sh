#!/usr/bin/env bash
# Place-days per second of one-day requests for random places and dates from 1900 to 2100, in
# random order (seeded): the whole process, reading the requests from a file and writing the
# rows to a file, each model on one thread, the precise model on all cores, and as many
# independent one-thread runs side by side on as many slices of the same requests.
#   bench/measure_batch_random.sh [BUILD_DIR] [REQUESTS]
set -euo pipefail
build=${1:-build}
count=${2:-200000}
lumitra=$(realpath "$build/cli/lumitra")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "$0")/random_requests.py" "$count" 24 > "$work/requests.jsonl"
cores=$(nproc)
rate() { # seconds -> place-days per second
    python3 -c "import sys; print(f'{$count / float(sys.argv[1]):,.0f}')" "$1"
}
timed() { # label, command...: the wall time of the command
    local label=$1; shift
    local start end
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    local seconds
    seconds=$(python3 -c "print($end - $start)")
    printf '%-36s %8.2f s  %10s place-days/s\n' "$label" "$seconds" "$(rate "$seconds")"
}
timed "classic, one thread" sh -c "'$lumitra' batch --model classic --jobs 1 < '$work/requests.jsonl' > '$work/out' 2>/dev/null"
timed "precise, one thread" sh -c "'$lumitra' batch --model precise --jobs 1 < '$work/requests.jsonl' > '$work/out' 2>/dev/null"
timed "precise, $cores threads" sh -c "'$lumitra' batch --model precise --jobs $cores < '$work/requests.jsonl' > '$work/out' 2>/dev/null"
split -n "l/$cores" -d "$work/requests.jsonl" "$work/slice."
timed "precise, $cores one-thread runs" sh -c "for s in '$work'/slice.*; do '$lumitra' batch --model precise --jobs 1 < \"\$s\" > \"\$s.out\" 2>/dev/null & done; wait"
