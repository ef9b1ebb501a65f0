#!/usr/bin/env python3
# Independent reference computation of Lumitra's Sun report and Moon report
# texts. It was written from the program's documented formulas alone, without
# looking at the C++ code, and it is used to produce the expected texts in the
# C++ tests. Python 3 standard library only, in doubles.
#
# Run: python3 tests/reference/lumitra_reference.py
#      prints the reports of the table CASES with intermediate values.
# Run: python3 tests/reference/lumitra_reference.py --cli build/cli/lumitra
#      runs the command-line program on the table cases, the edge cases and a
#      seeded set of random ones, and compares its whole output byte for byte
#      with the texts computed here; exit status 1 if any case differs.

import argparse
import concurrent.futures
import datetime
import difflib
import math
import os
import random
import re
import shlex
import subprocess
import sys
import time

# ---------------------------------------------------------------------------
# Shared date operations (TDateTime = days since 1899-12-30 00:00, as float)
# ---------------------------------------------------------------------------

MS_PER_DAY = 86400000
UNIX_EPOCH_DAY = 25569   # 1970-01-01 as a TDateTime day


def days_from_civil(year, month, day):
    """TDateTime day number of a proleptic Gregorian date, for any year."""
    y = year - (1 if month <= 2 else 0)
    era = y // 400
    yoe = y - era * 400
    mp = (month + 9) % 12                       # March is 0
    doy = (153 * mp + 2) // 5 + day - 1
    doe = yoe * 365 + yoe // 4 - yoe // 100 + doy
    return era * 146097 + doe - 719468 + UNIX_EPOCH_DAY


