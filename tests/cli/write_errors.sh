#!/bin/sh
# Output that cannot be written: each command of lumitra, its rows sent to a full device,
# ends with status 1 and says why, with the system's reason, on one line.
# Usage: write_errors.sh LUMITRA
set -u
cli=$1
status=0
fail() {
    echo "FAIL: $*"
    status=1
}
expected="Unable to write to standard output: No space left on device."
request='{"lat": 51.48, "lon": -0.01, "date": "2025-06-01", "days": 3, "tz": "Europe/London"}'
check() {
    name=$1
    shift
    err=$("$@" 2>&1 >/dev/full)
    code=$?
    [ "$code" = 1 ] || fail "$name: exit $code"
    [ "$err" = "$expected" ] || fail "$name: '$err'"
}
check report "$cli" --lat 51.48 --lon -0.01 --date 2025-06-01 --time 12:00 --offset +01:00
check report-json "$cli" --lat 51.48 --lon -0.01 --date 2025-06-01 --time 12:00 --offset +01:00 --json
check help "$cli" --help
check chart-help "$cli" chart --help
check almanac "$cli" almanac --lat 51.48 --lon -0.01 --date 2025-06-01 --days 3 --tz Europe/London
check almanac-json "$cli" almanac --lat 51.48 --lon -0.01 --date 2025-06-01 --days 3 --tz Europe/London --format json
for jobs in 1 4; do
    err=$(echo "$request" | "$cli" batch --jobs $jobs 2>&1 >/dev/full)
    code=$?
    [ "$code" = 1 ] || fail "batch --jobs $jobs: exit $code"
    [ "$err" = "$expected" ] || fail "batch --jobs $jobs: '$err'"
done
[ $status = 0 ] && echo "every failed write said why"
exit $status
