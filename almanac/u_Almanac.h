// One row of the almanac: the Sun's and the Moon's events of one local calendar day at one
// place, with the Moon's phase, by the classic formulas. The zone plays no part here: the
// caller gives the day as the UTC moments where it begins, where it ends and where its clock
// reads noon. What one day shares with the next, and one place with the next of the same day,
// is kept in a cache that the caller owns and passes in; the rows are the same with a cache
// that is new and one that was used before, bit for bit.
#pragma once

#include "../astronomy/Lumitra.h"
#include "../platform/DateTime.h"
#include "../reports/u_Sky.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// One local calendar day as UTC moments.
struct TAlmanacDaySpan {
    TDateTime Start; // the day's first local moment
    TDateTime End;   // the next day's first local moment: 23, 23.5, 24, 24.5 or 25 hours later
    TDateTime Noon;  // local 12:00 that day
};

// The altitude of the Sun's centre, in degrees, that bounds the blue hour.
constexpr double BlueHourAltitude = -4;

// The Sun's two crossings of one altitude on the row's solar day. Each event carries the Sun's
// azimuth (degrees from the north, 0 to 360) at that moment and an altitude (degrees): in the
// classic model the one crossed, in the precise one the Sun's at that moment; both are none
// unless State is Crosses.
struct TSunPair {
    double AltitudeDeg;  // of the Sun's centre
    TMaybeEvent Morning; // the Sun climbing through it
    TMaybeEvent Evening; // the Sun sinking through it
    TPairState State;    // always above that altitude, always below it, or crossing it
};

// A principal phase reached within the day.
struct TPhaseMoment {
    int Quarter;    // 0 new moon, 1 first quarter, 2 full moon, 3 last quarter
    TDateTime Time; // UTC, within a second of where the phase passes Quarter / 4
};

// The row. The Sun's events are those of the solar day whose transit lies nearest to the
// day's noon, as ComputeSunTimes gives them for span.Noon; where the zone lies far from the
// place's meridian or the night is short, an event may fall outside the day's span.
struct TAlmanacDay {
    TSunPair Astronomical; // -18: astronomical dawn and dusk
    TSunPair Nautical;     // -12: nautical dawn and dusk
    TSunPair Civil;        // -6: civil dawn and dusk
    TSunPair Sunrise;      // -0.833: sunrise (Morning) and sunset (Evening)
    TSunPair GoldenHour;   // +6: the end of the morning golden hour, the start of the evening one
    TSunPair BlueHour;     // -4: the end of the morning blue hour (which begins at civil dawn)
                           // and the start of the evening one (which ends at civil dusk)
    std::vector<TSunPair> Extra; // one for each extra altitude asked for, in the order given
    TSkyEvent Noon;              // solar noon, with the Sun's altitude then
    // Sunset less sunrise in seconds; 86400 when the Sun stays up all day, 0 when it stays down.
    double DayLengthSeconds;

    // The first moonrise and moonset inside [Start, End) as the engine's hourly search finds
    // them, with the Moon's azimuth at each and an altitude (degrees): in the classic model
    // its horizon, MoonHorizon, in the precise one the Moon's then; none when the search finds
    // none inside the day.
    TMaybeEvent Moonrise;
    TMaybeEvent Moonset;
    // Crosses when either event was found; otherwise the Moon's side of its horizon at Start.
    TPairState MoonState;

    // The Moon's illumination at span.Noon, and the day's phase name: the quarter whose moment
    // falls inside [Start, End), else the interval between quarters the day lies in
    // (DayPhaseIndex).
    double Fraction;       // 0 new to 1 full
    double Phase;          // 0 new, 0.25 first quarter, 0.5 full, 0.75 last quarter
    int PhaseIndex;        // into MoonPhaseNames
    const char* PhaseName; // MoonPhaseNames[PhaseIndex]
    // Every moment inside [Start, End) at which the phase passes a quarter, in time order.
    std::vector<TPhaseMoment> PhaseMoments;

    // The equinox or solstice inside [Start, End), if any, by the model's own Sun.
    std::vector<TSeasonMoment> SeasonMoments;
};

// ---- the cache

// The Moon's illumination at a few moments asked before, with its geocentric place: a day's
// end is the next day's start, and the first hour of the next day's moonrise search.
struct TKeptIllumination {
    TDateTime Moment;
    TMoonIllumination Illumination;
    TMoonCoords Coords;
};

struct TKeptIlluminations {
    std::array<TKeptIllumination, 4> Kept{};
    std::size_t Next = 0;
    std::size_t Count = 0;
};

// The Moon of one day as every place sees it: the illumination at noon and the quarters.
struct TDayMoon {
    bool Known = false;
    TAlmanacDaySpan Span{};
    TMoonIllumination Illumination{};
    std::vector<TPhaseMoment> PhaseMoments;
};

// The equinox or solstice of one day, the same for every place.
struct TDaySeasons {
    bool Known = false;
    TAlmanacDaySpan Span{};
    std::vector<TSeasonMoment> Moments;
};

// The place as the engine takes it: its latitude's sine, cosine and tangent are the same every
// day. Lat and Lng are the bits of the degrees, so that -0 and 0 are told apart.
struct TKeptPlace {
    bool Known = false;
    std::uint64_t Lat = 0, Lng = 0;
    TObserver Place{};
};

// What the classic day keeps for the next day of the same place and the next place of the same
// day. Owned by one caller (one thread) at a time.
struct TAlmanacDayCache {
    TKeptPlace Place;
    TMoonHours MoonHours; // the Moon's places at the hours of the last moonrise search
    TDayMoon DayMoon;
    TKeptIlluminations Illuminations;
    TDaySeasons Seasons;
};

// Sunset less sunrise in seconds; 86400 when the Sun stays up all day, 0 when it stays down.
double DayLengthSeconds(const TSunPair& sunrise);

// The row of one local day at latitude lat and longitude lng in degrees, with a pair of Sun
// events for each altitude (degrees) in extraAltitudes, using and refilling the cache. Raises
// the Julian-date error of the engine at the ends of the calendar.
TAlmanacDay ComputeAlmanacDay(double lat, double lng, const TAlmanacDaySpan& span,
                              const std::vector<double>& extraAltitudes, TAlmanacDayCache& cache);
// The same row on a cache of its own.
TAlmanacDay ComputeAlmanacDay(double lat, double lng, const TAlmanacDaySpan& span,
                              const std::vector<double>& extraAltitudes);

// The moments inside [Start, End) at which the Moon's phase passes 0, 0.25, 0.5 or 0.75:
// the phase sampled at Start, Noon and End (Noon inside the span) and each crossing between
// two samples found by halving to under a second. Days that follow one another share the
// sample at their common end, so a crossing belongs to exactly one of them.
std::vector<TPhaseMoment> PhaseMomentsWithin(const TAlmanacDaySpan& span);

// The last hour of the Moon's search over a span: the first whole hour at or past its end,
// counted from its start (the span's length taken to the millisecond).
int MoonSearchLastHour(const TAlmanacDaySpan& span);
