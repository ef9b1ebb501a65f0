#include "u_Almanac.h"

#include "../reports/u_Moon.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

namespace {

TSkyEvent SunEventAt(TDateTime time, const TObserver& place) {
    const TSunPosition p = ComputeSunPosition(time, place);
    return {time, AzimuthFromNorth(p.Azimuth), Degrees(p.Altitude)};
}

TMaybeEvent SunEventOrNone(TDateTime time, const TObserver& place) {
    if (time == 0)
        return std::nullopt;
    return SunEventAt(time, place);
}

TSunPair SunPairAt(double altitude, const TSolarDay& solarDay, const TObserver& place) {
    const TSunCrossings c = SunCrossingsOf(solarDay, altitude);
    return {altitude, SunEventOrNone(c.Morning, place), SunEventOrNone(c.Evening, place), c.State};
}

// A Moon event of the search, kept when it lies before the day's end.
TMaybeEvent MoonEventWithin(TDateTime time, TDateTime end, const TObserver& place) {
    if (time == 0 || time >= end)
        return std::nullopt;
    const TMoonPosition p = ComputeMoonAzimuthAltitude(time, place);
    return TSkyEvent{time, AzimuthFromNorth(p.Azimuth), Degrees(p.Altitude)};
}

// Crosses when the day has a moonrise or a moonset, otherwise the Moon's side of its horizon
// at the day's start.
TPairState MoonStateOf(const TMaybeEvent& rise, const TMaybeEvent& set, TDateTime start,
                       const TObserver& place) {
    if (rise || set)
        return TPairState::Crosses;
    return MoonHorizonHeight(start, place) > 0 ? TPairState::AlwaysUp : TPairState::AlwaysDown;
}

// The Moon's illumination at the last few moments asked on this thread, with its geocentric
// place: a day's end is the next day's start, and its noon a day on is often the next day's
// noon; both are also hours of the next day's moonrise search.
struct TKeptIllumination {
    TDateTime Moment;
    TMoonIllumination Illumination;
    TMoonCoords Coords;
};

struct TIlluminationsKept {
    std::array<TKeptIllumination, 4> Kept{};
    std::size_t Next = 0;
    std::size_t Count = 0;
};

thread_local TIlluminationsKept illuminations;

// The illumination at a moment, taken from those kept or computed (as ComputeMoonIllumination
// does) and kept.
TMoonIllumination IlluminationAt(TDateTime moment) {
    TIlluminationsKept& k = illuminations;
    for (std::size_t i = 0; i < k.Count; ++i)
        if (k.Kept[i].Moment == moment)
            return k.Kept[i].Illumination;
    const double d = DaysSinceJ2000(moment);
    const TMoonCoords coords = ComputeMoonCoords(d);
    const TMoonIllumination illumination = MoonIlluminationOf(SunEquatorialCoords(d), coords);
    k.Kept[k.Next] = {moment, illumination, coords};
    k.Next = (k.Next + 1) % k.Kept.size();
    k.Count = std::min(k.Count + 1, k.Kept.size());
    return illumination;
}

// Hands the Moon's places kept with the illuminations to a moonrise search from start.
void KeepIlluminationsMoonHours(TMoonHours& hours, TDateTime start, int lastHour) {
    if (hours.Start == start && hours.Known.size() != 0)
        return; // already searched from there, with these handed over then
    const TIlluminationsKept& k = illuminations;
    for (std::size_t i = 0; i < k.Count; ++i)
        KeepMoonHour(hours, start, lastHour, k.Kept[i].Moment, k.Kept[i].Coords);
}

// The phase on a scale that does not wrap at new moon: a phase below the previous one by more
// than a half has passed 1.
double PhaseAfter(double previous, double phase) {
    return phase < previous - 0.5 ? phase + 1 : phase;
}

// The quarters as the phase passes them, on the unwrapped scale from a phase in [0, 1].
constexpr std::array<double, 4> QuarterPhases = {0.25, 0.5, 0.75, 1.0};
constexpr double PhaseStopDays = 1.0 / 86400; // the halving stops below a second

// The moment in (a, b] at which the phase, pa at a, first reaches q on the scale from pa.
TDateTime PhaseCrossing(TDateTime a, double pa, TDateTime b, double q) {
    while (b - a >= PhaseStopDays) {
        const TDateTime m = (a + b) / 2;
        if (PhaseAfter(pa, ComputeMoonIllumination(m).Phase) < q)
            a = m;
        else
            b = m;
    }
    return (a + b) / 2;
}

// Adds the quarters that the phase passes from pa at a to pb at b.
void AddPhaseMoments(TDateTime a, double pa, TDateTime b, double pb,
                     std::vector<TPhaseMoment>& moments) {
    for (std::size_t i = 0; i < QuarterPhases.size(); ++i) {
        const double q = QuarterPhases[i];
        if (pa < q && q <= PhaseAfter(pa, pb))
            moments.push_back({static_cast<int>((i + 1) % 4), PhaseCrossing(a, pa, b, q)});
    }
}

// PhaseMomentsWithin with the phase at noon already known.
std::vector<TPhaseMoment> PhaseMomentsAround(const TAlmanacDaySpan& span, double noonPhase) {
    std::vector<TPhaseMoment> moments;
    const double startPhase = IlluminationAt(span.Start).Phase;
    const double endPhase = IlluminationAt(span.End).Phase;
    AddPhaseMoments(span.Start, startPhase, span.Noon, noonPhase, moments);
    AddPhaseMoments(span.Noon, noonPhase, span.End, endPhase, moments);
    return moments;
}

// The Moon of one day as every place sees it: the illumination at noon, the phase's name (a
// day ahead, as the Moon report's), the quarters.
struct TDayMoon {
    bool Known = false;
    TAlmanacDaySpan Span{};
    TMoonIllumination Illumination{};
    int PhaseIndex = 0;
    std::vector<TPhaseMoment> PhaseMoments;
};

TDayMoon DayMoonOf(const TAlmanacDaySpan& span) {
    const TMoonIllumination illum = IlluminationAt(span.Noon);
    return {.Known = true,
            .Span = span,
            .Illumination = illum,
            .PhaseIndex = MoonPhaseIndex(illum.Phase,
                                         IlluminationAt(AddDays(span.Noon, 1)).Phase),
            .PhaseMoments = PhaseMomentsAround(span, illum.Phase)};
}

// The place as the engine takes it, kept for the next day of the same place on this thread:
// its latitude's sine, cosine and tangent are the same every day.
const TObserver& PlaceAt(double lat, double lng) {
    struct TKeptPlace {
        std::uint64_t Lat, Lng; // the bits, so that -0 and 0 are told apart
        TObserver Place;
    };
    thread_local TKeptPlace kept = {std::bit_cast<std::uint64_t>(0.0),
                                    std::bit_cast<std::uint64_t>(0.0), ObserverAt(0, 0)};
    const auto latBits = std::bit_cast<std::uint64_t>(lat);
    const auto lngBits = std::bit_cast<std::uint64_t>(lng);
    if (kept.Lat != latBits || kept.Lng != lngBits)
        kept = {latBits, lngBits, ObserverAt(lat, lng)};
    return kept.Place;
}

} // namespace

