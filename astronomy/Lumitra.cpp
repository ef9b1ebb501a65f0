#include "Lumitra.h"

#include "../platform/TextConvert.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

constexpr double JulianOfDateTimeZero = 2415018.5; // 1899-12-30 00:00

// The arcsine and arccosine of a value that rounding may have carried just beyond -1 or 1;
// values inside the range are untouched.
double SafeAsin(double x) {
    return std::asin(std::clamp(x, -1.0, 1.0));
}
double SafeAcos(double x) {
    return std::acos(std::clamp(x, -1.0, 1.0));
}

} // namespace

// ---- time scale

double JulianDateOf(TDateTime date) {
    return date + JulianOfDateTimeZero;
}

TDateTime DateTimeOfJulian(double jd) {
    if (!(jd >= FirstJulianDate && jd < EndJulianDate))
        throw InvalidJulianDateError(jd);
    return jd - JulianOfDateTimeZero;
}

double DaysSinceJ2000(TDateTime date) {
    return JulianDateOf(date) - J2000;
}

// ---- shared spherical formulas

namespace {

const double CosObliquity = std::cos(EarthObliquity);
const double SinObliquity = std::sin(EarthObliquity);

// Ecliptic longitude and latitude to declination and right ascension, each sine and cosine
// taken once. With b = 0 the terms of b vanish exactly, but the declination keeps the sum
// 0 + sin(e) sin(l) of the full formula: where sin(l) is -0 the full formula gives +0, and a
// declination of -0 would flip the sign of atan2 results downstream.
TEquatorialCoords EclipticToEquatorial(double l, double b) {
    const double sl = std::sin(l), cl = std::cos(l);
    if (b == 0)
        return {SafeAsin(0.0 + SinObliquity * sl), std::atan2(sl * CosObliquity, cl)};
    const double sb = std::sin(b), cb = std::cos(b), tb = std::tan(b);
    return {SafeAsin(sb * CosObliquity + cb * SinObliquity * sl),
            std::atan2(sl * CosObliquity - tb * SinObliquity, cl)};
}

TObserver ObserverOf(double lw, double phi) {
    return {lw, phi, std::sin(phi), std::cos(phi), std::tan(phi)};
}

// A place on the sky seen from the observer at hour angle H.
struct THorizon {
    double Azimuth;
    double Altitude;
    double ParallacticAngle;
    // The sines and cosines the altitude was found from.
    double SinDec = 0, CosDec = 0, SinH = 0, CosH = 0;
};

// Which parts of THorizon a caller needs: the altitude, the azimuth alone, both, or both and
// the parallactic angle.
enum class THorizonParts { Altitude, Azimuth, Position, WithParallactic };

double AzimuthOf(double sH, double cH, const TObserver& o, double dec) {
    return std::atan2(sH, cH * o.SinPhi - std::tan(dec) * o.CosPhi);
}

THorizon HorizonOf(double H, const TObserver& o, double dec, THorizonParts parts) {
    const double sH = std::sin(H), cH = std::cos(H);
    if (parts == THorizonParts::Azimuth)
        return {AzimuthOf(sH, cH, o, dec), 0, 0};
    const double sd = std::sin(dec), cd = std::cos(dec);
    THorizon h{0, SafeAsin(o.SinPhi * sd + o.CosPhi * cd * cH), 0, sd, cd, sH, cH};
    if (parts != THorizonParts::Altitude)
        h.Azimuth = AzimuthOf(sH, cH, o, dec);
    if (parts == THorizonParts::WithParallactic)
        h.ParallacticAngle = std::atan2(sH, o.TanPhi * cd - sd * cH);
    return h;
}

} // namespace

double EclipticDeclination(double l, double b) {
    const double sl = std::sin(l);
    if (b == 0)
        return SafeAsin(0.0 + SinObliquity * sl); // 0 + ...: as EclipticToEquatorial
    return SafeAsin(std::sin(b) * CosObliquity + std::cos(b) * SinObliquity * sl);
}

double EclipticRightAscension(double l, double b) {
    return EclipticToEquatorial(l, b).RA;
}

