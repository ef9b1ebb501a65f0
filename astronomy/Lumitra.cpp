#include "Lumitra.h"

#include "../platform/TextConvert.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double JulianOfDateTimeZero = 2415018.5; // 1899-12-30 00:00
constexpr double FirstJulianDate = 1721425.0;      // the day before 0001-01-01 begins at noon
constexpr double EndJulianDate = 5373484.0;        // 9999-12-31 12:00, excluded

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

double EclipticDeclination(double l, double b) {
    return std::asin(std::sin(b) * std::cos(EarthObliquity) +
                     std::cos(b) * std::sin(EarthObliquity) * std::sin(l));
}

double EclipticRightAscension(double l, double b) {
    return std::atan2(std::sin(l) * std::cos(EarthObliquity) -
                          std::tan(b) * std::sin(EarthObliquity),
                      std::cos(l));
}

double SiderealAngle(double d, double lw) {
    return DegToRad * (280.16 + 360.9856235 * d) - lw;
}

double HorizonAzimuth(double H, double phi, double dec) {
    return std::atan2(std::sin(H), std::cos(H) * std::sin(phi) - std::tan(dec) * std::cos(phi));
}

double HorizonAltitude(double H, double phi, double dec) {
    return std::asin(std::sin(phi) * std::sin(dec) + std::cos(phi) * std::cos(dec) * std::cos(H));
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
    return {EclipticDeclination(L, 0), EclipticRightAscension(L, 0)};
}

TSunPosition ComputeSunPosition(TDateTime date, double lat, double lng) {
    const double lw = -lng * DegToRad;
    const double phi = lat * DegToRad;
    const double d = DaysSinceJ2000(date);
    const TEquatorialCoords sc = SunEquatorialCoords(d);
    const double H = SiderealAngle(d, lw) - sc.RA;
    return {HorizonAzimuth(H, phi, sc.Dec), HorizonAltitude(H, phi, sc.Dec)};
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

// The Julian date of the mean crossing of hour angle w on solar day n, corrected by the
// equation of time of that day.
double SolarTransitJulian(double w, double lw, double n, double M, double L) {
    const double a = 0.0009 + (w + lw) / TwoPi + n;
    return (J2000 + a) + 0.0053 * std::sin(M) - 0.0069 * std::sin(2 * L);
}

// The hour angle at which the Sun's centre stands at altitude h0, or NaN when it never does.
double HourAngleOfAltitude(double h0, double phi, double dec) {
    const double x =
        (std::sin(h0) - std::sin(phi) * std::sin(dec)) / (std::cos(phi) * std::cos(dec));
    if (x < -1 || x > 1)
        return NAN;
    return std::acos(x);
}

} // namespace

TSunTimes ComputeSunTimes(TDateTime date, double lat, double lng) {
    TSunTimes times;
    InitSunTimes(times);
    const double lw = -lng * DegToRad;
    const double phi = lat * DegToRad;
    const double d = DaysSinceJ2000(date);
    const double n = std::nearbyint(d - 0.0009 - lw / TwoPi);
    const double ds = 0.0009 + (0 + lw) / TwoPi + n;
    const double M = SunMeanAnomaly(ds);
    const double L = SunEclipticLongitude(M);
    const double dec = EclipticDeclination(L, 0);
    const double Jnoon = SolarTransitJulian(0, lw, n, M, L);
    if (!std::isnan(Jnoon)) {
        times[0].Time = DateTimeOfJulian(Jnoon);
        times[1].Time = DateTimeOfJulian(Jnoon - 0.5);
    }
    for (std::size_t i = 2; i < times.size(); ++i) {
        const double w = HourAngleOfAltitude(times[i].Angle * DegToRad, phi, dec);
        const double Jset = SolarTransitJulian(w, lw, n, M, L);
        if (std::isnan(Jset))
            continue;
        times[i].Time = DateTimeOfJulian(times[i].IsRise ? Jnoon - (Jset - Jnoon) : Jset);
    }
    return times;
}