def civil_from_days(days):
    """Proleptic Gregorian (year, month, day) of a TDateTime day number.

    Unlike datetime.date it also gives the year 0 and the year 10000, which
    event times just outside the calendar fall on when the offset moves them
    across its first or last midnight."""
    z = days - UNIX_EPOCH_DAY + 719468
    era = z // 146097
    doe = z - era * 146097
    yoe = (doe - doe // 1460 + doe // 36524 - doe // 146096) // 365
    doy = doe - (365 * yoe + yoe // 4 - yoe // 100)
    mp = (5 * doy + 2) // 153
    day = doy - (153 * mp + 2) // 5 + 1
    month = mp + 3 if mp < 10 else mp - 9
    return (yoe + era * 400 + (1 if month <= 2 else 0), month, day)


def day_start(v):
    return float(math.floor(v))


def add_days(v, n):
    return v + n


def add_hours(v, n):
    return (v * 24 + n) / 24


def add_minutes(v, n):
    return (v * 1440 + n) / 1440


def add_milliseconds(v, n):
    return (v * 86400000 + n) / 86400000


def encode_local(year, month, day, hh, nn, ss, ms):
    """Whole days of the local date plus the fraction of the local time of day."""
    whole_days = days_from_civil(year, month, day)
    day_fraction = (hh * 3600000 + nn * 60000 + ss * 1000 + ms) / MS_PER_DAY
    return whole_days + day_fraction


# ---------------------------------------------------------------------------
# Time scale and sun position
# ---------------------------------------------------------------------------

J2000 = 2451545.0
DEG_TO_RAD = 0.017453292519943295769
EARTH_OBLIQUITY = 0.40909994067971486984
PERIHELION_LONGITUDE = 1.796593062783907
TWO_PI = 6.283185307179586477


def julian_date_of(date):
    return date + 2415018.5


def date_time_of_julian(jd):
    if not (1721425.0 <= jd < 5373484.0):
        raise ValueError("%.2f Julian cannot be represented as a DateTime" % jd)
    return jd - 2415018.5


def days_since_j2000(date):
    return julian_date_of(date) - 2451545.0


def sun_mean_anomaly(d):
    return DEG_TO_RAD * (357.5291 + 0.98560028 * d)


def sun_ecliptic_longitude(m):
    ec = DEG_TO_RAD * (1.9148 * math.sin(m) + 0.02 * math.sin(2 * m)
                       + 0.0003 * math.sin(3 * m))
    return m + ec + PERIHELION_LONGITUDE + math.pi


def _asin(x):
    # Guard only against rounding just outside [-1, 1]; inside unchanged.
    return math.asin(max(-1.0, min(1.0, x)))


def _acos(x):
    return math.acos(max(-1.0, min(1.0, x)))


def ecliptic_declination(l, b):
    e = EARTH_OBLIQUITY
    return _asin(math.sin(b) * math.cos(e) + math.cos(b) * math.sin(e) * math.sin(l))


def ecliptic_right_ascension(l, b):
    e = EARTH_OBLIQUITY
    return math.atan2(math.sin(l) * math.cos(e) - math.tan(b) * math.sin(e),
                      math.cos(l))


def sun_equatorial_coords(d):
    m = sun_mean_anomaly(d)
    l = sun_ecliptic_longitude(m)
    return {"Dec": ecliptic_declination(l, 0.0),
            "RA": ecliptic_right_ascension(l, 0.0)}


def sidereal_angle(d, lw):
    return DEG_TO_RAD * (280.16 + 360.9856235 * d) - lw


def horizon_azimuth(h, phi, dec):
    return math.atan2(math.sin(h),
                      math.cos(h) * math.sin(phi) - math.tan(dec) * math.cos(phi))


def horizon_altitude(h, phi, dec):
    return _asin(math.sin(phi) * math.sin(dec)
                 + math.cos(phi) * math.cos(dec) * math.cos(h))


def compute_sun_position(date, lat, lng):
    lw = -lng * DEG_TO_RAD
    phi = lat * DEG_TO_RAD
    d = days_since_j2000(date)
    sc = sun_equatorial_coords(d)
    h = sidereal_angle(d, lw) - sc["RA"]
    return {"Azimuth": horizon_azimuth(h, phi, sc["Dec"]),
            "Altitude": horizon_altitude(h, phi, sc["Dec"])}


# ---------------------------------------------------------------------------
# Sun event times
# ---------------------------------------------------------------------------

# (Angle in degrees, IsRise)
DEFAULT_SUN_TIMES = [
    (0.0, False),      # 0 solar noon
    (0.0, False),      # 1 solar midnight
    (-0.833, True),    # 2 sunrise
    (-0.833, False),   # 3 sunset
    (-0.3, True),      # 4 end of sunrise
    (-0.3, False),     # 5 start of sunset
    (-6.0, True),      # 6 dawn
    (-6.0, False),     # 7 dusk
    (-12.0, True),     # 8 nautical dawn
    (-12.0, False),    # 9 nautical dusk
    (-18.0, True),     # 10 astronomical dawn
    (-18.0, False),    # 11 astronomical dusk
    (6.0, True),       # 12 morning 6 degrees
    (6.0, False),      # 13 evening 6 degrees
]


def init_sun_times():
    return [{"Angle": a, "Time": 0.0, "IsRise": r} for (a, r) in DEFAULT_SUN_TIMES]


def compute_sun_times(date, lat, lng):
    times = init_sun_times()
    lw = -lng * DEG_TO_RAD
    phi = lat * DEG_TO_RAD
    d = days_since_j2000(date)
    n = float(round(d - 0.0009 - lw / TWO_PI))
    ds = 0.0009 + (0 + lw) / TWO_PI + n
    m = sun_mean_anomaly(ds)
    l = sun_ecliptic_longitude(m)
    dec = ecliptic_declination(l, 0.0)
    j_noon = (2451545.0 + ds) + 0.0053 * math.sin(m) - 0.0069 * math.sin(2 * l)
    if not math.isnan(j_noon):
        times[0]["Time"] = date_time_of_julian(j_noon)
        times[1]["Time"] = date_time_of_julian(j_noon - 0.5)
    for i in range(2, 14):
        h0 = times[i]["Angle"] * DEG_TO_RAD
        x = (math.sin(h0) - math.sin(phi) * math.sin(dec)) / (math.cos(phi) * math.cos(dec))
        if x < -1 or x > 1:
            w = float("nan")
        else:
            w = math.acos(x)
        a = 0.0009 + (w + lw) / TWO_PI + n
        j_set = (2451545.0 + a) + 0.0053 * math.sin(m) - 0.0069 * math.sin(2 * l)
        if math.isnan(j_set):
            continue
        if times[i]["IsRise"]:
            times[i]["Time"] = date_time_of_julian(j_noon - (j_set - j_noon))
        else:
            times[i]["Time"] = date_time_of_julian(j_set)
    return times


# ---------------------------------------------------------------------------
# Moon position and illumination
# ---------------------------------------------------------------------------

def compute_moon_coords(d):
    L = DEG_TO_RAD * (218.316 + 13.176396 * d)
    M = DEG_TO_RAD * (134.963 + 13.064993 * d)
    F = DEG_TO_RAD * (93.272 + 13.229350 * d)
    l = L + 0.10976375665792338709 * math.sin(M)
    b = 0.08950048404226922071 * math.sin(F)
    dist = 385001 - 20905 * math.cos(M)
    return {"Dec": ecliptic_declination(l, b),
            "RA": ecliptic_right_ascension(l, b),
            "Dist": dist}


def compute_moon_position(date, lat, lng):
    lw = -lng * DEG_TO_RAD
    phi = lat * DEG_TO_RAD
    d = days_since_j2000(date)
    mc = compute_moon_coords(d)
    H = sidereal_angle(d, lw) - mc["RA"]
    h = horizon_altitude(H, phi, mc["Dec"])
    pa = math.atan2(math.sin(H),
                    math.tan(phi) * math.cos(mc["Dec"]) - math.sin(mc["Dec"]) * math.cos(H))
    hc = h if h >= 0 else 0.0
    r = 0.0002967 / math.tan(hc + 0.00312536 / (hc + 0.08901179))
    return {"Azimuth": horizon_azimuth(H, phi, mc["Dec"]),
            "Altitude": h + r,
            "Distance": mc["Dist"],
            "ParallacticAngle": pa}


def compute_moon_illumination(date):
    d = days_since_j2000(date)
    s = sun_equatorial_coords(d)
    m = compute_moon_coords(d)
    sdist = 149598000.0
    elong = _acos(math.sin(s["Dec"]) * math.sin(m["Dec"])
                  + math.cos(s["Dec"]) * math.cos(m["Dec"]) * math.cos(s["RA"] - m["RA"]))
    inc = math.atan2(sdist * math.sin(elong), m["Dist"] - sdist * math.cos(elong))
    angle = math.atan2(math.cos(s["Dec"]) * math.sin(s["RA"] - m["RA"]),
                       math.sin(s["Dec"]) * math.cos(m["Dec"])
                       - math.cos(s["Dec"]) * math.sin(m["Dec"]) * math.cos(s["RA"] - m["RA"]))
    fraction = (1 + math.cos(inc)) / 2
    sign = -1.0 if angle < 0 else 1.0
    phase = 0.5 + 0.5 * inc * sign / math.pi
    return {"Fraction": fraction, "Phase": phase, "Angle": angle}


# ---------------------------------------------------------------------------
# Moon rise and set
# ---------------------------------------------------------------------------

MOON_HC = 0.002321287905152458


def compute_moon_times(date, lat, lng):
    result = {"Rise": 0.0, "Set": 0.0}
    rise = 0.0
    set_ = 0.0
    t0 = day_start(date)
    h0 = compute_moon_position(t0, lat, lng)["Altitude"] - MOON_HC
    for i in range(1, 25, 2):
        h1 = compute_moon_position(add_milliseconds(t0, i * 3600000), lat, lng)["Altitude"] - MOON_HC
        h2 = compute_moon_position(add_milliseconds(t0, (i + 1) * 3600000), lat, lng)["Altitude"] - MOON_HC
        a = (h0 + h2) / 2 - h1
        b = (h2 - h0) / 2
        roots = 0
        x1 = 0.0
        x2 = 0.0
        if a == 0:
            # Three altitudes on a straight line: one root where the line
            # crosses zero inside the window (no root if it is flat).
            ye = h1
            if b != 0:
                x = -h1 / b
                if abs(x) <= 1:
                    roots = 1
                    x1 = x
        else:
            xe = -b / (2 * a)
            ye = (a * xe + b) * xe + h1
            disc = b * b - 4 * a * h1
            if disc >= 0:
                dx = math.sqrt(disc) / (2 * abs(a))
                x1 = xe - dx
                x2 = xe + dx
                if abs(x1) <= 1:
                    roots += 1
                if abs(x2) <= 1:
                    roots += 1
                if x1 < -1:
                    x1 = x2
        if roots == 1:
            if h0 < 0:
                rise = i + x1
            else:
                set_ = i + x1
        elif roots == 2:
            if ye < 0:
                rise = i + x2
                set_ = i + x1
            else:
                rise = i + x1
                set_ = i + x2
        if rise > 0 and set_ > 0:
            break
        h0 = h2
    if rise > 0:
        result["Rise"] = add_milliseconds(t0, round(rise * 3600000))
    if set_ > 0:
        result["Set"] = add_milliseconds(t0, round(set_ * 3600000))
    return result


# ---------------------------------------------------------------------------
# Input and time text
# ---------------------------------------------------------------------------

OFFSET_SIGNS = {False: "-", True: "+"}


def shift_by_hours(moment, hours):
    if hours == 0:
        return moment
    h = math.trunc(hours)
    m = round((hours - h) * 60)
    return add_minutes(add_hours(moment, h), m)


def local_to_utc(local, offset):
    return shift_by_hours(local, -offset)


def local_time_text(time, offset):
    v = shift_by_hours(time, offset)
    ms = round(v * MS_PER_DAY)
    day, ms_of_day = divmod(ms, MS_PER_DAY)
    year, month, mday = civil_from_days(day)
    hh = ms_of_day // 3600000
    nn = (ms_of_day // 60000) % 60
    return "%02d:%02d %02d.%02d.%02d" % (hh, nn, mday, month, year % 100)


def shadow_length_text(altitude):
    if altitude > 0:
        return "%.2f m" % (1 / math.tan(altitude))
    return " - "


def utc_offset_to_text(offset):
    sign = OFFSET_SIGNS[offset >= 0]
    a = abs(offset)
    h = math.trunc(a)
    m = round((a - h) * 60)
    return sign + "%.2d:%.2d" % (h, m)


# ---------------------------------------------------------------------------
# Sun report
# ---------------------------------------------------------------------------

DEG = "\u00b0"


# Degrees from radians by one multiplication with this constant, as the
# program does, so that both give the same doubles; (x * 180) / pi can differ
# from it in the last bit and so, rarely, in a printed rounding.
RAD_TO_DEG = 180 / 3.141592653589793238463


def az_degrees(az):
    return (az + math.pi) * RAD_TO_DEG


def rad_degrees(v):
    return v * RAD_TO_DEG


def sun_report(utc, offset, lat, lng):
    def sun_event_line(name, entry, with_altitude):
        if entry["Time"] == 0:
            return name + ":" + "\t" + " - "
        p = compute_sun_position(entry["Time"], lat, lng)
        suffix = (" alt: %.2f" % rad_degrees(p["Altitude"])) if with_altitude else ""
        tt = local_time_text(entry["Time"], offset)
        return "%s:\t%s [az: %.2f%s%s]" % (name, tt, az_degrees(p["Azimuth"]), DEG, suffix)

    times = compute_sun_times(utc, lat, lng)
    pos = compute_sun_position(utc, lat, lng)
    dawn = sun_event_line("Dawn", times[6], False)
    rise = sun_event_line("Rise", times[2], False)
    noon = sun_event_line("Noon", times[0], True)
    sset = sun_event_line("Set", times[3], False)
    dusk = sun_event_line("Dusk", times[7], False)
    az_text = "%.2f" % az_degrees(pos["Azimuth"])
    alt_text = "%.2f" % rad_degrees(pos["Altitude"])
    shadow = shadow_length_text(pos["Altitude"])
    pieces = [dawn, "\r\n", rise, "\r\n", noon, "\r\n", sset, "\r\n", dusk, "\r\n",
              "\r\n", "Azimuth:", "\t", az_text, "\r\n", "Altitude:", "\t", alt_text,
              "\r\n", "\r\n", "Shadow:", "\t", shadow]
    assert len(pieces) == 23
    return "".join(pieces)


# ---------------------------------------------------------------------------
# Moon report and phase naming
# ---------------------------------------------------------------------------

MOON_PHASE_NAMES = ["New Moon", "Waxing Crescent", "First Quarter", "Waxing Gibbous",
                    "Full Moon", "Waning Gibbous", "Last Quarter", "Waning Crescent"]
PHASE_THRESHOLDS = [0.0, 0.25, 0.5, 0.75, 1.0]


def moon_phase_index(p0, p1):
    result = 0
    if p0 > p1:
        result = 0
    else:
        for i in range(5):
            t = PHASE_THRESHOLDS[i]
            if p0 <= t <= p1:
                result = 2 * i
                break
            elif p0 < t:
                result = 2 * i - 1
                break
    return result % 8


def moon_report(utc, offset, lat, lng):
    def moon_event_line(name, time):
        if time == 0:
            return name + ":" + "\t" + " - "
        p = compute_moon_position(time, lat, lng)
        tt = local_time_text(time, offset)
        return "%s:\t%s [az: %.2f%s]" % (name, tt, az_degrees(p["Azimuth"]), DEG)

    def moon_phase_text(phase):
        p1 = compute_moon_illumination(add_days(utc, 1))["Phase"]
        i = moon_phase_index(phase, p1)
        return "%.2f [%s]" % (phase, MOON_PHASE_NAMES[i])

    times = compute_moon_times(utc, lat, lng)
    pos = compute_moon_position(utc, lat, lng)
    illum = compute_moon_illumination(utc)
    azimuth = az_degrees(pos["Azimuth"])
    altitude = rad_degrees(pos["Altitude"])
    parallactic = rad_degrees(pos["ParallacticAngle"])
    limb = rad_degrees(illum["Angle"])
    rise_line = moon_event_line("Rise", times["Rise"])
    set_line = moon_event_line("Set", times["Set"])
    az_text = "%.2f" % azimuth
    alt_text = "%.2f" % altitude
    dist_text = "%.0f km" % pos["Distance"]
    pa_text = "%.6f" % parallactic
    frac_text = "%.2f%%" % (illum["Fraction"] * 100)
    phase_text = moon_phase_text(illum["Phase"])
    angle_text = "%.2f" % limb
    shadow = shadow_length_text(pos["Altitude"])
    pieces = [rise_line, "\r\n", set_line, "\r\n", "\r\n",
              "Azimuth:", "\t", az_text, "\r\n",
              "Altitude:", "\t", alt_text, "\r\n",
              "Distance:", "\t", dist_text, "\r\n",
              "Parallactic Angle: ", pa_text, "\r\n", "\r\n",
              "Fraction:", "\t", frac_text, "\r\n",
              "Phase:", "\t", phase_text, "\r\n",
              "Angle:", "\t", angle_text, "\r\n", "\r\n",
              "Shadow:", "\t", shadow]
    assert len(pieces) == 37
    return "".join(pieces)


# ---------------------------------------------------------------------------
# Cases
# ---------------------------------------------------------------------------

CASES = [
    # (label, (y, m, d, hh, nn, ss, ms) local, offset hours, lat, lon)
    ("1 Berlin midsummer", (2024, 6, 21, 14, 30, 0, 0), 2.0, 52.52, 13.405),
    ("2 New York December morning", (2024, 12, 1, 7, 15, 0, 0), -5.0, 40.7128, -74.006),
    ("3 Longyearbyen polar day", (2024, 6, 21, 12, 0, 0, 0), 2.0, 78.22, 15.65),
    ("4 Kathmandu evening", (2025, 3, 14, 22, 5, 30, 0), 5.75, 27.7172, 85.324),
    ("5 Sydney, offset 0", (2024, 1, 10, 3, 0, 0, 0), 0.0, -33.8688, 151.2093),
]


def print_case_1_intermediates(utc, lat, lng):
    print("--- case 1 intermediate values ---")
    print("utc TDateTime =", repr(utc))
    print("d = DaysSinceJ2000(utc) =", repr(days_since_j2000(utc)))
    print("ComputeSunTimes:")
    for i, e in enumerate(compute_sun_times(utc, lat, lng)):
        print("  [%2d] Angle=%r IsRise=%r Time=%r" % (i, e["Angle"], e["IsRise"], e["Time"]))
    sp = compute_sun_position(utc, lat, lng)
    print("ComputeSunPosition: Azimuth=%r Altitude=%r" % (sp["Azimuth"], sp["Altitude"]))
    mp = compute_moon_position(utc, lat, lng)
    print("ComputeMoonPosition: Azimuth=%r Altitude=%r Distance=%r ParallacticAngle=%r"
          % (mp["Azimuth"], mp["Altitude"], mp["Distance"], mp["ParallacticAngle"]))
    mi = compute_moon_illumination(utc)
    print("ComputeMoonIllumination: Fraction=%r Phase=%r Angle=%r"
          % (mi["Fraction"], mi["Phase"], mi["Angle"]))
    mt = compute_moon_times(utc, lat, lng)
    print("ComputeMoonTimes: Rise=%r Set=%r" % (mt["Rise"], mt["Set"]))


def print_cases():
    """The reports of the table CASES with their inputs and, for the first,
    the intermediate values, for pasting into the C++ tests."""
    for n, (label, lt, offset, lat, lng) in enumerate(CASES, start=1):
        local = encode_local(*lt)
        utc = local_to_utc(local, offset)
        print("=" * 72)
        print("Case %s" % label)
        print("local %04d-%02d-%02d %02d:%02d:%02d.%03d  offset %r (%s)  lat %r  lon %r"
              % (lt + (offset, utc_offset_to_text(offset), lat, lng)))
        print("local TDateTime = %r   utc TDateTime = %r" % (local, utc))
        sun = sun_report(utc, offset, lat, lng)
        moon = moon_report(utc, offset, lat, lng)
        print("--- SunReport ---")
        print(sun)
        print("--- SunReport repr ---")
        print(repr(sun))
        print("--- MoonReport ---")
        print(moon)
        print("--- MoonReport repr ---")
        print(repr(moon))
        if n == 1:
            print_case_1_intermediates(utc, lat, lng)


# ---------------------------------------------------------------------------
# Comparison with the command-line program
# ---------------------------------------------------------------------------

class Case:
    """One run of the program: its five inputs as the texts it is given."""

    def __init__(self, label, lat, lon, date, time_of_day, offset):
        self.label = label
        self.lat = lat
        self.lon = lon
        self.date = date
        self.time = time_of_day
        self.offset = offset

    def arguments(self):
        return ["--lat", self.lat, "--lon", self.lon, "--date", self.date,
                "--time", self.time, "--offset", self.offset]


def case_of_table_entry(entry):
    label, (y, mo, d, hh, nn, ss, ms), offset, lat, lng = entry
    time_text = "%02d:%02d:%02d" % (hh, nn, ss)
    if ms:
        time_text += ".%03d" % ms
    return Case(label, repr(lat), repr(lng), "%04d-%02d-%02d" % (y, mo, d), time_text,
                utc_offset_to_text(offset))


# Places and moments at the edges: polar day and night, the southern
# hemisphere, evening events on the next UTC date, offsets of half and three
# quarters of an hour, offsets far from the place's own, the poles, the far
# past and future, the first and last days of the calendar, milliseconds.
EDGE_CASES = [
    Case("6 Tromso polar night, dawn but no sunrise", "69.6492", "18.9553",
         "2024-12-21", "12:00", "+01:00"),
    Case("7 Alert polar night, not even astronomical dawn", "82.5018", "-62.3481",
         "2024-12-21", "11:00:00", "-05:00"),
    Case("8 McMurdo polar day, southern", "-77.8419", "166.6863",
         "2024-12-21", "12:00:00", "+13:00"),
    Case("9 McMurdo polar night, southern", "-77.8419", "166.6863",
         "2024-06-21", "12:00:00", "+12:00"),
    Case("10 Murmansk white night, sunrise without dusk", "68.9585", "33.0827",
         "2024-06-01", "23:30:00", "+03:00"),
    Case("11 Cape Town September evening", "-33.9249", "18.4241",
         "2024-09-15", "18:30:00", "+02:00"),
    Case("12 Buenos Aires summer night", "-34.6037", "-58.3816",
         "2025-02-01", "21:00:00", "-03:00"),
    Case("13 Los Angeles, sunset on the next UTC date", "34.0522", "-118.2437",
         "2024-07-04", "20:00:00", "-07:00"),
    Case("14 Honolulu evening", "21.3069", "-157.8583",
         "2024-03-20", "19:45:10", "-10:00"),
    Case("15 Mumbai, half-hour offset", "19.076", "72.8777",
         "2024-10-02", "06:10:00", "+05:30"),
    Case("16 St. John's, negative half-hour offset", "47.5615", "-52.7126",
         "2024-11-05", "16:45:00", "-03:30"),
    Case("17 Marquesas, -09:30", "-9.8", "-139.0",
         "2023-08-15", "05:00:00", "-09:30"),
    Case("18 Chatham Islands, +12:45", "-43.9535", "-176.5597",
         "2024-01-15", "04:20:00", "+12:45"),
    Case("19 Eucla, +08:45", "-31.6773", "128.8833",
         "2024-05-05", "17:59:00", "+08:45"),
    Case("20 Berlin at -11:00, events on other local dates", "52.52", "13.405",
         "2024-06-21", "02:00:00", "-11:00"),
    Case("21 Tokyo at -10:00", "35.6762", "139.6503",
         "2024-04-08", "23:00:00", "-10:00"),
    Case("22 New York at +14:00", "40.7128", "-74.006",
         "2024-12-01", "00:30:00", "+14:00"),
    Case("23 North Pole", "90", "0", "2024-06-21", "12:00", "+00:00"),
    Case("24 South Pole", "-90", "45.5", "2024-03-20", "06:00", "+00:00"),
    Case("25 North Pole in winter", "90.0", "-120", "2023-12-22", "00:00", "-08:00"),
    Case("26 Tahiti 1769", "-17.5", "-149.5", "1769-06-03", "09:00:00", "-10:00"),
    Case("27 Greenwich 1850 equinox", "51.4779", "-0.0015",
         "1850-03-20", "12:00:00", "+00:00"),
    Case("28 Quito 2150", "-0.1807", "-78.4678", "2150-08-01", "12:00:00", "-05:00"),
    Case("29 Rome 2400, a leap day after 2100", "41.9028", "12.4964",
         "2400-02-29", "20:15:00", "+01:00"),
    Case("30 seconds and milliseconds", "48.8566", "2.3522",
         "2024-07-04", "22:07:31.875", "+02:00"),
    Case("31 one millisecond before midnight", "-23.5505", "-46.6333",
         "2024-12-31", "23:59:59.999", "-03:00"),
    Case("32 one millisecond after midnight", "55.7558", "37.6173",
         "2025-01-01", "00:00:00.001", "+03:00"),
    Case("33 date line east", "-13.8333", "180", "2024-02-29", "12:00:00", "+13:00"),
    Case("34 date line west", "51.8800", "-180", "2024-02-29", "12:00:00", "-12:00"),
    Case("35 first day of the calendar", "10", "100", "0001-01-01", "00:00", "+00:00"),
    Case("36 first day, events in the year 0", "10", "170",
         "0001-01-01", "00:00", "-12:00"),
    Case("37 last day of the calendar, events before its noon", "10", "-170",
         "9999-12-31", "00:00", "+14:00"),
    # Expected to be refused at the ends of the calendar: the moment is before the
    # first day (and after the last) the program can represent.
    Case("38 before the first day of the calendar", "10", "100",
         "0001-01-01", "00:00", "+14:00"),
    Case("39 last millisecond of the calendar", "-45.5", "-120.25",
         "9999-12-31", "23:59:59.999", "+00:00"),
]

RANDOM_SEED = 20240621
RANDOM_COUNT = 300
FIRST_COMMON_DAY = days_from_civil(1800, 1, 1)
LAST_COMMON_DAY = days_from_civil(2200, 12, 31)
FIRST_WIDE_DAY = days_from_civil(2, 1, 1)
LAST_WIDE_DAY = days_from_civil(9998, 12, 31)


def coordinate_text(value):
    # repr gives the shortest text that reads back as the same double; the
    # program is given that text and this script reads the same text.
    text = repr(value)
    if "e" in text:
        text = "%.17f" % value
    return text


def random_cases(seed, count):
    rng = random.Random(seed)
    cases = []
    for k in range(count):
        lat = coordinate_text(rng.uniform(-89.99, 89.99))
        lon = coordinate_text(rng.uniform(-180.0, 180.0))
        if rng.random() < 0.8:
            day = rng.randint(FIRST_COMMON_DAY, LAST_COMMON_DAY)
        else:
            day = rng.randint(FIRST_WIDE_DAY, LAST_WIDE_DAY)
        y, mo, d = civil_from_days(day)
        ms_of_day = rng.randrange(MS_PER_DAY)
        time_text = "%02d:%02d:%02d" % (ms_of_day // 3600000, ms_of_day // 60000 % 60,
                                        ms_of_day // 1000 % 60)
        if rng.random() < 0.4:
            time_text += ".%03d" % (ms_of_day % 1000)
        minutes = rng.randint(-12 * 60, 14 * 60)
        offset = "%s%02d:%02d" % ("-" if minutes < 0 else "+", abs(minutes) // 60,
                                  abs(minutes) % 60)
        cases.append(Case("random %d (seed %d)" % (k + 1, seed), lat, lon,
                          "%04d-%02d-%02d" % (y, mo, d), time_text, offset))
    return cases


def parse_date_text(text):
    y, mo, d = text.split("-")
    assert len(y) == 4 and len(mo) == 2 and len(d) == 2, text
    date = int(y), int(mo), int(d)
    assert 1 <= date[1] <= 12 and civil_from_days(days_from_civil(*date)) == date, text
    return date


def parse_time_text(text):
    main_part, _, ms = text.partition(".")
    fields = main_part.split(":")
    assert len(fields) in (2, 3) and all(len(f) == 2 for f in fields), text
    assert ms == "" or len(ms) == 3, text
    hh, nn = int(fields[0]), int(fields[1])
    ss = int(fields[2]) if len(fields) == 3 else 0
    return hh, nn, ss, int(ms) if ms else 0


def parse_offset_text(text):
    assert text[0] in "+-" and text[3] == ":" and len(text) == 6, text
    hours = int(text[1:3]) + int(text[4:6]) / 60
    return -hours if text[0] == "-" else hours


def expected_result(case):
    """(exit status, standard output, standard error) the program should give."""
    lat = float(case.lat)
    lng = float(case.lon)
    offset = parse_offset_text(case.offset)
    local = encode_local(*(parse_date_text(case.date) + parse_time_text(case.time)))
    utc = local_to_utc(local, offset)
    try:
        moon = moon_report(utc, offset, lat, lng)
        sun = sun_report(utc, offset, lat, lng)
    except ValueError as e:
        if "Julian cannot be represented" not in str(e):
            raise
        # The program refuses such a moment before it computes: a bad command line, with
        # one line that names the end of the calendar and the local moment.
        end = "last" if utc > 0 else "first"
        side = "past" if utc > 0 else "before"
        moment = "%s %s" % (case.date, (case.time + ":00")[:8])
        return 2, b"", re.compile(
            (r"the report's %s whole day is \d{4}-\d\d-\d\d at longitude \S+ in zone "
             r"%s: %s is %s it\n") % (end, re.escape(case.offset), re.escape(moment), side))
    text = ("Moon\n\n" + moon.replace("\r\n", "\n") + "\n\n"
            + "Sun\n\n" + sun.replace("\r\n", "\n") + "\n")
    return 0, text.encode("utf-8"), b""


PROGRAM_ENVIRONMENT = {"LC_ALL": "C", "TZ": "UTC"}


def run_program(cli, case):
    env = dict(os.environ)
    env.update(PROGRAM_ENVIRONMENT)
    try:
        done = subprocess.run([cli] + case.arguments(), env=env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=60)
    except subprocess.TimeoutExpired as e:
        # What it had written by then, and that it was still running.
        killed = b"(still running after 60 s, and killed)\n"
        return None, e.stdout or b"", (e.stderr or b"") + killed
    except OSError as e:
        return None, b"", ("(could not be started: %s)\n" % e).encode("utf-8")
    return done.returncode, done.stdout, done.stderr


def command_line(cli, case):
    return " ".join("%s=%s" % kv for kv in PROGRAM_ENVIRONMENT.items()) + " " + \
        shlex.join([cli] + case.arguments())


def text_lines(data):
    return data.decode("utf-8", errors="backslashreplace").splitlines(keepends=True)


def results_match(expected, actual):
    """Whether the program's result is the one expected; an expected standard error may be
    a pattern that the whole of it matches."""
    if not isinstance(expected[2], re.Pattern):
        return actual == expected
    return actual[:2] == expected[:2] and \
        expected[2].fullmatch(actual[2].decode("utf-8", errors="replace")) is not None


def report_mismatch(cli, case, expected, actual):
    print("FAIL %s" % case.label)
    print("  " + command_line(cli, case))
    names = ("exit status", "standard output", "standard error")
    for name, want, got in zip(names, expected, actual):
        if isinstance(want, re.Pattern):
            if want.fullmatch(got.decode("utf-8", errors="replace")):
                continue
            want = ("(a text that matches) " + want.pattern).encode("utf-8")
        if want == got:
            continue
        if name == "exit status":
            print("  exit status: expected %r, got %r" % (want, got))
            continue
        diff = list(difflib.unified_diff(text_lines(want), text_lines(got),
                                         "expected %s (Python)" % name,
                                         "actual %s (program)" % name))
        if not diff:   # same text after decoding: show the bytes
            diff = ["expected %r\n" % want, "actual   %r\n" % got]
        for line in diff:
            sys.stdout.write("  " + (line if line.endswith("\n") else line + "\n"))
    sys.stdout.flush()


def check_calendar():
    """The day-number routines above against datetime in the years 1 to 9999."""
    epoch = datetime.date(1899, 12, 30).toordinal()
    last = datetime.date(9999, 12, 31).toordinal()
    for ordinal in list(range(1, last + 1, 97)) + [1, last]:
        date = datetime.date.fromordinal(ordinal)
        if days_from_civil(date.year, date.month, date.day) != ordinal - epoch or \
                civil_from_days(ordinal - epoch) != (date.year, date.month, date.day):
            return "calendar routines disagree with datetime at %s" % date
    return None


def compare_with_program(cli, seed, count, jobs):
    started = time.monotonic()
    problem = check_calendar()
    if problem:
        print("reference: " + problem)
        return 1
    cases = [case_of_table_entry(e) for e in CASES] + EDGE_CASES + random_cases(seed, count)
    failed = []
    errors = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        runs = [pool.submit(run_program, cli, case) for case in cases]
        for case, run in zip(cases, runs):
            try:
                expected = expected_result(case)
            except Exception as e:   # this script itself cannot compute the case
                print("FAIL %s: reference computation raised %s: %s"
                      % (case.label, type(e).__name__, e))
                print("  " + command_line(cli, case))
                failed.append(case)
                continue
            errors += expected[0] != 0
            actual = run.result()
            if not results_match(expected, actual):
                report_mismatch(cli, case, expected, actual)
                failed.append(case)
    print("reference: %d cases (%d table, %d edge, %d random with seed %d; %d expected to "
          "be refused at the calendar's ends), %d passed, %d failed, %.1f s"
          % (len(cases), len(CASES), len(EDGE_CASES), count, seed, errors,
             len(cases) - len(failed), len(failed), time.monotonic() - started))
    return 1 if failed else 0


def main(argv=None):
    parser = argparse.ArgumentParser(
        description="Reference computation of Lumitra's Sun and Moon reports. Without "
                    "--cli it prints the reports of its table cases.")
    parser.add_argument("--cli", metavar="PATH",
                        help="compare the whole output of this lumitra program with the "
                             "texts computed here")
    parser.add_argument("--seed", type=int, default=RANDOM_SEED,
                        help="seed of the random cases (default %(default)s)")
    parser.add_argument("--random", type=int, default=RANDOM_COUNT, metavar="N",
                        help="number of random cases (default %(default)s)")
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1),
                        help="program runs at once (default %(default)s)")
    args = parser.parse_args(argv)
    if args.cli is None:
        print_cases()
        return 0
    if not os.path.isfile(args.cli) or not os.access(args.cli, os.X_OK):
        print("reference: %s is not an executable program" % args.cli)
        return 1
    return compare_with_program(args.cli, args.seed, args.random, max(1, args.jobs))


if __name__ == "__main__":
    sys.exit(main())
