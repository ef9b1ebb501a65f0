// The astronomy engine: the time scale, the Sun's position and event times, the Moon's
// position, illumination, rise and set.
//
// Pure functions on doubles, without state: any thread may call them. Moments are TDateTime
// values in UTC; latitude and longitude are degrees, north and east positive; every angle
// inside the engine is in radians. Azimuths count from the south toward the west (south 0,
// west +pi/2, north +-pi, east -pi/2). In an event table a moment of 0 means that the event
// does not happen; no NaN ever leaves the engine as a moment.
#pragma once

#include "../platform/DateTime.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

constexpr double J2000 = 2451545.0;
constexpr double DegToRad = 0.017453292519943295769;
constexpr double RadToDeg = 180 / 3.141592653589793238463;
constexpr double EarthObliquity = 0.40909994067971486984; // 23.4397 degrees
constexpr double PerihelionLongitude = 1.796593062783907; // 102.9372 degrees
constexpr double TwoPi = 6.283185307179586477;

struct TEquatorialCoords {
    double Dec; // declination, -pi/2 to pi/2
    double RA;  // right ascension, in (-pi, pi] as atan2 gives it
};

struct TSunPosition {
    double Azimuth;  // from the south toward the west, in (-pi, pi]
    double Altitude; // of the Sun's centre, geometric: no refraction, no parallax
};

// ---- time scale

// The Julian dates a moment of the engine may have: from FirstJulianDate (the noon before
// 0001-01-01) up to EndJulianDate (9999-12-31 12:00), which is excluded.
constexpr double FirstJulianDate = 1721425.0;
constexpr double EndJulianDate = 5373484.0;

// The Julian date of a moment: date + 2415018.5, for every value, negative ones too.
double JulianDateOf(TDateTime date);
// The moment of a Julian date: jd - 2415018.5. Raises EConvertError
// "<jd with two decimals> Julian cannot be represented as a DateTime" unless
// FirstJulianDate <= jd < EndJulianDate (the years 1 to 9999). Never called with NaN.
TDateTime DateTimeOfJulian(double jd);
// Days, with the time of day as fraction, since 2000-01-01 12:00 UTC (d = 0 there).
double DaysSinceJ2000(TDateTime date);

// ---- the Sun's place; d is a day count as DaysSinceJ2000 gives it

// The Sun's mean anomaly in radians, not reduced.
double SunMeanAnomaly(double d);
// The Sun's ecliptic longitude in radians from its mean anomaly M: M plus the equation of
// centre, the perihelion's longitude and pi; not reduced.
double SunEclipticLongitude(double M);
// Ecliptic longitude l and latitude b (radians) to declination and right ascension (radians,
// RA in (-pi, pi]), with the fixed EarthObliquity.
double EclipticDeclination(double l, double b);
double EclipticRightAscension(double l, double b);
// The Sun's declination and right ascension; its ecliptic latitude is taken as exactly 0.
TEquatorialCoords SunEquatorialCoords(double d);
// The local sidereal angle in radians for the west longitude lw (radians, west positive);
// not reduced. The hour angle of a body is this angle less its right ascension.
double SiderealAngle(double d, double lw);
// Hour angle H, latitude phi and declination dec (radians) to the azimuth (from the south
// toward the west, in (-pi, pi]) and the altitude (radians, -pi/2 to pi/2).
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

// The place of latitude lat and longitude lng in degrees; no range test.
TObserver ObserverAt(double lat, double lng);

// The Sun seen from a place at a UTC moment; every finite input gives a finite result.
TSunPosition ComputeSunPosition(TDateTime date, double lat, double lng);
TSunPosition ComputeSunPosition(TDateTime date, const TObserver& o);
// The azimuth of ComputeSunPosition alone, for a third less work.
double ComputeSunAzimuth(TDateTime date, const TObserver& o);

// The Sun at one moment: seen from the place, and its geocentric equatorial place, taken
// from one computation of its orbit.
struct TSunNow {
    TSunPosition Position;
    TEquatorialCoords Coords;
};