double SiderealAngle(double d, double lw) {
    return DegToRad * (280.16 + 360.9856235 * d) - lw;
}

double HorizonAzimuth(double H, double phi, double dec) {
    return HorizonOf(H, ObserverOf(0, phi), dec, THorizonParts::Position).Azimuth;
}

double HorizonAltitude(double H, double phi, double dec) {
    return HorizonOf(H, ObserverOf(0, phi), dec, THorizonParts::Altitude).Altitude;
}

TObserver ObserverAt(double lat, double lng) {
    return ObserverOf(-lng * DegToRad, lat * DegToRad);
}

// ---- the Sun

double SunMeanAnomaly(double d) {
    return DegToRad * (357.5291 + 0.98560028 * d);
}

double SunEclipticLongitude(double M) {
    const double center =
        DegToRad * (1.9148 * std::sin(M) + 0.02 * std::sin(2 * M) + 0.0003 * std::sin(3 * M));
    return M + center + PerihelionLongitude + std::numbers::pi;
}

TEquatorialCoords SunEquatorialCoords(double d) {
    const double M = SunMeanAnomaly(d);
    const double L = SunEclipticLongitude(M);
    return EclipticToEquatorial(L, 0);
}

TSunPosition ComputeSunPosition(TDateTime date, double lat, double lng) {
    return ComputeSunPosition(date, ObserverAt(lat, lng));
}

TSunPosition ComputeSunPosition(TDateTime date, const TObserver& o) {
    return ComputeSunNow(date, o).Position;
}

double ComputeSunAzimuth(TDateTime date, const TObserver& o) {
    const double d = DaysSinceJ2000(date);
    const TEquatorialCoords sc = SunEquatorialCoords(d);
    return HorizonOf(SiderealAngle(d, o.Lw) - sc.RA, o, sc.Dec, THorizonParts::Azimuth).Azimuth;
}

TSunNow ComputeSunNow(TDateTime date, const TObserver& o) {
    const double d = DaysSinceJ2000(date);
    const TEquatorialCoords sc = SunEquatorialCoords(d);
    const THorizon h =
        HorizonOf(SiderealAngle(d, o.Lw) - sc.RA, o, sc.Dec, THorizonParts::Position);
    return {{h.Azimuth, h.Altitude}, sc};
}

// ---- the seasons

namespace {

// The formulas' longitude of the Sun at a moment, degrees, not reduced.
double ClassicSunLongitudeDegrees(TDateTime t) {
    return SunEclipticLongitude(SunMeanAnomaly(DaysSinceJ2000(t))) / DegToRad;
}

constexpr double SeasonToleranceDays = 0.1 / 86400;

// The moment in [a, b) at which f, below 0 at a and not at b, reaches 0: false position with
// the Illinois halving of an end kept twice, to SeasonToleranceDays.
TDateTime SeasonCrossing(const std::function<double(TDateTime)>& f, TDateTime a, double fa,
                         TDateTime b, double fb) {
    int kept = 0; // -1: a was moved last, 1: b was
    for (int step = 0; step < 100 && b - a > SeasonToleranceDays; ++step) {
        TDateTime c = (a * fb - b * fa) / (fb - fa);
        if (!(c > a && c < b))
            c = (a + b) / 2;
        const double fc = f(c);
        if (fc < 0) {
            a = c, fa = fc;
            fb = kept == -1 ? fb / 2 : fb;
            kept = -1;
        } else {
            b = c, fb = fc;
            fa = kept == 1 ? fa / 2 : fa;
            kept = 1;
        }
    }
    return (a + b) / 2;
}

} // namespace

std::vector<TSeasonMoment> ClassicSeasonMoments(TDateTime start, TDateTime end) {
    std::vector<TSeasonMoment> moments;
    if (!(end > start))
        return moments;
    // The longitude only grows, by about a degree a day: every multiple of 90 in [la, lb)
    // is reached once inside [start, end).
    const double la = ClassicSunLongitudeDegrees(start), lb = ClassicSunLongitudeDegrees(end);
    for (double q = std::ceil(la / 90) * 90; q < lb; q += 90) {
        const auto f = [q](TDateTime t) { return ClassicSunLongitudeDegrees(t) - q; };
        const int season = static_cast<int>(std::fmod(std::fmod(q / 90, 4) + 4, 4));
        moments.push_back({season, SeasonCrossing(f, start, la - q, end, lb - q)});
    }
    return moments;
}

