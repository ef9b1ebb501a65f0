// The precise engine: the Sun and the Moon from ERFA, seen from a place on the WGS84
// ellipsoid, with the events of the classic engine's tables found on the true motions.
//
// The Sun is the Earth's heliocentric place from eraEpv00, the Moon eraMoon98's geocentric
// place; both are corrected for light time and aberration together (the place relative to the
// Earth one light time earlier, to first order in v/c) and carried from the GCRS to the true
// equator and equinox of date by the IAU 2000B precession-nutation (eraPn00b). The Earth turns
// by the Earth rotation angle less the equation of the origins, without polar motion. Time
// scales as TimeScale.h gives them.
//
// Moments are UTC TDateTime values; angles at the interface are degrees unless a field says
// otherwise. Azimuths count from the north through the east, 0 to 360. Every function is pure:
// records in, records out, no state kept between calls, safe from any number of threads; a
// TPreciseSky is read only, and one sky may serve several threads at once.
//
// Speed: ERFA is evaluated at fixed nodes (the Sun every four days, the frame every two days,
// the Moon every day, on TT) and interpolated between them, within 0.03" of ERFA itself; the
// Sun's nodes of 1800 to 2200 are computed once, when the program is built (BuiltSunNodes.h).
// A sky built once over many days serves every day inside it; the events are searched on it.
#pragma once

#include "ErfaNodes.h"
#include "Lumitra.h"
#include "TimeScale.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

// The Earth rotation angle (radians, 0 to 2 pi) at a UT1 moment, as eraEra00 gives it, bit
// for bit, without the slow remainders of the C library.
double EarthRotationAngle(TDateTime ut1);

// ---- the place

// A place on the WGS84 ellipsoid: latitude (geodetic) and east longitude in degrees, height
// above the ellipsoid in metres; its geocentric position in the Earth-fixed frame (km) and the
// unit vectors of its horizon in that frame, taken once for any number of positions.
struct TPreciseObserver {
    double Lat;
    double Lng;
    double Height;
    TVector Position;
    TVector East;
    TVector North;
    TVector Up;
};

TPreciseObserver PreciseObserverAt(double lat, double lng, double height);

// ---- the geocentric sky

// A half-open stretch of UTC, [Start, End).
struct TUtcSpan {
    TDateTime Start;
    TDateTime End;
};

// The span from the earlier start to the later end of the two.
TUtcSpan SpanCovering(const TUtcSpan& a, const TUtcSpan& b);

// The geocentric Sun and Moon at one moment: apparent places in the true equator and equinox
// of date (km), Greenwich apparent sidereal time and the true obliquity of date (radians).
struct TSkyState {
    TVector Sun;
    TVector Moon;
    double SiderealTime;
    double Obliquity;
};

// ERFA's evaluations over a span (ErfaNodes.h), from which the state at any moment inside is
// interpolated: the Sun on its nodes at TT day counts SunFirst, SunFirst + SunStepDays, ..., by
// the cubic through the places and velocities of the two nodes around a moment; the frame on
// its nodes at FrameFirst, FrameFirst + FrameStepDays, ..., by the cubic through the four
// around it, element by element, between the second node and the last but one; the Moon on its
// nodes at MoonFirst, MoonFirst + MoonStepDays, ..., by the polynomial of degree seven through
// the places and velocities of the four nodes around each interval, one curve for each
// interval from the second node to the last but one. The nodes lie on fixed multiples of their
// step, so two skies give the same state at the same moment. Covered is the asked-for span with
// SkyMarginDays on each side.
constexpr double SkyMarginDays = 1.0 / 24;

// A place over one interval between nodes: for each coordinate, the coefficients of the
// powers 0 to 7 of the fraction of the interval (0 to 1), km.
struct TMotionCurve {
    std::array<std::array<double, 8>, 3> Coefficients;
};

