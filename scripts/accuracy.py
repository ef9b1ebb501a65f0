#!/usr/bin/env python3
"""How far each model of lumitra lies from PyEphem (Debian python3-ephem), on seeded random
places (|latitude| <= 65 degrees) and moments of 1900 to 2100: median, 95th percentile and
maximum per quantity, and on how many days whether an event happens at all disagrees.

    scripts/accuracy.py --cli build/cli/lumitra [--cases 300] [--seed 1] [--models classic,precise]
        [--markdown]

PyEphem is set up to the definitions the program uses: no refraction (pressure 0), sunrise
and sunset when the Sun's upper limb is at -34', moonrise and moonset when the Moon's upper
limb is at -34', twilights for the Sun's centre; the Sun's events of the solar day whose
transit is nearest the moment, the Moon's in the UTC day of the moment. The program's Moon
altitude carries its refraction, which is taken off (by the program's own formula) before
the topocentric place is compared.
"""
import argparse
import datetime
import json
import math
import random
import subprocess
import sys

import ephem

SUN_EVENTS = {
    # key in the report's sun.times: (PyEphem horizon, use the centre, rising)
    "sunrise": ("-0:34", False, True),
    "sunset": ("-0:34", False, False),
    "civil_dawn": ("-6", True, True),
    "civil_dusk": ("-6", True, False),
    "nautical_dawn": ("-12", True, True),
    "nautical_dusk": ("-12", True, False),
    "astronomical_dawn": ("-18", True, True),
    "astronomical_dusk": ("-18", True, False),
}
KM_PER_AU = 149597870.7


def parse_utc(text):
    return datetime.datetime.fromisoformat(text.replace("Z", "+00:00")).replace(tzinfo=None)


def to_ephem(moment):
    return ephem.Date(moment)


def from_ephem(date):
    return ephem.Date(date).datetime()


def observer(lat, lon, moment):
    o = ephem.Observer()
    o.lat, o.lon = str(lat), str(lon)
    o.elevation = 0
    o.pressure = 0
    o.date = to_ephem(moment)
    return o


def refraction(h):
    """The program's refraction lift (radians) at a geometric altitude h (radians)."""
    hc = max(h, 0.0)
    return 0.0002967 / math.tan(hc + 0.00312536 / (hc + 0.08901179))


def geometric_altitude(refracted_deg):
    a = math.radians(refracted_deg)
    h = a
    for _ in range(30):
        h = a - refraction(h)
    return math.degrees(h)


def separation(az1, alt1, az2, alt2):
    a1, h1, a2, h2 = map(math.radians, (az1, alt1, az2, alt2))
    c = math.sin(h1) * math.sin(h2) + math.cos(h1) * math.cos(h2) * math.cos(a1 - a2)
    return math.degrees(math.acos(max(-1.0, min(1.0, c))))


def nearest_transit(o, body, moment):
    """The transit nearest the moment: the first after half a day before it."""
    return o.next_transit(body, start=to_ephem(moment - datetime.timedelta(hours=12)))


def sun_event(lat, lon, noon, horizon, centre, rising):
    """The Sun's event of the solar day of the transit noon: the nearest crossing before (a
    rising) or after (a setting) it, within half a day; None when there is none."""
    o = observer(lat, lon, from_ephem(noon))
    o.horizon = horizon
    try:
        t = (o.previous_rising if rising else o.next_setting)(ephem.Sun(), use_center=centre)
    except (ephem.AlwaysUpError, ephem.NeverUpError):
        return None
    return from_ephem(t) if abs(t - noon) < 0.5 else None


def moon_events(lat, lon, day_start):
    o = observer(lat, lon, day_start)
    o.horizon = "-0:34"
    found = {}
    for key, method in (("rise", o.next_rising), ("set", o.next_setting)):
        try:
            t = from_ephem(method(ephem.Moon(), start=to_ephem(day_start)))
        except (ephem.AlwaysUpError, ephem.NeverUpError):
            t = None
        found[key] = t if t is not None and t < day_start + datetime.timedelta(days=1) else None
    return found


def lumitra(cli, model, lat, lon, moment):
    args = [cli, "--lat", repr(lat), "--lon", repr(lon), "--date", moment.strftime("%Y-%m-%d"),
            "--time", moment.strftime("%H:%M:%S"), "--offset", "+00:00", "--json"]
    if model != "classic":
        args += ["--model", model]
    done = subprocess.run(args, capture_output=True, text=True, env={"LC_ALL": "C"})
    if done.returncode != 0:
        sys.exit(f"{' '.join(args)}: {done.stderr.strip()}")
    return json.loads(done.stdout)


