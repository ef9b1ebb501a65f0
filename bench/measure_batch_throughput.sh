#!/usr/bin/env bash
# Place-days per second of one-day requests for random places and dates from 1900 to 2100 (a
# grid of random places on random dates, seeded), classic model, whole process: the requests
# read from a file, the rows written to a regular file or to /dev/null; one thread, every core,
# and as many independent one-thread runs side by side on as many slices of the requests; and
# beside them what the machine itself allows: the output's bytes copied into a new file.
#   bench/measure_batch_throughput.sh [BUILD_DIR] [REQUESTS]
set -euo pipefail
build=${1:-build}
count=${2:-200000}
lumitra=$(realpath "$build/cli/lumitra")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "$0")/random_requests.py" "$count" 25 > "$work/requests.jsonl"
cores=$(nproc)
timed() { # label, command...: the wall time of the command and the rate it gives
    local label=$1; shift
    local start end
    rm -f "$work"/out "$work"/slice.*.out
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    python3 -c "import sys; s = $end - $start; print(f'{sys.argv[1]:<44} {s:7.2f} s  {$count / s:>10,.0f} place-days/s')" "$label"
}
batch="'$lumitra' batch --model classic"
timed "one thread, to a file" sh -c "$batch --jobs 1 < '$work/requests.jsonl' > '$work/out' 2>/dev/null"
timed "one thread, to /dev/null" sh -c "$batch --jobs 1 < '$work/requests.jsonl' > /dev/null 2>/dev/null"
timed "$cores threads, to a file" sh -c "$batch --jobs $cores < '$work/requests.jsonl' > '$work/out' 2>/dev/null"
timed "$cores threads, to /dev/null" sh -c "$batch --jobs $cores < '$work/requests.jsonl' > /dev/null 2>/dev/null"
split -n "l/$cores" -d "$work/requests.jsonl" "$work/slice."
timed "$cores one-thread runs, to files" sh -c "for s in '$work'/slice.??; do $batch --jobs 1 < \"\$s\" > \"\$s.out\" 2>/dev/null & done; wait"
timed "$cores one-thread runs, to /dev/null" sh -c "for s in '$work'/slice.??; do $batch --jobs 1 < \"\$s\" > /dev/null 2>/dev/null & done; wait"
"$lumitra" batch --model classic < "$work/requests.jsonl" > "$work/rows" 2>/dev/null
bytes=$(stat -c %s "$work/rows")
timed "the machine: $((bytes / 1000000)) MB copied into a new file" sh -c "cat '$work/rows' > '$work/out'"
