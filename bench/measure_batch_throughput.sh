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
python3 - "$count" > "$work/requests.jsonl" <<'PY'
import datetime, random, sys
random.seed(25)
first = datetime.date(1900, 1, 1).toordinal()
last = datetime.date(2100, 12, 31).toordinal()
for i in range(int(sys.argv[1])):
    lat, lon = random.uniform(-65, 65), random.uniform(-180, 180)
    date = datetime.date.fromordinal(random.randint(first, last)).isoformat()
    hours = max(-12, min(14, round(lon / 15)))
    offset = ("+" if hours >= 0 else "-") + "%02d:00" % abs(hours)
    print('{"id":%d,"lat":%.4f,"lon":%.4f,"date":"%s","offset":"%s"}' % (i, lat, lon, date, offset))
PY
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