// ---- Sun event times

const TSunTimes DefaultSunTimes = {{
    {0, 0, false},      // solar noon
    {0, 0, false},      // solar midnight
    {-0.833, 0, true},  // sunrise
    {-0.833, 0, false}, // sunset
    {-0.3, 0, true},    // end of sunrise
    {-0.3, 0, false},   // start of sunset
    {-6, 0, true},      // dawn
    {-6, 0, false},     // dusk
    {-12, 0, true},     // nautical dawn
    {-12, 0, false},    // nautical dusk
    {-18, 0, true},     // astronomical dawn
    {-18, 0, false},    // astronomical dusk
    {6, 0, true},       // morning
    {6, 0, false},      // evening
}};

void InitSunTimes(TSunTimes& times) {
    times = DefaultSunTimes;
}

namespace {

// The day count of the mean crossing of hour angle w on solar day n, for the west longitude
// lw; w = 0 is the mean transit.
double MeanCrossingDay(double w, double lw, double n) {
    return 0.0009 + (w + lw) / TwoPi + n;
}

// The Julian date of the mean crossing of hour angle w on solar day n, corrected by the
// equation of time of that day (sinM and sin2L: the sines of M and 2L of that day).
double SolarTransitJulian(double w, double lw, double n, double sinM, double sin2L) {
    return (J2000 + MeanCrossingDay(w, lw, n)) + 0.0053 * sinM - 0.0069 * sin2L;
}

// The sines of the event altitudes of the table.
const std::array<double, SunTimeCount> SunTimeSines = [] {
    std::array<double, SunTimeCount> sines{};
    for (std::size_t i = 0; i < sines.size(); ++i)
        sines[i] = std::sin(DefaultSunTimes[i].Angle * DegToRad);
    return sines;
}();

// The cosine of the hour angle at which the Sun's centre stands at the altitude of the given
// sine on that day: beyond -1 or 1 when it never does.
double HourAngleCosine(const TSolarDay& day, double sinAltitude) {
    return (sinAltitude - day.SinPhiSinDec) / day.CosPhiCosDec;
}

// The Julian date of the evening crossing at the hour angle of cosine x; NaN when there is none.
double EveningJulian(const TSolarDay& day, double x) {
    const double w = x < -1 || x > 1 ? NAN : std::acos(x);
    return SolarTransitJulian(w, day.Lw, day.N, day.SinM, day.Sin2L);
}

// The morning crossing lies as far before the transit as the evening one after it.
double MorningJulian(const TSolarDay& day, double jEvening) {
    return day.JNoon - (jEvening - day.JNoon);
}

} // namespace

TSolarDay SolarDayNear(TDateTime date, double lat, double lng) {
    return SolarDayNear(date, ObserverAt(lat, lng));
}

TSolarDay SolarDayNear(TDateTime date, const TObserver& o) {
    const double lw = o.Lw;
    const double d = DaysSinceJ2000(date);
    // The day number of the nearest mean transit; nearbyint rounds ties to even.
    const double n = std::nearbyint(d - 0.0009 - lw / TwoPi);
    const double ds = MeanCrossingDay(0, lw, n);
    const double M = SunMeanAnomaly(ds);
    const double L = SunEclipticLongitude(M);
    const double dec = EclipticDeclination(L, 0);
    const double sinM = std::sin(M), sin2L = std::sin(2 * L);
    return {n,
            lw,
            sinM,
            sin2L,
            SolarTransitJulian(0, lw, n, sinM, sin2L),
            o.SinPhi * std::sin(dec),
            o.CosPhi * std::cos(dec)};
}