double DayLengthSeconds(const TSunPair& sunrise) {
    if (sunrise.Morning && sunrise.Evening)
        return (sunrise.Evening->Time - sunrise.Morning->Time) * 86400;
    return sunrise.State == TPairState::AlwaysUp ? 86400 : 0;
}

std::vector<TPhaseMoment> PhaseMomentsWithin(const TAlmanacDaySpan& span) {
    return PhaseMomentsAround(span, IlluminationAt(span.Noon).Phase);
}

int MoonSearchLastHour(const TAlmanacDaySpan& span) {
    const double ms = std::nearbyint((span.End - span.Start) * MillisecondsPerDay);
    return static_cast<int>(std::ceil(ms / 3600000));
}

TAlmanacDay ComputeAlmanacDay(double lat, double lng, const TAlmanacDaySpan& span,
                              const std::vector<double>& extraAltitudes) {
    const TObserver place = PlaceAt(lat, lng);
    const TSolarDay solarDay = SolarDayNear(span.Noon, place);
    auto pair = [&](double altitude) { return SunPairAt(altitude, solarDay, place); };
    const TSunPair sunrise = pair(DefaultSunTimes[Sunrise].Angle);
    std::vector<TSunPair> extra;
    for (double altitude : extraAltitudes)
        extra.push_back(pair(altitude));

    // What is the same for every place of one day, kept for the next place of that day on
    // this thread: the Moon's places at the search's hours, its phase and quarters.
    thread_local TMoonHours moonHours;
    thread_local TDayMoon dayMoon;
    // The first moonrise and the first moonset of the search, even on a grazing day.
    const int lastHour = MoonSearchLastHour(span);
    KeepIlluminationsMoonHours(moonHours, span.Start, lastHour);
    const TMoonTimes moon = ComputeMoonTimesFrom(span.Start, lastHour, place, true, &moonHours);
    const TMaybeEvent moonrise = MoonEventWithin(moon.Rise, span.End, place);
    const TMaybeEvent moonset = MoonEventWithin(moon.Set, span.End, place);
    if (!dayMoon.Known || dayMoon.Span.Start != span.Start || dayMoon.Span.End != span.End ||
        dayMoon.Span.Noon != span.Noon)
        dayMoon = DayMoonOf(span);
    const TMoonIllumination& illum = dayMoon.Illumination;
    const int index = dayMoon.PhaseIndex;

    return {
        .Astronomical = pair(DefaultSunTimes[AstronomicalDawn].Angle),
        .Nautical = pair(DefaultSunTimes[NauticalDawn].Angle),
        .Civil = pair(DefaultSunTimes[CivilDawn].Angle),
        .Sunrise = sunrise,
        .GoldenHour = pair(DefaultSunTimes[EndOfGoldenHour].Angle),
        .BlueHour = pair(BlueHourAltitude),
        .Extra = std::move(extra),
        .Noon = SunEventAt(SolarNoonOf(solarDay), place),
        .DayLengthSeconds = DayLengthSeconds(sunrise),
        .Moonrise = moonrise,
        .Moonset = moonset,
        .MoonState = MoonStateOf(moonrise, moonset, span.Start, place),
        .Fraction = illum.Fraction,
        .Phase = illum.Phase,
        .PhaseIndex = index,
        .PhaseName = MoonPhaseNames[index],
        .PhaseMoments = dayMoon.PhaseMoments,
    };
}
