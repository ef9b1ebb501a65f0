#!/bin/sh
# Output that cannot be written: each command of lumitra, its output sent to a full device or
# into a file that reaches the size limit, ends with status 1 and says why, with the system's
# reason, on one line. A file keeps the almanac's and the batch's rows up to the last whole one,
# and nothing of a report that did not fit, with what it held before the run; a file written
# over from its start (1<>) is never cut below its old end.
# Usage: write_errors.sh LUMITRA
set -u
set -f # the arguments in the tables are split at blanks, never expanded as names
cli=$1
status=0
fail() {
    echo "FAIL: $*"
    status=1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Each run is given a minute (generous, for a machine busy with other work); timeout(1) ends
# one still running then with status 124.
limit=60
killed() {
    fail "$1: still running after $limit s, and killed; its standard error: '$2'"
}
place="--lat 51.48 --lon -0.01 --date 2025-06-01"
moment="--time 12:00 --offset +01:00"
span="--days 60 --tz Europe/London"
{
    echo '{"lat": 51.48, "lon": -0.01, "date": "2025-06-01", "days": 40, "tz": "Europe/London"}'
    echo '{"lat": -33.87, "lon": 151.21, "date": "2025-06-01", "days": 40, "offset": "+10:00"}'
} >"$work/requests"
ln -s /dev/full "$work/full.png"

# A full device. Each line: the name of the case, the file whose write fails ("-" for
# standard output, which goes to /dev/full) and the command's arguments.
while read -r name target args; do
    [ "$target" = - ] && target="standard output"
    # shellcheck disable=SC2086 # the arguments are split at blanks
    err=$(timeout $limit "$cli" $args <"$work/requests" 2>&1 >/dev/full)
    code=$?
    [ "$code" != 124 ] || { killed "$name" "$err"; continue; }
    [ "$code" = 1 ] || fail "$name: exit $code"
    [ "$err" = "Unable to write to $target: No space left on device." ] || fail "$name: '$err'"
done <<EOF
report - $place $moment
report-json - $place $moment --json
help - --help
chart-help - chart --help
almanac-help - almanac --help
batch-help - batch --help
zones - zones
zones-help - zones --help
report-zones - --tz list
almanac-zones - almanac --tz list
chart-zones - chart --tz list
almanac - almanac $place $span
almanac-json - almanac $place $span --format json
batch - batch --jobs 1
batch-jobs - batch --jobs 4
chart-file $work/full.png chart $place $moment --output $work/full.png
EOF

# Whether the file ($1) that holds what a run wrote after its first $2 bytes, under a limit of
# $3 bytes, is the beginning of the whole output ($4) cut at a line end, as many lines as fit.
whole_rows() {
    file=$1 before=$2 cap=$3 all=$4
    tail -c +$((before + 1)) "$file" >"$work/rows"
    size=$(wc -c <"$work/rows")
    [ "$size" -gt 0 ] || return 1
    [ "$(tail -c 1 "$work/rows" | od -An -c | tr -d ' ')" = '\n' ] || return 1
    cmp -s -n "$size" "$work/rows" "$all" || return 1
    # The next line would not have fitted.
    next=$(tail -c +$((size + 1)) "$all" | head -n 1 | wc -c)
    [ "$next" -gt 0 ] && [ $((before + size + next)) -gt "$cap" ]
}

# A file that reaches the size limit, under prlimit: the shell leaves SIGXFSZ at its default,
# so a command that did not ignore it would be ended by it. Each line: the name of the case,
# what the file must then hold (rows: whole rows; none: nothing of the run), whether
# standard output appends to a file that holds a line already (>>) or empties it (>), the
# limit in bytes and the command's arguments.
while read -r name holds mode size_limit args; do
    # shellcheck disable=SC2086 # the arguments are split at blanks
    timeout $limit "$cli" $args <"$work/requests" >"$work/all" 2>/dev/null ||
        fail "$name: no output without a limit"
    echo "an earlier line" >"$work/out"
    before=0
    if [ "$mode" = ">>" ]; then
        before=$(wc -c <"$work/out")
        # shellcheck disable=SC2086
        err=$(timeout $limit prlimit --fsize="$size_limit" "$cli" $args <"$work/requests" 2>&1 >>"$work/out")
    else
        # shellcheck disable=SC2086
        err=$(timeout $limit prlimit --fsize="$size_limit" "$cli" $args <"$work/requests" 2>&1 >"$work/out")
    fi
    code=$?
    [ "$code" != 124 ] || { killed "$name" "$err"; continue; }
    [ "$code" = 1 ] || fail "$name: exit $code"
    [ "$err" = "Unable to write to standard output: File too large." ] || fail "$name: '$err'"
    [ "$before" = 0 ] || [ "$(head -n 1 "$work/out")" = "an earlier line" ] ||
        fail "$name: the line before the run is gone"
    if [ "$holds" = rows ]; then
        whole_rows "$work/out" "$before" "$size_limit" "$work/all" ||
            fail "$name: $(($(wc -c <"$work/out") - before)) bytes are not the whole rows that fit"
    else
        [ "$(wc -c <"$work/out")" = "$before" ] ||
            fail "$name: $(($(wc -c <"$work/out") - before)) bytes of the report were kept"
    fi
done <<EOF
almanac rows > 3000 almanac $place $span
almanac-csv rows > 3000 almanac $place $span --format csv
almanac-json rows > 9000 almanac $place $span --format json
almanac-appended rows >> 3000 almanac $place $span --altitude -4
batch rows > 5000 batch --jobs 1
batch-jobs rows >> 5000 batch --jobs 4 --format csv
report none > 300 $place $moment
report-json none > 300 $place $moment --json
report-appended none >> 300 $place $moment
help none > 100 --help
help-appended none >> 1000 --help
almanac-help none > 1000 almanac --help
almanac-help-appended none >> 1000 almanac -h
batch-help none > 1000 batch --help
chart-help none > 1000 chart --help
zones none > 1000 zones
zones-appended none >> 1000 zones
report-zones none > 1000 --tz list
almanac-zones none > 1000 almanac --tz list
chart-zones none > 1000 chart --tz list
EOF

# Standard output opened for reading and writing over an older file (1<>): the run writes over
# it from its start up to the limit, and a file cut back after the failed write never ends
# before its old end, so what lies past the written bytes is the old file's. Each line: the
# name of the case, what the run keeps of its own output (rows: the whole rows that fit;
# none: nothing past the old end), the old file's size, the limit in bytes and the command's
# arguments.
while read -r name holds old_size size_limit args; do
    # shellcheck disable=SC2086 # the arguments are split at blanks
    timeout $limit "$cli" $args <"$work/requests" >"$work/all" 2>/dev/null ||
        fail "$name: no output without a limit"
    seq -f 'an earlier line %05g' 1 "$old_size" | head -c "$old_size" >"$work/old"
    cp "$work/old" "$work/out"
    # shellcheck disable=SC2086
    err=$(timeout $limit prlimit --fsize="$size_limit" "$cli" $args <"$work/requests" 2>&1 1<>"$work/out")
    code=$?
    [ "$code" != 124 ] || { killed "$name" "$err"; continue; }
    [ "$code" = 1 ] || fail "$name: exit $code"
    [ "$err" = "Unable to write to standard output: File too large." ] || fail "$name: '$err'"
    kept=0
    if [ "$holds" = rows ]; then
        lines=$(head -c "$size_limit" "$work/all" | tr -cd '\n' | wc -c)
        kept=$(head -n "$lines" "$work/all" | wc -c)
    fi
    want=$((kept > old_size ? kept : old_size))
    # The output up to the limit, then the old file past it, as far as the file may reach.
    { head -c "$size_limit" "$work/all"; tail -c +$((size_limit + 1)) "$work/old"; } |
        head -c "$want" >"$work/expected"
    cmp -s "$work/out" "$work/expected" ||
        fail "$name: $(wc -c <"$work/out") bytes, not the $want of the output written over the old file"
done <<EOF
almanac-over-longer rows 6000 3000 almanac $place $span
almanac-over-shorter rows 100 3000 almanac $place $span --format csv
batch-over-longer rows 8000 5000 batch --jobs 4
report-over-longer none 1000 300 $place $moment --json
report-over-shorter none 100 300 $place $moment
help-over-longer none 3000 100 --help
almanac-help-over-shorter none 500 1000 almanac --help
EOF

# The chart's file under the limit: the old picture stays, and no temporary file is left.
echo "an old picture" >"$work/chart.png"
for program in "$cli chart" "$(dirname "$cli")/lumitra-chart"; do
    # shellcheck disable=SC2086 # the program's words
    err=$(timeout $limit prlimit --fsize=20000 $program $place $moment --output "$work/chart.png" 2>&1)
    code=$?
    [ "$code" != 124 ] || { killed "$program" "$err"; continue; }
    [ "$code" = 1 ] || fail "$program: exit $code"
    [ "$err" = "Unable to write to $work/chart.png: File too large." ] || fail "$program: '$err'"
    [ "$(cat "$work/chart.png")" = "an old picture" ] || fail "$program: the old picture changed"
    left=$(find "$work" -name '.lumitra-*' | wc -l)
    [ "$left" = 0 ] || fail "$program: $left temporary files left"
done

[ $status = 0 ] && echo "every failed write said why and left whole rows or nothing"
exit $status
