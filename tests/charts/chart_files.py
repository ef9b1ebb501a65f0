#!/usr/bin/env python3
"""lumitra chart as a user runs it: through lumitra, which hands over to lumitra-chart beside
it. The SVG parses as XML at the size asked for, also with names that are not UTF-8; lumitra itself does not link Cairo; a
lumitra without lumitra-chart beside it says so.

    chart_files.py --cli build/cli/lumitra --work FOLDER
"""
import argparse
import os
import resource
import shutil
import subprocess
import sys
import xml.etree.ElementTree as ET

failures = []
LIMIT = 60  # seconds for one run: generous, for a machine busy with other work


def run_to_end(command, **options):
    """Runs the command to its end, its output captured as text. One still running after LIMIT
    seconds is killed, and ends the test with what it had written."""
    try:
        return subprocess.run(command, capture_output=True, text=True, timeout=LIMIT, **options)
    except subprocess.TimeoutExpired as e:
        err, out = ((text or b"").decode(errors="backslashreplace") for text in (e.stderr, e.stdout))
        sys.exit(f"FAIL: {' '.join(command)} was still running after {LIMIT} s, and was killed; "
                 f"its standard error so far: {err!r}; its standard output so far: {out!r}")


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def needed(program):
    out = run_to_end(["readelf", "-d", program], check=True).stdout
    return [line.split("[")[1].rstrip("]") for line in out.splitlines() if "(NEEDED)" in line]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--work", required=True)
    args = parser.parse_args()
    shutil.rmtree(args.work, ignore_errors=True)
    os.makedirs(args.work)
    london = ["--lat", "51.48N", "--lon", "0.01W", "--tz", "Europe/London", "--date", "2025-06-21"]

    # The SVG at each size, a day and a span, parsed as XML.
    for width, height, days in [(None, None, 1), (200, 200, 1), (4000, 600, 1), (10000, 200, 1),
                                (800, 400, 365), (200, 10000, 3660)]:
        path = os.path.join(args.work, f"chart-{width}-{height}-{days}.svg")
        sizes = [] if width is None else ["--width", str(width), "--height", str(height)]
        run = run_to_end([args.cli, "chart", *london, "--days", str(days), *sizes, "--output", path])
        check(run.returncode == 0 and run.stdout == "" and run.stderr == "",
              f"{path}: exit {run.returncode}, {run.stderr!r}")
        if run.returncode != 0:
            continue
        root = ET.parse(path).getroot()
        check(root.tag == "{http://www.w3.org/2000/svg}svg", f"{path}: root {root.tag}")
        for attribute, expected in (("width", width or 1200), ("height", height or 600)):
            value = root.get(attribute, "")
            check(value in (f"{expected}px", str(expected)), f"{path}: {attribute}={value!r}")

    # Names that are not UTF-8, of the machine's zone (TZ, as a name and as a file's path) and
    # of the place: the chart is drawn, its title with U+FFFD for them, and its SVG parses.
    environment = dict(os.environb)
    for tz, place in [(b"Europe/\xff", b"A\xffB"), (b":/usr/share/zoneinfo/\xc0\xaf", b"\xe2\x82")]:
        environment[b"TZ"] = tz
        for days in (1, 30):
            path = os.path.join(args.work, f"names-{days}.svg")
            run = subprocess.run([os.fsencode(args.cli), b"chart", b"--lat", b"51.48", b"--lon", b"0",
                                  b"--date", b"2025-06-21", b"--days", str(days).encode(),
                                  b"--place", place, b"--output", os.fsencode(path)],
                                 capture_output=True, env=environment)
            check(run.returncode == 0 and run.stderr == b"",
                  f"TZ={tz!r} --place {place!r}: exit {run.returncode}, {run.stderr!r}")
            if run.returncode == 0:
                root = ET.parse(path).getroot()
                check(root.tag == "{http://www.w3.org/2000/svg}svg", f"{path}: root {root.tag}")

    # The report's program links no drawing library; the chart program does.
    check(not any("cairo" in lib for lib in needed(args.cli)), f"lumitra needs {needed(args.cli)}")
    chart = os.path.join(os.path.dirname(args.cli), "lumitra-chart")
    check(any(lib.startswith("libcairo.so") for lib in needed(chart)), f"lumitra-chart needs {needed(chart)}")

    # The help through lumitra is the chart program's.
    run = run_to_end([args.cli, "chart", "--help"])
    direct = run_to_end([chart, "--help"])
    check(run.returncode == 0 and run.stdout == direct.stdout and "--output" in run.stdout,
          f"lumitra chart --help: exit {run.returncode}")

    # A bad command line through lumitra keeps its status and message.
    run = run_to_end([args.cli, "chart", *london, "--output", os.path.join(args.work, "x.gif")])
    check(run.returncode == 2 and "unknown picture format" in run.stderr, f"x.gif: {run.returncode} {run.stderr!r}")

    # A picture larger than the size limit for files: exit 1, the message, nothing left.
    limited = os.path.join(args.work, "limited")
    os.makedirs(limited)

    def small_files():
        resource.setrlimit(resource.RLIMIT_FSIZE, (10240, 10240))

    path = os.path.join(limited, "day.png")
    run = run_to_end([args.cli, "chart", *london, "--output", path], preexec_fn=small_files)
    check(run.returncode == 1 and run.stderr == f"Unable to write to {path}: File too large.\n" and
          os.listdir(limited) == [], f"a file limit: exit {run.returncode}, {run.stderr!r}, "
          f"left {os.listdir(limited)}")

    # A lumitra alone in its folder: exit 1, naming the program it looked for.
    alone = os.path.join(args.work, "alone")
    os.makedirs(alone)
    shutil.copy(args.cli, alone)
    run = run_to_end([os.path.join(alone, "lumitra"), "chart", "--help"])
    check(run.returncode == 1 and os.path.join(alone, "lumitra-chart") in run.stderr and run.stdout == "",
          f"lumitra without lumitra-chart: exit {run.returncode}, {run.stderr!r}")

    if failures:
        sys.exit(1)
    print("chart files: ok")


main()