TSunTimes ComputeSunTimes(TDateTime date, double lat, double lng) {
    TSunTimes times;
    InitSunTimes(times);
    const TSolarDay day = SolarDayNear(date, lat, lng);
    if (!std::isnan(day.JNoon)) {
        times[SolarNoon].Time = DateTimeOfJulian(day.JNoon);
        times[SolarMidnight].Time = DateTimeOfJulian(day.JNoon - 0.5);
    }
    for (std::size_t i = Sunrise; i < times.size(); ++i) {
        const double Jset = EveningJulian(day, HourAngleCosine(day, SunTimeSines[i]));
        if (std::isnan(Jset))
            continue;
        times[i].Time = DateTimeOfJulian(times[i].IsRise ? MorningJulian(day, Jset) : Jset);
    }
    return times;
}

TSunCrossings ComputeSunTimesAt(TDateTime date, double lat, double lng, double angleDeg) {
    return SunCrossingsOf(SolarDayNear(date, lat, lng), angleDeg);
}

namespace {

// The sine of an altitude in degrees: the table's for the table's altitudes.
double AltitudeSine(double angleDeg) {
    const auto bits = std::bit_cast<std::uint64_t>(angleDeg);
    for (std::size_t i = 0; i < SunTimeCount; ++i)
        if (std::bit_cast<std::uint64_t>(DefaultSunTimes[i].Angle) == bits)
            return SunTimeSines[i];
    return std::sin(angleDeg * DegToRad);
}

} // namespace

TSunCrossings SunCrossingsOf(const TSolarDay& day, double angleDeg) {
    const double x = HourAngleCosine(day, AltitudeSine(angleDeg));
    if (x > 1)
        return {0, 0, TPairState::AlwaysDown};
    if (x < -1)
        return {0, 0, TPairState::AlwaysUp};
    const double Jset = EveningJulian(day, x);
    if (std::isnan(Jset))
        return {0, 0, TPairState::Crosses};
    return {DateTimeOfJulian(MorningJulian(day, Jset)), DateTimeOfJulian(Jset),
            TPairState::Crosses};
}

TDateTime SolarNoonOf(const TSolarDay& day) {
    return std::isnan(day.JNoon) ? 0.0 : DateTimeOfJulian(day.JNoon);
}

// ---- the Moon

TMoonCoords ComputeMoonCoords(double d) {
    const double L = DegToRad * (218.316 + 13.176396 * d); // mean longitude
    const double M = DegToRad * (134.963 + 13.064993 * d); // mean anomaly
    const double F = DegToRad * (93.272 + 13.229350 * d);  // mean distance from the node
    const double l = L + 0.10976375665792338709 * std::sin(M);
    const double b = 0.08950048404226922071 * std::sin(F);
    const double dist = 385001 - 20905 * std::cos(M);
    const TEquatorialCoords e = EclipticToEquatorial(l, b);
    return {e.Dec, e.RA, dist};
}

namespace {

// The lift of atmospheric refraction at a geometric altitude h of at least 0.
double RefractionAbove(double hc) {
    return 0.0002967 / std::tan(hc + 0.00312536 / (hc + 0.08901179));
}

// The lift at altitude 0, which holds for the whole sky below the horizon; taken from the
// C library at start, as the formula gives it, not folded by the compiler.
const double RefractionAtHorizon = [] {
    volatile double zero = 0;
    return RefractionAbove(zero);
}();

// The lift of atmospheric refraction at a geometric altitude h; below the horizon that of 0.
double Refraction(double h) {
    return h >= 0 ? RefractionAbove(h) : RefractionAtHorizon;
}

// The Moon in its orbit m at day count d from the observer; the azimuth and the parallactic
// angle only when asked for.
TMoonPosition MoonPositionOf(double d, const TMoonCoords& m, const TObserver& o,
                             THorizonParts parts) {
    const THorizon h = HorizonOf(SiderealAngle(d, o.Lw) - m.RA, o, m.Dec, parts);
    return {h.Azimuth, h.Altitude + Refraction(h.Altitude), m.Dist, h.ParallacticAngle};
}

} // namespace

TMoonPosition ComputeMoonPosition(TDateTime date, double lat, double lng) {
    return ComputeMoonPosition(date, ObserverAt(lat, lng));
}