struct TPreciseSky {
    TUtcSpan Covered;
    double SunFirst;
    std::vector<TMotionNode> Sun;
    double FrameFirst;
    std::vector<TFrameNode> Frame;
    double MoonFirst;
    std::vector<TMotionNode> Moon;
    std::vector<TMotionCurve> MoonCurves;
};

// The sky over a span of any length: about 13 microseconds a day of span in the years of the
// built Sun nodes (one eraMoon98 a day, one eraPn00b each two days), 34 elsewhere (one
// eraEpv00 each four days besides), at least some 45 for the nodes around a single day. Every
// function below that takes a sky and a span, or a moment, needs the sky built over at least
// that span, or over PreciseSolarDaySpan for a solar day. A span that is not finite, or ends
// before it starts, raises std::invalid_argument.
TPreciseSky PreciseSkyOver(const TUtcSpan& span);

// ERFA's evaluations kept by the instant of their node, for the skies that one owner (the
// almanac's loop, a batch worker, a chart) builds one after another, in any order. A node is a
// pure function of its instant, so a sky built on kept nodes is the sky built anew, bit for
// bit, whatever was kept before. Each kind keeps at most its bound of nodes, some 360 years of
// each; one that would pass it is emptied first.
struct TSkyNodes {
    std::unordered_map<std::int64_t, TMotionNode> Sun;
    std::unordered_map<std::int64_t, TFrameNode> Frame;
    std::unordered_map<std::int64_t, TMotionNode> Moon;
    std::size_t MaxSunNodes = std::size_t(1) << 15;   // 4-day nodes
    std::size_t MaxFrameNodes = std::size_t(1) << 16; // 2-day nodes
    std::size_t MaxMoonNodes = std::size_t(1) << 17;  // 1-day nodes
};

// The sky over the span, its nodes taken from those kept where they are and kept where they
// are new: the sky PreciseSkyOver(span) gives, bit for bit.
TPreciseSky PreciseSkyOver(const TUtcSpan& span, TSkyNodes& nodes);

// Kept nodes that several threads share (the workers of one batch), so that each node is
// computed about once for them all and their memory is that of one store: in shards of runs
// of nodes, each under its own lock, held only to look nodes up and to keep new ones (which
// are computed outside it); each shard keeps its part of TSkyNodes' bounds.
struct TSkyNodeShard {
    std::mutex Lock;
    TSkyNodes Nodes;
};
constexpr std::size_t SkyNodeShards = 64;
constexpr std::int64_t SkyNodeRun = 16; // nodes of a run, in one shard

struct TSharedSkyNodes {
    std::array<TSkyNodeShard, SkyNodeShards> Shards;
};

// The sky over the span on the shared nodes: again the sky PreciseSkyOver(span) gives, bit for
// bit, whichever thread computed a node. Safe from any number of threads at once.
TPreciseSky PreciseSkyOver(const TUtcSpan& span, TSharedSkyNodes& nodes);

// Whether the sky serves a span as one built over it does: whether it was built over a span
// that holds it, so that its Covered span reaches SkyMarginDays past both ends. The functions
// below look up to that margin beyond the spans they are given; a sky that covers the span
// gives them the same states there as any other, so the same results, bit for bit.
bool SkyCovers(const TPreciseSky& sky, const TUtcSpan& span);

// The state at a moment: from ERFA directly, or interpolated on a sky; the latter raises
// std::out_of_range for a moment outside the sky's Covered span.
TSkyState SkyStateAt(TDateTime utc);
TSkyState SkyStateOf(const TPreciseSky& sky, TDateTime utc);

// ---- positions

// The Sun seen from a place: its centre's topocentric azimuth and altitude (geometric: no
// refraction), its geocentric right ascension (0 to 360) and declination of date, and its
// distance from the Earth's centre in km.
struct TPreciseSunPosition {
    double Azimuth;
    double Altitude;
    double RightAscension;
    double Declination;
    double Distance;
};