TSunNow ComputeSunNow(TDateTime date, const TObserver& o);

// ---- the seasons

// A moment at which the Sun's ecliptic longitude reaches Season x 90 degrees: 0 the March
// equinox, 1 the June solstice, 2 the September equinox, 3 the December solstice.
struct TSeasonMoment {
    int Season;
    TDateTime Time; // UTC
};

// Each moment in [start, end) (UTC, a few days at most) at which the formulas' longitude of
// the Sun, SunEclipticLongitude (the mean anomaly with the equation of centre: no nutation and
// no aberration), reaches a multiple of 90 degrees, in time order, to a tenth of a second.
std::vector<TSeasonMoment> ClassicSeasonMoments(TDateTime start, TDateTime end);

// ---- Sun event times

// One event of the solar day: the altitude of the Sun's centre in degrees, the UTC moment
// (0 when the Sun does not reach that altitude on that day), and morning or evening.
struct TSunTimeEntry {
    double Angle;
    TDateTime Time;
    bool IsRise;
};

// The entries of the table of one solar day. Rising entries and their setting partners of
// the same angle alternate from 2 on; the angles are those of the Sun's centre.
enum TSunTimeIndex : std::size_t {
    SolarNoon = 0,          // the Sun's transit
    SolarMidnight = 1,      // half a day before solar noon
    Sunrise = 2,            // -0.833: the upper limb on the horizon with standard refraction
    Sunset = 3,             //
    EndOfSunrise = 4,       // -0.3: the lower limb on the horizon
    StartOfSunset = 5,      //
    CivilDawn = 6,          // -6
    CivilDusk = 7,          //
    NauticalDawn = 8,       // -12
    NauticalDusk = 9,       //
    AstronomicalDawn = 10,  // -18: the end of the night
    AstronomicalDusk = 11,  //        the start of the night
    EndOfGoldenHour = 12,   // +6, the Sun climbing
    StartOfGoldenHour = 13, // +6, the Sun sinking
    SunTimeCount = 14
};

using TSunTimes = std::array<TSunTimeEntry, SunTimeCount>;

// The table's angles and morning or evening flags, every Time 0.
extern const TSunTimes DefaultSunTimes;

// Overwrites every entry with DefaultSunTimes.
void InitSunTimes(TSunTimes& times);

// The events of the solar day whose mean transit lies nearest to the UTC moment, in UTC:
// noon and midnight always, every other entry 0 when the Sun does not reach its angle that
// day. Closed form, with the Sun's declination at noon for the whole day; each morning event
// and its evening partner lie symmetric about noon. Raises the Julian-date error of
// DateTimeOfJulian at the ends of the calendar.
TSunTimes ComputeSunTimes(TDateTime date, double lat, double lng);

// Where a body stands against an altitude through a day: above it all day, below it all day,
// or crossing it.
enum class TPairState { AlwaysUp, AlwaysDown, Crosses };

// The Sun's crossings of one altitude on a solar day: the morning one (climbing) and the
// evening one (sinking), in UTC, both 0 unless State is Crosses.
struct TSunCrossings {
    TDateTime Morning;
    TDateTime Evening;
    TPairState State;
};

// The same closed form as ComputeSunTimes, on the same solar day, for the Sun's centre at
// angleDeg degrees: for an angle of the table its moments are those of the table's entries
// bit for bit. State from the cosine x of the hour angle at that altitude: x > 1 AlwaysDown,
// x < -1 AlwaysUp, otherwise Crosses (with both moments 0 only for a place or moment that is
// not a number). Raises the Julian-date error as ComputeSunTimes does.
TSunCrossings ComputeSunTimesAt(TDateTime date, double lat, double lng, double angleDeg);