TMoonPosition ComputeMoonPosition(TDateTime date, const TObserver& o) {
    const double d = DaysSinceJ2000(date);
    return MoonPositionOf(d, ComputeMoonCoords(d), o, THorizonParts::WithParallactic);
}

TMoonPosition ComputeMoonAzimuthAltitude(TDateTime date, const TObserver& o) {
    const double d = DaysSinceJ2000(date);
    return MoonPositionOf(d, ComputeMoonCoords(d), o, THorizonParts::Position);
}

double ComputeMoonAzimuth(TDateTime date, const TObserver& o) {
    const double d = DaysSinceJ2000(date);
    const TMoonCoords m = ComputeMoonCoords(d);
    return HorizonOf(SiderealAngle(d, o.Lw) - m.RA, o, m.Dec, THorizonParts::Azimuth).Azimuth;
}

TMoonNow ComputeMoonNow(TDateTime date, const TObserver& o) {
    const double d = DaysSinceJ2000(date);
    const TMoonCoords m = ComputeMoonCoords(d);
    return {MoonPositionOf(d, m, o, THorizonParts::WithParallactic),
            MoonIlluminationOf(SunEquatorialCoords(d), m), m};
}

TMoonIllumination ComputeMoonIllumination(TDateTime date) {
    const double d = DaysSinceJ2000(date);
    return MoonIlluminationOf(SunEquatorialCoords(d), ComputeMoonCoords(d));
}

TMoonIllumination MoonIlluminationOf(const TEquatorialCoords& s, const TMoonCoords& m) {
    const double sdist = 149598000; // km
    const double ssd = std::sin(s.Dec), csd = std::cos(s.Dec);
    const double smd = std::sin(m.Dec), cmd = std::cos(m.Dec);
    const double sra = std::sin(s.RA - m.RA), cra = std::cos(s.RA - m.RA);
    const double elong = SafeAcos(ssd * smd + csd * cmd * cra);
    const double inc = std::atan2(sdist * std::sin(elong), m.Dist - sdist * std::cos(elong));
    const double angle = std::atan2(csd * sra, ssd * cmd - csd * smd * cra);
    const double sign = angle < 0 ? -1 : 1; // an angle of 0 or -0 counts as waning
    return {(1 + std::cos(inc)) / 2, 0.5 + 0.5 * inc * sign / std::numbers::pi, angle};
}

// ---- moonrise and moonset

namespace {

struct TWindowRoots {
    int Count;
    double X1; // the only root when Count is 1
    double X2;
    double VertexHeight;
};

// Whether x lies in the part of a window that is searched, from lo to 1.
bool InWindow(double x, double lo) {
    return x >= lo && x <= 1;
}

// The crossings, in x from lo to 1, of the parabola through (-1, h0), (0, h1), (1, h2).
TWindowRoots WindowRoots(double h0, double h1, double h2, double lo) {
    const double a = (h0 + h2) / 2 - h1;
    const double b = (h2 - h0) / 2;
    TWindowRoots r{0, 0, 0, h1};
    if (a == 0) {
        // Three samples on a straight line: it crosses once, or never when it is flat.
        if (b != 0 && InWindow(-h1 / b, lo))
            r = {1, -h1 / b, 0, h1};
        return r;
    }
    const double xe = -b / (2 * a);
    r.VertexHeight = (a * xe + b) * xe + h1;
    const double disc = b * b - 4 * a * h1;
    if (disc >= 0) {
        const double dx = std::sqrt(disc) / (2 * std::fabs(a));
        r.X1 = xe - dx;
        r.X2 = xe + dx;
        r.Count = InWindow(r.X1, lo) + InWindow(r.X2, lo);
        if (r.X1 < lo)
            r.X1 = r.X2;
    }
    return r;
}

// Takes the crossings of the window centred on hour centre into found; hStart is the height
// where the searched part of the window begins, below 0 when a single crossing is a rise.
// With firstOfEach an event already found is kept; otherwise a later window's crossing
// replaces it, as the Moon report's search has it.
void TakeCrossings(const TWindowRoots& r, double hStart, int centre, TCrossingHours& found,
                   bool firstOfEach) {
    const auto take = [&](double& event, double hour) {
        if (!firstOfEach || event == 0)
            event = hour;
    };
    if (r.Count == 1) {
        take(hStart < 0 ? found.Rise : found.Set, centre + r.X1);
    } else if (r.Count == 2) {
        const bool setFirst = r.VertexHeight < 0;
        take(found.Rise, centre + (setFirst ? r.X2 : r.X1));
        take(found.Set, centre + (setFirst ? r.X1 : r.X2));
    }
}

// Whether a height h lies further from the horizon than reach, either side.
bool BeyondReach(double h, double reach) {
    return h + reach < 0 || h - reach > 0;
}

// Whether the window with outer samples h0 and h2 has no crossing for any middle sample
// within maxChange of both. The parabola p through (-1, h0), (0, h1), (1, h2) has
// p(x) = h1 + b x + a x^2 with b = (h2 - h0) / 2. Where it opens downward, p(x) <= h1 + |b|
// on [-1, 1], and h1 <= min(h0, h2) + maxChange makes that at most the mean of h0 and h2
// plus maxChange; where it opens upward, its largest value there is h0 or h2. Above the
// horizon the same holds with the signs turned. Not a number: never clear.
bool ClearOfHorizon(double h0, double h2, double maxChange) {
    return BeyondReach((h0 + h2) / 2, maxChange);
}

// Whether the window centred on hour centre has no crossing, from the height h known at an
// earlier hour: its middle sample lies within (centre - hour) maxChange of h and its outer
// ones within 2 maxChange of each other, so by the bound above the parabola stays within
// (centre + 1 - hour) maxChange of h.
bool WindowOutOfReach(double h, int hour, int centre, double maxChange) {
    return BeyondReach(h, (centre + 1 - hour) * maxChange);
}

} // namespace