class Errors:
    def __init__(self):
        self.values = {}
        self.existence = {}

    def add(self, quantity, value):
        self.values.setdefault(quantity, []).append(abs(value))

    def exists(self, quantity, ours, theirs):
        agree, total = self.existence.get(quantity, (0, 0))
        self.existence[quantity] = (agree + ((ours is None) == (theirs is None)), total + 1)

    def event(self, quantity, ours, theirs):
        self.exists(quantity, ours, theirs)
        if ours is not None and theirs is not None:
            self.add(quantity, (ours - theirs).total_seconds())


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p * (len(ordered) - 1))))]


UNITS = {"s": "s", "deg": "°", "km": "km", "pp": "pp"}
QUANTITIES = [
    ("sunrise, sunset", "s"), ("solar noon", "s"), ("twilights", "s"),
    ("moonrise, moonset", "s"), ("Moon's topocentric place", "deg"), ("Moon's distance", "km"),
    ("illuminated fraction", "pp"),
]


def compare(cli, model, cases):
    errors = Errors()
    for lat, lon, moment in cases:
        report = lumitra(cli, model, lat, lon, moment)
        o = observer(lat, lon, moment)
        times = report["sun"]["times"]
        # The same solar day for both: PyEphem's transit nearest the program's noon (the
        # models choose the day of the moment alike, but may part where the moment lies half
        # a day from two transits).
        ours_noon = parse_utc(times["solar_noon"]["utc"])
        noon = nearest_transit(o, ephem.Sun(), ours_noon)
        errors.add("solar noon", (ours_noon - from_ephem(noon)).total_seconds())
        for key, (horizon, centre, rising) in SUN_EVENTS.items():
            theirs = sun_event(lat, lon, noon, horizon, centre, rising)
            ours = parse_utc(times[key]["utc"]) if times[key] else None
            quantity = "sunrise, sunset" if key in ("sunrise", "sunset") else "twilights"
            errors.event(quantity, ours, theirs)
        day_start = datetime.datetime(moment.year, moment.month, moment.day)
        theirs = moon_events(lat, lon, day_start)
        for key in ("rise", "set"):
            event = report["moon"][key]
            ours = parse_utc(event["utc"]) if event else None
            errors.event("moonrise, moonset", ours, theirs[key])
        moon = ephem.Moon(o)
        errors.add("Moon's topocentric place",
                   separation(report["moon"]["azimuth_deg"],
                              geometric_altitude(report["moon"]["altitude_deg"]),
                              math.degrees(moon.az), math.degrees(moon.alt)))
        # The distance and the fraction geocentric, as almanacs give them: the Moon computed
        # for a date alone, without an observer.
        geocentric = ephem.Moon(to_ephem(moment))
        errors.add("Moon's distance",
                   report["moon"]["distance_km"] - geocentric.earth_distance * KM_PER_AU)
        # PyEphem's phase (percent lit) agrees with its own places; its moon_phase does not
        # quite, by up to 0.4 percentage points.
        errors.add("illuminated fraction", 100 * report["moon"]["fraction"] - geocentric.phase)
    return errors


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--cases", type=int, default=300)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--models", default="classic,precise")
    parser.add_argument("--markdown", action="store_true")
    args = parser.parse_args()
    rng = random.Random(args.seed)
    cases = []
    for _ in range(args.cases):
        moment = datetime.datetime(1900, 1, 1) + datetime.timedelta(
            seconds=rng.uniform(0, 200 * 365.2425 * 86400))
        cases.append((round(rng.uniform(-65, 65), 4), round(rng.uniform(-180, 180), 4),
                      moment.replace(microsecond=0)))
    print(f"PyEphem {ephem.__version__}, {args.cases} cases, seed {args.seed}")
    if args.markdown:
        print("| quantity | model | median | p95 | max | event happens: agrees |")
        print("|---|---|---|---|---|---|")
    for model in args.models.split(","):
        errors = compare(args.cli, model, cases)
        for quantity, unit in QUANTITIES:
            values = errors.values.get(quantity, [])
            if not values:
                continue
            agree, total = errors.existence.get(quantity, (0, 0))
            exist = f"{agree}/{total}" if total else ""
            fmt = "{:.4f}" if unit == "deg" else "{:.1f}" if unit in ("s", "km") else "{:.3f}"
            cells = [fmt.format(f(values)) + " " + UNITS[unit]
                     for f in (lambda v: percentile(v, 0.5), lambda v: percentile(v, 0.95), max)]
            if args.markdown:
                print(f"| {quantity} | {model} | " + " | ".join(cells) + f" | {exist} |")
            else:
                print(f"{model:8s} {quantity:26s} median {cells[0]:>12s}  p95 {cells[1]:>12s}"
                      f"  max {cells[2]:>12s}  {exist}")


if __name__ == "__main__":
    main()
