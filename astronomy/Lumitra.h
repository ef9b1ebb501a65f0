// The astronomy engine: the time scale, the Sun's position and event times, the Moon's
// position, illumination, rise and set.
//
// Pure functions on doubles. Moments are TDateTime values in UTC; latitude and longitude are
// degrees, north and east positive; every angle inside the engine is in radians. Azimuths
// count from the south toward the west (south 0, west +pi/2, north +-pi, east -pi/2).
#pragma once

#include "../platform/DateTime.h"

#include <array>
#include <functional>

constexpr double J2000 = 2451545.0;
constexpr double DegToRad = 0.017453292519943295769;
constexpr double RadToDeg = 180 / 3.141592653589793238463;
constexpr double EarthObliquity = 0.40909994067971486984; // 23.4397 degrees
constexpr double PerihelionLongitude = 1.796593062783907; // 102.9372 degrees
constexpr double TwoPi = 6.283185307179586477;

struct TEquatorialCoords {
    double Dec; // declination
    double RA;  // right ascension, in (-pi, pi]
};

struct TSunPosition {
    double Azimuth;  // from the south toward the west, in (-pi, pi]
    double Altitude; // of the Sun's centre, geometric
};

// Julian date of a moment: date + 2415018.5, for every value.
double JulianDateOf(TDateTime date);
// The moment of a Julian date; raises EConvertError
// "<jd> Julian cannot be represented as a DateTime" outside 1721425.0 <= jd < 5373484.0.
TDateTime DateTimeOfJulian(double jd);
// Days, with fraction, since 2000-01-01 12:00 UTC.
double DaysSinceJ2000(TDateTime date);

double SunMeanAnomaly(double d);
double SunEclipticLongitude(double M);
double EclipticDeclination(double l, double b);
double EclipticRightAscension(double l, double b);
TEquatorialCoords SunEquatorialCoords(double d);
// The local sidereal angle for the west longitude lw (radians, west positive); not reduced.
double SiderealAngle(double d, double lw);
double HorizonAzimuth(double H, double phi, double dec);
double HorizonAltitude(double H, double phi, double dec);

// A place as the engine uses it: the west longitude and the latitude in radians, with the
// latitude's sine, cosine and tangent, taken once for any number of positions.
struct TObserver {
    double Lw;
    double Phi;
    double SinPhi;
    double CosPhi;
    double TanPhi;
};

TObserver ObserverAt(double lat, double lng);

TSunPosition ComputeSunPosition(TDateTime date, double lat, double lng);
TSunPosition ComputeSunPosition(TDateTime date, const TObserver& o);

// One event of the solar day: the altitude of the Sun's centre in degrees, the UTC moment
// (0 when the Sun does not reach that altitude on that day), and morning or evening.
struct TSunTimeEntry {
    double Angle;
    TDateTime Time;
    bool IsRise;
};

// 0 solar noon, 1 solar midnight before it, then morning and evening pairs: 2/3 sunrise and
// sunset (-0.833), 4/5 lower limb (-0.3), 6/7 civil (-6), 8/9 nautical (-12), 10/11
// astronomical twilight (-18), 12/13 the Sun at 6 degrees.
using TSunTimes = std::array<TSunTimeEntry, 14>;

extern const TSunTimes DefaultSunTimes;

void InitSunTimes(TSunTimes& times);

// The events of the solar day whose mean transit lies nearest to the UTC moment.
TSunTimes ComputeSunTimes(TDateTime date, double lat, double lng);

// The Moon's geocentric place: declination and right ascension (radians, RA in (-pi, pi]) and
// the distance between the centres of Earth and Moon in kilometres.
struct TMoonCoords {
    double Dec;
    double RA;
    double Dist;
};

// The Moon seen from a place. Altitude carries the refraction correction; the azimuth and the
// parallactic angle are geometric. Distance in kilometres.
struct TMoonPosition {
    double Azimuth;
    double Altitude;
    double Distance;
    double ParallacticAngle;
};

// Fraction lit, 0 new to 1 full; Phase 0 new, 0.25 first quarter, 0.5 full, 0.75 last
// quarter; Angle the position angle of the bright limb's midpoint, negative while waxing.
struct TMoonIllumination {
    double Fraction;
    double Phase;
    double Angle;
};

// d: days since J2000, as DaysSinceJ2000 gives them.
TMoonCoords ComputeMoonCoords(double d);
TMoonPosition ComputeMoonPosition(TDateTime date, double lat, double lng);
TMoonPosition ComputeMoonPosition(TDateTime date, const TObserver& o);
TMoonIllumination ComputeMoonIllumination(TDateTime date);
// The illumination for given places of the Sun and the Moon (the Sun at a fixed distance).
TMoonIllumination MoonIlluminationOf(const TEquatorialCoords& s, const TMoonCoords& m);

// The Moon's position from a place and its illumination at one moment, its orbit computed
// once for both.
struct TMoonNow {
    TMoonPosition Position;
    TMoonIllumination Illumination;
};

TMoonNow ComputeMoonNow(TDateTime date, double lat, double lng);

// Moonrise and moonset within the UTC day of the moment; 0 when none was found.
struct TMoonTimes {
    TDateTime Rise;
    TDateTime Set;
};

TMoonTimes ComputeMoonTimes(TDateTime date, double lat, double lng);

// The horizon crossings found by fitting a parabola through each two-hour window of hourly
// samples: Rise and Set in hours after the day start, 0 when none was found. height(i) is the
// altitude above the horizon line at hour i (0 to 24); it is asked for only as far as the
// search goes, and every hour at most once.
struct TCrossingHours {
    double Rise;
    double Set;
};

TCrossingHours HorizonCrossingHours(const std::function<double(int)>& height);