TCrossingHours HorizonCrossingHours(const std::function<double(int)>& height, int lastHour,
                                    bool firstOfEach, double maxChange) {
    return HorizonCrossingHoursClearOf(
        height, [](int, int) { return false; }, lastHour, firstOfEach, maxChange);
}

TCrossingHours HorizonCrossingHoursClearOf(const std::function<double(int)>& height,
                                           const std::function<bool(int, int)>& clear, int lastHour,
                                           bool firstOfEach, double maxChange) {
    TCrossingHours found{0, 0};
    // The last outer sample asked for, and the last middle one: their heights and hours.
    double h0 = height(0), h1 = 0;
    int h0Hour = 0, h1Hour = -1;
    int i = 1;
    for (; i < lastHour; i += 2) {
        if (WindowOutOfReach(h0, h0Hour, i, maxChange) || clear(h0Hour, i + 1))
            continue;
        if (h0Hour != i - 1) {
            h0 = height(i - 1);
            h0Hour = i - 1;
        }
        const double h2 = height(i + 1);
        if (!ClearOfHorizon(h0, h2, maxChange)) {
            h1 = height(i);
            h1Hour = i;
            TakeCrossings(WindowRoots(h0, h1, h2, -1), h0, i, found, firstOfEach);
            if (found.Rise > 0 && found.Set > 0)
                return found;
        }
        h0 = h2;
        h0Hour = i + 1;
    }
    // An odd last hour: the parabola through hours i - 2, i - 1 and i, over its last hour.
    if (i == lastHour) {
        const double before = h1Hour == i - 2 ? h1 : height(i - 2);
        const double middle = h0Hour == i - 1 ? h0 : height(i - 1);
        TakeCrossings(WindowRoots(before, middle, height(i), 0), middle, i - 1, found, firstOfEach);
    }
    return found;
}

double MoonHorizonHeight(TDateTime date, const TObserver& o) {
    const double d = DaysSinceJ2000(date);
    return MoonPositionOf(d, ComputeMoonCoords(d), o, THorizonParts::Altitude).Altitude -
           MoonHorizon;
}

TMoonTimes ComputeMoonTimes(TDateTime date, double lat, double lng) {
    return ComputeMoonTimesFrom(DayStart(date), 24, lat, lng);
}

