#!/usr/bin/env python3
"""lumitra batch lets go of a request's line once it has parsed it.

A request of 36,000 days comes first, in the precise model (slow enough for the window behind
it to fill before its rows are written); while it is computed, the window of units behind it
is read and parsed, lines just over 64 KiB (each an error row), 60 to a unit as a unit is cut
at 4 MiB. A run that kept the lines of a parsed unit until its rows were written peaked at 50
to 55 MB on two jobs when this was written; the program needs some 35 MB.

Usage: memory_bound.py LUMITRA
"""
import resource
import subprocess
import sys
import threading

UNITS = 24  # more than the window of two jobs (16 units)
LIMIT_MB = 45
LIMIT_S = 60  # for the whole run: generous, for a machine busy with other work


def feed(pipe):
    try:
        pipe.write(b'{"id": "long", "lat": 51.48, "lon": -0.01, "date": "1950-01-01", '
                   b'"days": 36000, "tz": "Europe/London"}\n')
        line = b'{"id": "' + b"x" * 70000 + b'"}\n'  # a JSON request, over the 64 KiB a line may have
        for _ in range(UNITS * 64):
            pipe.write(line)
        pipe.close()
    except BrokenPipeError:  # the run ended early; what it wrote tells why
        pass


def main():
    run = subprocess.Popen([sys.argv[1], "batch", "--jobs", "2", "--model", "precise"],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    writer = threading.Thread(target=feed, args=(run.stdin,))
    writer.start()
    err = []
    errors = threading.Thread(target=lambda: err.append(run.stderr.read().decode().strip()))
    errors.start()
    killed = []
    watchdog = threading.Timer(LIMIT_S, lambda: (killed.append(True), run.kill()))
    watchdog.start()
    rows = 0
    for _ in run.stdout:
        rows += 1
    status = run.wait()
    watchdog.cancel()
    writer.join()
    errors.join()
    if killed:
        print(f"still running after {LIMIT_S} s, and killed: {rows} rows by then, "
              f"its standard error {err[0]!r}")
        return 1
    peak_mb = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss / 1024
    n = UNITS * 64
    ok = (status == 1 and rows == 36000 + n
          and err[0] == f"lumitra batch: {n + 1} requests, {n} failed" and peak_mb < LIMIT_MB)
    print(f"status {status}, {rows} rows, {err[0]!r}, peak {peak_mb:.0f} MB (limit {LIMIT_MB} MB)")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
