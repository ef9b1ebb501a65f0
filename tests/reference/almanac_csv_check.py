#!/usr/bin/env python3
"""The almanac's CSV, read back with Python's csv module, gives the values of its JSON Lines
for the same days: dates, offsets, every event's local time (to the second) and azimuth, the
states, the day length, the Moon's values and the phase events.

    almanac_csv_check.py --cli PATH/TO/lumitra
"""
import argparse
import csv
import datetime
import io
import json
import subprocess
import sys

CASES = [
    # A spring change in London, and the evenings after it.
    ["--lat", "51.48N", "--lon", "0.01W", "--tz", "Europe/London", "--date", "2024-03-25", "--days", "40"],
    # Polar day and night, with extra altitudes.
    ["--lat", "78.22", "--lon", "15.63", "--tz", "Arctic/Longyearbyen", "--date", "2024-06-10",
     "--days", "5", "--altitude", "-3", "--altitude", "10.5"],
    ["--lat", "78.22", "--lon", "15.63", "--tz", "Arctic/Longyearbyen", "--date", "2024-12-18", "--days", "5"],
    # A fixed offset far from the place's meridian, and a 45-minute zone.
    ["--lat", "-33.87", "--lon", "151.21", "--offset", "-10:00", "--date", "2024-01-01", "--days", "35"],
    ["--lat", "27.7", "--lon", "85.3", "--tz", "Asia/Kathmandu", "--date", "2024-07-01", "--days", "31"],
]

SUN = ["astronomical_dawn", "nautical_dawn", "civil_dawn", "end_of_morning_blue_hour", "sunrise",
       "end_of_golden_hour", "solar_noon", "start_of_golden_hour", "sunset",
       "start_of_evening_blue_hour", "civil_dusk", "nautical_dusk", "astronomical_dusk"]
STATES = ["astronomical", "nautical", "civil", "blue_hour", "sunrise_sunset", "golden_hour"]


LIMIT = 60  # seconds for one run: generous, for a machine busy with other work


def run(cli, args, fmt):
    try:
        done = subprocess.run([cli, "almanac", *args, "--format", fmt], capture_output=True,
                              env={"LC_ALL": "C", "PATH": "/usr/bin:/bin"}, timeout=LIMIT)
    except subprocess.TimeoutExpired as e:
        sys.exit(f"lumitra almanac {' '.join(args)} was still running after {LIMIT} s, and was "
                 f"killed; its standard error so far: {(e.stderr or b'').decode()!r}, "
                 f"{len(e.stdout or b'')} bytes of output")
    if done.returncode != 0:
        sys.exit(f"lumitra almanac {' '.join(args)} failed: {done.stderr.decode()}")
    return done.stdout.decode()


def to_second(local):
    moment = datetime.datetime.fromisoformat(local)
    return (moment + datetime.timedelta(milliseconds=500)).replace(microsecond=0).isoformat()


def number(text):
    return float(text) if text != "" else None


class Checker:
    def __init__(self):
        self.failures = 0
        self.checked = 0

    def same(self, what, from_csv, from_json):
        self.checked += 1
        if from_csv != from_json:
            self.failures += 1
            print(f"FAIL {what}: csv {from_csv!r}, json {from_json!r}")

    def event(self, where, record, key, event):
        self.same(f"{where} {key}", record[key], to_second(event["local"]) if event else "")
        self.same(f"{where} {key} azimuth", number(record[key + "_azimuth_deg"]),
                  event["azimuth_deg"] if event else None)


def check_case(cli, args, checker):
    records = list(csv.DictReader(io.StringIO(run(cli, args, "csv"), newline="")))
    rows = [json.loads(line) for line in run(cli, args, "json").splitlines()]
    checker.same(f"{args} row count", len(records), len(rows))
    checker.same(f"{args} has rows", len(rows) > 0, True)
    for record, row in zip(records, rows):
        where = f"{args[-1]} {row['date']}"
        checker.same(f"{where} date", record["date"], row["date"])
        checker.same(f"{where} offsets", record["offsets"].split(" "), row["offsets"])
        for key in SUN:
            checker.event(where, record, key, row["sun"][key])
        checker.same(f"{where} noon altitude", number(record["solar_noon_altitude_deg"]),
                     row["sun"]["solar_noon"]["altitude_deg"])
        checker.same(f"{where} day length", number(record["day_length_s"]), row["sun"]["day_length_s"])
        for key in STATES:
            checker.same(f"{where} {key}", record[key + "_state"], row["sun"]["states"][key])
        for extra in row["altitudes"]:
            name = "sun_at_" + format(extra["altitude_deg"], "g")
            checker.event(where, record, name + "_morning", extra["morning"])
            checker.event(where, record, name + "_evening", extra["evening"])
            checker.same(f"{where} {name} state", record[name + "_state"], extra["state"])
        moon = row["moon"]
        checker.event(where, record, "moonrise", moon["rise"])
        checker.event(where, record, "moonset", moon["set"])
        checker.same(f"{where} moon state", record["moon_state"], moon["state"])
        checker.same(f"{where} fraction", number(record["moon_fraction"]), moon["fraction"])
        checker.same(f"{where} phase", number(record["moon_phase"]), moon["phase"])
        checker.same(f"{where} phase name", record["moon_phase_name"], moon["phase_name"])
        checker.same(f"{where} phase events", record["phase_events"].split(),
                     [p["phase"] for p in moon["phases"]])
        checker.same(f"{where} phase times", record["phase_event_times"].split(),
                     [to_second(p["local"]) for p in moon["phases"]])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    cli = parser.parse_args().cli
    checker = Checker()
    for args in CASES:
        check_case(cli, args, checker)
    print(f"{checker.checked} values compared, {checker.failures} differ")
    sys.exit(1 if checker.failures else 0)


if __name__ == "__main__":
    main()