// The most the Moon's height can move in an hour as seen from o. Its altitude moves by at most
// cos(latitude) times the turn of its hour angle plus the move of its declination. The hour
// angle turns by the sidereal 15.04 degrees an hour less the Moon's own gain in right
// ascension, about half a degree an hour, and its declination moves by under a third of a
// degree an hour; a whole degree an hour is allowed for each. Refraction only slows the
// height's move.
double MoonMaxChangePerHour(const TObserver& o) {
    return (std::fabs(o.CosPhi) * (15.05 + 1) + 1) * DegToRad;
}

namespace {

// Makes shared hold the hours from start, through one past lastHour, when it holds another
// start or none.
void HoldMoonHoursFrom(TMoonHours& shared, TDateTime start, int lastHour) {
    if (shared.Start != start || shared.Known.size() == 0) {
        shared.Start = start;
        shared.Known.assign(std::size_t(lastHour) + 2, false);
        shared.Coords.resize(std::size_t(lastHour) + 2);
    }
}

// The moment of the search's hour from start.
TDateTime MoonSearchMoment(TDateTime start, int hour) {
    return AddMilliseconds(start, hour * 3600000.0);
}

} // namespace

void KeepMoonHour(TMoonHours& shared, TDateTime start, int lastHour, TDateTime moment,
                  const TMoonCoords& coords) {
    HoldMoonHoursFrom(shared, start, lastHour);
    const double hour = std::nearbyint((moment - start) * 24);
    if (!(hour >= 0 && hour < double(shared.Known.size())) ||
        MoonSearchMoment(start, int(hour)) != moment)
        return;
    shared.Coords[std::size_t(hour)] = coords;
    shared.Known[std::size_t(hour)] = true;
}

TMoonTimes ComputeMoonTimesFrom(TDateTime start, int lastHour, double lat, double lng,
                                bool firstOfEach, TMoonHours* shared) {
    return ComputeMoonTimesFrom(start, lastHour, ObserverAt(lat, lng), firstOfEach, shared);
}

