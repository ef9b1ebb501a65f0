#!/usr/bin/env python3
# Independent reference computation of Lumitra's Sun report and Moon report
# texts. It was written from the program's documented formulas alone, without
# looking at the C++ code, and it is used to produce the expected texts in the
# C++ tests. Python 3 standard library only (math, datetime), in doubles.
#
# Run: python3 tests/reference/lumitra_reference.py

import datetime
import math

# ---------------------------------------------------------------------------
# Shared date operations (TDateTime = days since 1899-12-30 00:00, as float)
# ---------------------------------------------------------------------------

MS_PER_DAY = 86400000
EPOCH_ORDINAL = datetime.date(1899, 12, 30).toordinal()   # TDateTime day 0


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
    whole_days = datetime.date(year, month, day).toordinal() - EPOCH_ORDINAL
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
    date = datetime.date.fromordinal(day + EPOCH_ORDINAL)
    hh = ms_of_day // 3600000
    nn = (ms_of_day // 60000) % 60
    return "%02d:%02d %02d.%02d.%02d" % (hh, nn, date.day, date.month, date.year % 100)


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


def az_degrees(az):
    return (az + math.pi) * 180 / math.pi


def rad_degrees(v):
    return v * 180 / math.pi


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


def main():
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


if __name__ == "__main__":
    main()