// The solar day whose mean transit lies nearest to a moment, as the closed form takes it,
// for any number of altitudes: the day number, the west longitude (radians), the sines of the
// Sun's mean anomaly and of twice its ecliptic longitude at the transit, the transit's Julian
// date, and the two terms of the altitude formula (sin phi sin dec, cos phi cos dec) with the
// declination at the transit.
struct TSolarDay {
    double N;
    double Lw;
    double SinM;
    double Sin2L;
    double JNoon;
    double SinPhiSinDec;
    double CosPhiCosDec;
};

TSolarDay SolarDayNear(TDateTime date, double lat, double lng);
TSolarDay SolarDayNear(TDateTime date, const TObserver& o); // o as ObserverAt(lat, lng) gives it
// ComputeSunTimesAt on a solar day: ComputeSunTimesAt(date, lat, lng, a) is
// SunCrossingsOf(SolarDayNear(date, lat, lng), a).
TSunCrossings SunCrossingsOf(const TSolarDay& day, double angleDeg);
// The day's transit, the table's SolarNoon entry; 0 when it is not a number.
TDateTime SolarNoonOf(const TSolarDay& day);

// ---- the Moon

// The Moon's geocentric place: declination and right ascension (radians, RA in (-pi, pi]) and
// the distance between the centres of Earth and Moon in kilometres (385001 +- 20905).
struct TMoonCoords {
    double Dec;
    double RA;
    double Dist;
};

// The Moon seen from a place. Azimuth from the south toward the west, in (-pi, pi];
// Altitude in radians with the refraction correction (below the horizon that of altitude 0);
// the azimuth and the parallactic angle (in (-pi, pi]) are geometric. Distance in kilometres.
struct TMoonPosition {
    double Azimuth;
    double Altitude;
    double Distance;
    double ParallacticAngle;
};

// Fraction lit, 0 new to 1 full; Phase 0 new, 0.25 first quarter, 0.5 full, 0.75 last
// quarter, 1 new again (at most 0.5 while waxing); Angle the position angle of the bright
// limb's midpoint in radians, in (-pi, pi], negative while waxing.
struct TMoonIllumination {
    double Fraction;
    double Phase;
    double Angle;
};

// The Moon's place for a day count d as DaysSinceJ2000 gives it.
TMoonCoords ComputeMoonCoords(double d);
// The Moon seen from a place at a UTC moment; no range test of lat and lng (degrees).
TMoonPosition ComputeMoonPosition(TDateTime date, double lat, double lng);
TMoonPosition ComputeMoonPosition(TDateTime date, const TObserver& o);
// ComputeMoonPosition without the parallactic angle (0), the rest the same bit for bit.
TMoonPosition ComputeMoonAzimuthAltitude(TDateTime date, const TObserver& o);
// The azimuth of ComputeMoonPosition alone.
double ComputeMoonAzimuth(TDateTime date, const TObserver& o);
// The Moon's illumination at a UTC moment; the place plays no part.
TMoonIllumination ComputeMoonIllumination(TDateTime date);
// The illumination for given places of the Sun and the Moon (the Sun at a fixed distance).
TMoonIllumination MoonIlluminationOf(const TEquatorialCoords& s, const TMoonCoords& m);

// The Moon at one moment: seen from a place, its illumination, and its geocentric place,
// its orbit computed once for all three.
struct TMoonNow {
    TMoonPosition Position;
    TMoonIllumination Illumination;
    TMoonCoords Coords;
};

TMoonNow ComputeMoonNow(TDateTime date, const TObserver& o);

// Moonrise and moonset within the UTC day of the moment, each the UTC day's start plus a
// whole number of milliseconds, 0 when none was found. Nothing tells a Moon up all day from
// one down all day: both are 0. Every moment of one UTC day gives the same result.
struct TMoonTimes {
    TDateTime Rise;
    TDateTime Set;
};

TMoonTimes ComputeMoonTimes(TDateTime date, double lat, double lng);