namespace {

// The Moon's place at an hour of the search from start: the same for every place, so kept in
// shared where there is one.
TMoonCoords MoonCoordsAtHour(TMoonHours* shared, double d, int hour) {
    if (shared == nullptr || std::size_t(hour) >= shared->Known.size())
        return ComputeMoonCoords(d);
    if (!shared->Known[std::size_t(hour)]) {
        shared->Coords[std::size_t(hour)] = ComputeMoonCoords(d);
        shared->Known[std::size_t(hour)] = true;
    }
    return shared->Coords[std::size_t(hour)];
}

// The most the Moon's hour angle turns in an hour: the sidereal 15.0411 degrees, less the
// Moon's own gain in right ascension, which only grows. The most its declination moves in an
// hour: its whole motion on the sky, 14.7 degrees a day at most (13.18 + 1.44 along its
// orbit, 1.19 across), 0.62 degrees an hour.
constexpr double MoonHourAngleTurnPerHour = 15.0411 * DegToRad;
constexpr double MoonDeclinationMovePerHour = 0.62 * DegToRad;

// The cosine and sine of the hour angle's greatest turn in 0 to 23 hours.
struct TTurn {
    double Cos, Sin;
};
constexpr int TurnHours = 24;
const std::array<TTurn, TurnHours> HourAngleTurns = [] {
    std::array<TTurn, TurnHours> turns{};
    for (int k = 0; k < TurnHours; ++k)
        turns[std::size_t(k)] = {std::cos(k * MoonHourAngleTurnPerHour),
                                 std::sin(k * MoonHourAngleTurnPerHour)};
    return turns;
}();

// What a sample of the Moon's search leaves to tell how long the Moon stays clear of the
// horizon: the sines and cosines of its declination and hour angle, and that hour angle
// brought near [-pi, pi] (within the rounding of a turn's multiple, far below a microradian).
struct TMoonSampleSky {
    int Hour = -1;
    double SinDec, CosDec, SinH, CosH, H;
};

// Bounds on the sines of the geometric altitudes beyond which the Moon's height stays more
// than half of maxChange from the horizon: above, as refraction only lifts it; below, as
// refraction lifts it by at most its lift at the horizon. The angles stand for their sines
// (|sin x| < |x|), and a little more is given up to rounding.
struct TMoonClearance {
    double SinAbove, SinBelow;
};

TMoonClearance MoonClearanceOf(double maxChange) {
    const double margin = maxChange / 2;
    return {margin + MoonHorizon + 1e-9, -margin - RefractionAtHorizon + MoonHorizon - 1e-9};
}

// Whether the Moon stays beyond the clearance, on the side of the sample, for the given hours
// after it. Over those hours its hour angle lies in [H, H + hours × turn] and its declination
// within hours × move of the sample's; sin(altitude) = sin(lat) sin(dec) + cos(lat) cos(dec)
// cos(H) moves by no more than the declination does, and cos(H) over the interval lies
// between its value at the ends, or reaches -1 or 1 where the interval holds pi or 0 (or
// comes within the hour angle's rounding of them). The extremes of cos(H) are those of
// sin(altitude) only where cos(lat) is not negative: a latitude past a pole (the library takes
// any) is never clear.
bool MoonStaysClear(const TObserver& o, const TMoonSampleSky& s, int hours,
                    const TMoonClearance& c) {
    const double sinAlt = o.SinPhi * s.SinDec + o.CosPhi * s.CosDec * s.CosH;
    const bool above = sinAlt > c.SinAbove, below = sinAlt < c.SinBelow;
    if (!(above || below) || hours >= TurnHours || !(o.CosPhi >= 0))
        return false;
    const TTurn& turn = HourAngleTurns[std::size_t(hours)];
    constexpr double slack = 1e-6;
    const double from = s.H, to = from + hours * MoonHourAngleTurnPerHour;
    const double cosTo = s.CosH * turn.Cos - s.SinH * turn.Sin;
    const double drift = hours * MoonDeclinationMovePerHour;
    if (above) {
        const double lowest = to >= std::numbers::pi - slack || from <= -std::numbers::pi + slack
                                  ? -1
                                  : std::min(s.CosH, cosTo);
        return o.SinPhi * s.SinDec + o.CosPhi * s.CosDec * lowest - drift > c.SinAbove;
    }
    const double highest =
        (from <= slack && to >= -slack) || to >= TwoPi - slack ? 1 : std::max(s.CosH, cosTo);
    return o.SinPhi * s.SinDec + o.CosPhi * s.CosDec * highest + drift < c.SinBelow;
}

} // namespace

TMoonTimes ComputeMoonTimesFrom(TDateTime start, int lastHour, const TObserver& o, bool firstOfEach,
                                TMoonHours* shared) {
    if (shared != nullptr)
        HoldMoonHoursFrom(*shared, start, lastHour);
    const double maxChange = MoonMaxChangePerHour(o);
    const TMoonClearance clearance = MoonClearanceOf(maxChange);
    // The last samples' skies, by hour: a window's three hours are apart in it.
    std::array<TMoonSampleSky, 4> skies{};
    const auto height = [&](int hour) {
        const double d = DaysSinceJ2000(MoonSearchMoment(start, hour));
        const TMoonCoords m = MoonCoordsAtHour(shared, d, hour);
        const double H = SiderealAngle(d, o.Lw) - m.RA;
        const THorizon h = HorizonOf(H, o, m.Dec, THorizonParts::Altitude);
        skies[std::size_t(hour) % skies.size()] = {
            hour, h.SinDec, h.CosDec, h.SinH, h.CosH, H - TwoPi * std::nearbyint(H / TwoPi)};
        return h.Altitude + Refraction(h.Altitude) - MoonHorizon;
    };
    const auto clear = [&](int hour, int last) {
        const TMoonSampleSky& s = skies[std::size_t(hour) % skies.size()];
        return s.Hour == hour && MoonStaysClear(o, s, last - hour, clearance);
    };
    const TCrossingHours hours =
        HorizonCrossingHoursClearOf(height, clear, lastHour, firstOfEach, maxChange);
    auto moment = [&](double h) {
        return h > 0 ? AddMilliseconds(start, std::nearbyint(h * 3600000)) : 0.0;
    };
    return {moment(hours.Rise), moment(hours.Set)};
}