// The Moon seen from a place: its centre's topocentric azimuth and altitude, the altitude with
// the classic engine's refraction (below the horizon that of altitude 0) and without it; its
// geocentric right ascension (0 to 360), declination of date and distance in km; the
// parallactic angle at the place (in (-180, 180], positive west of the meridian), and the
// topocentric semi-diameter.
struct TPreciseMoonPosition {
    double Azimuth;
    double Altitude;
    double GeometricAltitude;
    double RightAscension;
    double Declination;
    double Distance;
    double ParallacticAngle;
    double SemiDiameter;
};

TPreciseSunPosition PreciseSunPosition(const TSkyState& state, const TPreciseObserver& place);
TPreciseSunPosition PreciseSunPosition(TDateTime utc, double lat, double lng, double height);
TPreciseMoonPosition PreciseMoonPosition(const TSkyState& state, const TPreciseObserver& place);
TPreciseMoonPosition PreciseMoonPosition(TDateTime utc, double lat, double lng, double height);

// The azimuth and the altitude alone of the Sun, or of the Moon (refracted), at a moment of a
// sky: what PreciseSunPosition and PreciseMoonPosition give on SkyStateOf(sky, utc), bit for
// bit, for part of the work.
struct THorizonPlace {
    double Azimuth;
    double Altitude;
};

THorizonPlace PreciseSunHorizonPlace(const TPreciseSky& sky, const TPreciseObserver& place,
                                     TDateTime utc);
THorizonPlace PreciseMoonHorizonPlace(const TPreciseSky& sky, const TPreciseObserver& place,
                                      TDateTime utc);

// The Moon's illumination seen from the Earth's centre, with the classic record's meanings:
// Fraction lit from the Sun-Moon elongation; Phase the apparent ecliptic longitude of the Moon
// less the Sun's, over 360 degrees (0 new, 0.25 first quarter, 0.5 full, 0.75 last quarter);
// Angle the position angle of the bright limb's midpoint in radians, in (-pi, pi], negative
// while waxing.
TMoonIllumination PreciseMoonIllumination(const TSkyState& state);
TMoonIllumination PreciseMoonIllumination(TDateTime utc);

// ---- the Sun's events

// The altitude of the Sun's centre at sunrise and sunset: the upper limb (16' above the centre)
// on the horizon with 34' of refraction.
constexpr double PreciseSunriseAltitude = -50.0 / 60;

// The classic table's angles and flags with sunrise and sunset at PreciseSunriseAltitude.
extern const TSunTimes PreciseDefaultSunTimes;

// The solar day of the classic engine's table (ComputeSunTimes): the one whose transit lies
// nearest to the moment. Noon is the Sun's transit across the place's meridian (topocentric
// hour angle 0) and the midnights the lower transits (hour angle 180) before and after it, with
// the Sun's altitude (degrees) at each.
struct TPreciseSolarDay {
    TDateTime Noon;
    TDateTime MidnightBefore;
    TDateTime MidnightAfter;
    double NoonAltitude;
    double MidnightBeforeAltitude;
    double MidnightAfterAltitude;
    double NoonDeclination; // the Sun's declination seen from the place, degrees
    double MidnightBeforeDeclination;
    double MidnightAfterDeclination;
};

// How far the solar day's events lie from the classic formulas' solar noon, days, at most: the
// true transit lies within minutes of the classic one, each midnight within minutes of half a
// day from it.
constexpr double PreciseSolarDayReach = 0.55;

// The span a sky must cover for the solar day nearest the moment: PreciseSolarDayReach on
// each side of the classic solar noon. It and the functions that
// take a moment for the solar day raise the Julian-date error of DateTimeOfJulian at the ends
// of the calendar, as ComputeSunTimes does.
TUtcSpan PreciseSolarDaySpan(TDateTime moment, double lat, double lng);
TPreciseSolarDay PreciseSolarDayOf(const TPreciseSky& sky, const TPreciseObserver& place,
                                   TDateTime moment);