// The same search from the moment start through hour lastHour after it (at least 2): each
// event start plus a whole number of milliseconds, 0 when none was found. From a UTC day's
// start through hour 24, without firstOfEach, it is ComputeMoonTimes; with firstOfEach each
// event is the first the search finds of its kind (see HorizonCrossingHours).
// The Moon's geocentric places at the search's hours from one start, kept for further places:
// the part of the search that is the same for every place. Start NaN: none kept yet.
struct TMoonHours {
    TDateTime Start = std::nan("");
    std::vector<bool> Known;
    std::vector<TMoonCoords> Coords;
};

// With shared, the Moon's places at the hours from start are taken from it where it holds
// them for that start (and kept in it), so that places searched from the same start share
// them; the events are the same, bit for bit, as without it.
TMoonTimes ComputeMoonTimesFrom(TDateTime start, int lastHour, double lat, double lng,
                                bool firstOfEach = false, TMoonHours* shared = nullptr);
TMoonTimes ComputeMoonTimesFrom(TDateTime start, int lastHour, const TObserver& o,
                                bool firstOfEach = false, TMoonHours* shared = nullptr);

// Keeps in shared, for searches from start through lastHour, the Moon's place at a moment
// known already, coords being ComputeMoonCoords(DaysSinceJ2000(moment)); kept only when the
// moment is exactly one of the search's hours, so that the search's events stay the same bit
// for bit. Shared is made to hold that start first if it holds another.
void KeepMoonHour(TMoonHours& shared, TDateTime start, int lastHour, TDateTime moment,
                  const TMoonCoords& coords);

// The altitude of the Moon's centre, as TMoonPosition gives it, that counts as its horizon for
// rise and set: 0.133 degrees, in radians.
constexpr double MoonHorizon = 0.002321287905152458;
// The Moon's altitude less MoonHorizon, in radians: the height the search follows, positive
// while the Moon is up.
double MoonHorizonHeight(TDateTime date, const TObserver& o);
// A bound on how far MoonHorizonHeight moves in an hour at the place, in radians: the search
// leaves out windows that it shows cannot hold a crossing.
double MoonMaxChangePerHour(const TObserver& o);

// The horizon crossings found by fitting a parabola through each two-hour window of hourly
// samples: Rise and Set in hours after the start, 0 when none was found. height(i) is the
// altitude above the horizon line at hour i (0 to lastHour, at least 2); it is asked for only
// as far as the search goes, and every hour at most once. The search stops at the window in
// which it holds both; a later window overwrites an event the search holds alone (a grazing
// Moon that sets, then rises and sets again within one window), unless firstOfEach keeps the
// first found of each kind. For an odd lastHour the last hour is searched on the parabola
// through the last three hours.
struct TCrossingHours {
    double Rise;
    double Set;
};

// maxChange, when given, bounds how far the height can move in an hour, and the search
// passes the windows that it shows cannot hold a crossing: those whose outer samples lie on
// one side of the horizon by more than maxChange on average (the parabola stays within
// maxChange of their mean), without their middle sample; and those too far from the last
// height asked for to reach the horizon, without any sample. What a passed window needs
// later (the odd last hour, the next window's first sample) is asked for then, still every
// hour at most once. The result is the one the search with every sample gives, except where
// that search's rounding finds a crossing that is not there: three samples on a straight line
// to some 15 digits, where its root formula loses its digits and may place a root in the
// window; a passed window has none. The Moon's hourly heights never come near that.
TCrossingHours HorizonCrossingHours(const std::function<double(int)>& height, int lastHour = 24,
                                    bool firstOfEach = false, double maxChange = INFINITY);

// HorizonCrossingHours that also passes a window without any sample where clear(hour, last)
// tells that the heights from a sampled hour through the window's last hour stay on that
// sample's side of the horizon by more than half of maxChange: each sample within maxChange of
// the next, the parabola then comes within a quarter of maxChange of the lowest. The same
// events, for fewer samples.
TCrossingHours HorizonCrossingHoursClearOf(const std::function<double(int)>& height,
                                           const std::function<bool(int, int)>& clear, int lastHour,
                                           bool firstOfEach, double maxChange);
