# What the split tests share: the requests they split, in JSON Lines and in CSV, and the rows
# they compare, without their line (the line in the part they were read from), ordered by id,
# the days of one id kept in their order. Sourced by parallel_split.sh and hosts_split.sh.

# make_requests WORK_DIR SEED: WORK_DIR/requests.jsonl and WORK_DIR/requests.csv, 200 requests.
make_requests() {
    python3 - "$1" "$2" <<'PY'
import json, random, sys
work = sys.argv[1]
random.seed(int(sys.argv[2]))
requests = [{"id": i, "lat": round(random.uniform(-65, 65), 3), "lon": round(random.uniform(-180, 180), 3),
             "date": "2024-%02d-01" % random.randint(1, 12), "days": random.choice([1, 1, 3, 150]),
             "tz": random.choice(["Europe/London", "America/New_York", "Asia/Kathmandu", "UTC"])}
            for i in range(200)]
with open(work + "/requests.jsonl", "w") as f:
    for r in requests:
        f.write(json.dumps(r) + "\n")
with open(work + "/requests.csv", "w") as f:
    f.write("id,lat,lon,date,days,tz\n")
    for r in requests:
        f.write("%(id)d,%(lat)s,%(lon)s,%(date)s,%(days)d,%(tz)s\n" % r)
PY
}

normalise_json() {
    python3 -c '
import json, sys
rows = [json.loads(l) for l in sys.stdin]
for r in rows: r.pop("line")
rows.sort(key=lambda r: r["id"])
for r in rows: print(json.dumps(r, sort_keys=True))'
}

normalise_csv() {
    python3 -c '
import csv, sys
rows = list(csv.reader(sys.stdin))
header, body = rows[0], [r for r in rows[1:] if r != rows[0]]
body = [[r[0]] + r[2:] for r in body]
body.sort(key=lambda r: int(r[0]))
print(header); [print(r) for r in body]'
}