// The Sun's centre crossing angleDeg on the solar day: climbing between the midnight before and
// noon, sinking between noon and the midnight after, each to a hundredth of a second (within
// 0.005 s of the crossing). AlwaysDown
// when noon stays below the angle, AlwaysUp when both midnights stay above it, otherwise
// Crosses with 0 for a crossing that the day does not have.
TSunCrossings PreciseSunCrossings(const TPreciseSky& sky, const TPreciseObserver& place,
                                  const TPreciseSolarDay& day, double angleDeg);
TSunCrossings PreciseSunCrossingsAt(TDateTime moment, double lat, double lng, double height,
                                    double angleDeg);

// The table of ComputeSunTimes on the true motion: entry 0 the transit, 1 the midnight before
// it, the others as PreciseSunCrossings gives them at PreciseDefaultSunTimes' angles.
TSunTimes PreciseSunTimes(const TPreciseSky& sky, const TPreciseObserver& place,
                          const TPreciseSolarDay& day);
TSunTimes PreciseSunTimes(TDateTime moment, double lat, double lng, double height);

// ---- the Moon's events

// The altitude of the Moon's upper limb at moonrise and moonset: on the horizon with 34' of
// refraction, the refraction itself left out.
constexpr double MoonHorizonAltitude = -34.0 / 60;

// How far the Moon's upper limb stands above MoonHorizonAltitude (degrees): its centre's
// geometric topocentric altitude plus its topocentric semi-diameter less that altitude.
double MoonRiseHeight(const TSkyState& state, const TPreciseObserver& place);

// The first moonrise and the first moonset inside a span, 0 when none; State Crosses when
// either happens, else AlwaysUp or AlwaysDown by the Moon's side of its horizon at the start.
struct TPreciseMoonTimes {
    TDateTime Rise;
    TDateTime Set;
    TPairState State;
};

// The height is sampled from MoonSampleDays before the span to MoonSampleDays after it, every
// MoonSampleDays near the horizon and farther apart where the Moon stands too far from it to
// reach it sooner, and at each turning point between samples within a degree of the horizon,
// found to a second; each change of sign between neighbours is a crossing, found to a tenth of
// a second.
constexpr double MoonSampleDays = 20.0 / 1440;

// How fast the Moon's rise height can change at a place, degrees a day, at most: the bound
// the classic engine's search takes (MoonMaxChangePerHour), cos(lat) times the hour angle's
// turn plus the declination's move, each with a degree an hour to spare, which holds for the
// topocentric upper limb as well (parallax and the limb move by well under a degree an hour).
// A step longer than MoonSampleDays is taken only where the height stays apart from 0 for all
// of it at this rate.
double MoonHeightMostRate(double lat);

TPreciseMoonTimes PreciseMoonTimes(const TPreciseSky& sky, const TPreciseObserver& place,
                                   const TUtcSpan& span);
TPreciseMoonTimes PreciseMoonTimes(const TUtcSpan& span, double lat, double lng, double height);

// ---- the Moon's quarters

// A moment at which the Moon's apparent ecliptic longitude less the Sun's reaches
// Quarter x 90 degrees: 0 new moon, 1 first quarter, 2 full moon, 3 last quarter.
struct TQuarterMoment {
    int Quarter;
    TDateTime Time;
};

// Every such moment inside a span, in time order, each to a tenth of a second. Spans that meet
// share their common end, so a moment belongs to exactly one of them.
std::vector<TQuarterMoment> PreciseQuarterMoments(const TPreciseSky& sky, const TUtcSpan& span);
std::vector<TQuarterMoment> PreciseQuarterMoments(const TUtcSpan& span);

// ---- the seasons

// Each moment inside a span at which the Sun's apparent ecliptic longitude (of date: the true
// equinox and ecliptic, with aberration) reaches a multiple of 90 degrees, in time order, to a
// tenth of a second (TSeasonMoment, Lumitra.h). Spans that meet share their common end.
std::vector<TSeasonMoment> PreciseSeasonMoments(const TPreciseSky& sky, const TUtcSpan& span);
std::vector<TSeasonMoment> PreciseSeasonMoments(const TUtcSpan& span);
