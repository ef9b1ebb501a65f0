#!/bin/sh
# A request file split by GNU parallel into several runs of lumitra batch gives, merged and
# ordered by id, the rows of one run (each row keeps its id; its line is the line in the part
# it was read from, so it is left out of the comparison). Also: a closed standard output ends
# the run with status 1 and a message, without a crash; a lone request on an open input is
# answered without waiting for more; a file that cannot take every row keeps whole rows only.
#   parallel_split.sh LUMITRA WORK_DIR
set -eu
cli=$1 work=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
rm -rf "$work" && mkdir -p "$work"

. "$(dirname "$0")/split_common.sh"
make_requests "$work" 11

"$cli" batch --jobs 2 <"$work/requests.jsonl" 2>/dev/null | normalise_json >"$work/one.json"
parallel --pipe -N 37 "$cli" batch --jobs 1 <"$work/requests.jsonl" 2>/dev/null | normalise_json >"$work/split.json"
[ -s "$work/one.json" ] || fail "no rows from one run"
cmp -s "$work/one.json" "$work/split.json" || fail "JSON rows of the split runs differ from one run's"

"$cli" batch --format csv <"$work/requests.csv" 2>/dev/null | normalise_csv >"$work/one.csv"
parallel --pipe --header 1 -N 37 "$cli" batch --format csv --jobs 1 <"$work/requests.csv" 2>/dev/null |
    normalise_csv >"$work/split.csv"
cmp -s "$work/one.csv" "$work/split.csv" || fail "CSV rows of the split runs differ from one run's"

# A reader that stops after one row: that row is whole, the run ends with status 1 and says
# why.
sh -c "\"$cli\" batch <\"$work/requests.jsonl\" 2>\"$work/err\"; echo \$? >\"$work/status\"" |
    head -n 1 >"$work/first"
python3 -c 'import json,sys; json.loads(open(sys.argv[1]).read())' "$work/first" || fail "the first row is not whole"
[ "$(cat "$work/status")" = 1 ] || fail "a closed output ended with status $(cat "$work/status")"
grep -qx "Unable to write to standard output: Broken pipe." "$work/err" || fail "no message for a closed output: $(cat "$work/err")"
# A request that comes alone, while the input stays open, is answered at once: the input is
# closed only once its first row has been read, or after a minute without one; a row that
# comes only after that means the run waited for the input to end.
python3 - "$cli" "$work/requests.jsonl" <<'PY' || fail "a lone request was not answered while the input stayed open"
import json, os, select, subprocess, sys, time
cli, requests = sys.argv[1], sys.argv[2]
with open(requests, "rb") as f:
    request = f.readline()
run = subprocess.Popen([cli, "batch", "--jobs", "2"], stdin=subprocess.PIPE,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
run.stdin.write(request)
run.stdin.flush()
out, deadline = b"", time.monotonic() + 60
while b"\n" not in out:
    ready, _, _ = select.select([run.stdout], [], [], max(0, deadline - time.monotonic()))
    if not ready:
        break
    piece = os.read(run.stdout.fileno(), 65536)
    if not piece:
        break
    out += piece
first = out.split(b"\n")[0] if b"\n" in out else None
try:
    rest, err = run.communicate(timeout=60)  # closes the input
except subprocess.TimeoutExpired:
    run.kill()
    rest, err = run.communicate()
    sys.exit("the run did not end in a minute once its input closed; it wrote %d rows, %r"
             % ((out + rest).count(b"\n"), err))
if first is None:
    sys.exit("no whole row in a minute of open input (%r so far); after the input closed, %d "
             "rows (%r...), status %s, %r"
             % (out, rest.count(b"\n"), rest[:120], run.returncode, err))
row = json.loads(first)
if row.get("id") != json.loads(request)["id"]:
    sys.exit("the first row does not answer the request: %r" % first)
if run.returncode != 0:
    sys.exit("the run ended with status %s once its input closed: %r" % (run.returncode, err))
PY

# A file that cannot take every row (a size limit here, a full disk elsewhere) is left with
# whole rows only, and the run ends with status 1.
for jobs in 1 4; do
    status=0
    (ulimit -f 300; exec "$cli" batch --jobs $jobs <"$work/requests.jsonl" \
        >"$work/limited.json" 2>"$work/limited.err") || status=$?
    [ "$status" = 1 ] || fail "a file too small ended with status $status (--jobs $jobs)"
    [ -s "$work/limited.json" ] || fail "no rows in a file too small (--jobs $jobs)"
    python3 -c '
import json, sys
text = open(sys.argv[1]).read()
assert text.endswith("\n"), "the last row is cut"
[json.loads(l) for l in text.splitlines()]' "$work/limited.json" || fail "a file too small holds part of a row (--jobs $jobs)"
done

echo "split runs give one run's rows; a closed output is status 1; a full file keeps whole rows: ok"
