#!/usr/bin/env python3
"""Two runs of lumitra batch write into one pipe at once, with the longest ids and rows that a
request may have: every line the reader gets is one whole row of one run (the rows never mix),
none is longer than the 4,096 bytes a pipe takes in one write, and every row arrives.

    pipe_rows.py LUMITRA
"""
import csv
import io
import json
import os
import random
import subprocess
import sys

PIPE_BUF = 4096
MAX_ID = 1024  # the longest id, as a row writes it (MaxIdBytes)


def requests(run, count):
    """Requests of the longest rows: an id of MAX_ID bytes as JSON writes it, every field, the
    longest zone names, places of many digits, both ends of the calendar, days of a season."""
    random.seed(run)
    zones = ["America/Argentina/ComodRivadavia", "America/North_Dakota/New_Salem",
             "Antarctica/DumontDUrville"]
    out = []
    for i in range(count):
        tag = "%d-%d-" % (run, i)
        if i % 3 == 0:
            body = tag + "x" * (MAX_ID - 2 - len(tag))  # plain: the quotes make MAX_ID
        elif i % 3 == 1:
            body = tag + '"' * ((MAX_ID - 2 - len(tag)) // 2)  # each quote written as \"
        else:
            body = tag + "," * (MAX_ID - 2 - len(tag))  # as a CSV field: quoted
        date = "%04d-%02d-%02d" % (random.choice([1800, 2024, 2200, 9000]),
                                   random.randint(1, 12), random.randint(1, 28))
        if i % 5 == 0:  # three days around a solstice: a row with a season
            date = random.choice(["2024-06-19", "2024-12-20", "2200-06-19"])
        out.append({"id": body, "lat": -random.uniform(0, 66.5), "lon": -random.uniform(0, 179.99),
                    "date": date, "days": 3, "tz": random.choice(zones)})
    return out


def as_csv(rows):
    text = io.StringIO()
    w = csv.writer(text, lineterminator="\n")
    w.writerow(["id", "lat", "lon", "date", "days", "tz"])
    for r in rows:
        w.writerow([r["id"], r["lat"], r["lon"], r["date"], r["days"], r["tz"]])
    return text.getvalue()


def check(cli, fmt, count):
    inputs = [requests(run, count) for run in (1, 2)]
    texts = [("\n".join(json.dumps(r) for r in rows) + "\n") if fmt == "json" else as_csv(rows)
             for rows in inputs]
    read_end, write_end = os.pipe()
    runs = []
    for text in texts:
        p = subprocess.Popen([cli, "batch", "--format", fmt, "--jobs", "2"], stdin=subprocess.PIPE,
                             stdout=write_end, stderr=subprocess.DEVNULL)
        runs.append((p, text))
    os.close(write_end)
    for p, text in runs:  # both are fed before either is waited for: they write at once
        p.stdin.write(text.encode())
        p.stdin.close()
    with os.fdopen(read_end, "rb") as reader:
        out = reader.read()
    for p, _ in runs:
        if p.wait() != 0:
            sys.exit("FAIL: a run ended with status %d" % p.returncode)
    lines = out.split(b"\r\n" if fmt == "csv" else b"\n")
    if lines[-1] != b"":
        sys.exit("FAIL: the output does not end at a line end")
    lines = lines[:-1]
    longest = max(len(l) for l in lines)
    if longest + (2 if fmt == "csv" else 1) > PIPE_BUF:
        sys.exit("FAIL: a row of %d bytes is longer than a pipe's atomic write" % longest)
    ids = {}
    header = None
    for line in lines:
        if fmt == "json":
            row = json.loads(line)  # raises on a line made of two rows' parts
            if "error" in row:
                sys.exit("FAIL: an error row: %s" % line[:200])
            ids[row["id"]] = ids.get(row["id"], 0) + 1
        else:
            fields = next(csv.reader([line.decode()]))
            if fields[0] == "id":
                header = header or fields
                continue
            if header is None or fields[-1] != "" or len(fields) != len(header):
                sys.exit("FAIL: a CSV row that is not whole, or an error: %s" % line[:200])
            ids[fields[0]] = ids.get(fields[0], 0) + 1
    expected = {r["id"]: 3 for rows in inputs for r in rows}
    if ids != expected:
        sys.exit("FAIL: %s rows arrived for %d requests, not three each" % (sum(ids.values()), len(expected)))
    if longest < (3000 if fmt == "json" else 1800):
        sys.exit("FAIL: the rows are not as long as the test means them to be (%d)" % longest)
    print("%s: %d rows of two runs, whole, the longest %d bytes" % (fmt, len(lines), longest))


if __name__ == "__main__":
    cli = sys.argv[1]
    check(cli, "json", 300)
    check(cli, "csv", 300)
