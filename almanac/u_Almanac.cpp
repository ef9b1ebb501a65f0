#include "u_Almanac.h"

#include "u_DayEvents.h"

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

// A moment of the Moon's search, kept when it lies before the day's end; 0 for none.
TDateTime MoonMomentWithin(TDateTime time, TDateTime end) {
    return time >= end ? 0 : time;
}

// The Moon's event at a moment of its search; none for 0.
TMaybeEvent MoonEventAt(TDateTime time, const TObserver& place) {
    if (time == 0)
        return std::nullopt;
    const TMoonPosition p = ComputeMoonAzimuthAltitude(time, place);
    return TSkyEvent{time, AzimuthFromNorth(p.Azimuth), Degrees(p.Altitude)};
}

// Crosses when the day has a moonrise or a moonset, otherwise the Moon's side of its horizon
// at the day's start.
TPairState MoonStateOf(TDateTime rise, TDateTime set, TDateTime start, const TObserver& place) {
    if (rise != 0 || set != 0)
        return TPairState::Crosses;
    return MoonHorizonHeight(start, place) > 0 ? TPairState::AlwaysUp : TPairState::AlwaysDown;
}

// The illumination at a moment, taken from those kept or computed (as ComputeMoonIllumination
// does) and kept.
TMoonIllumination IlluminationAt(TKeptIlluminations& k, TDateTime moment) {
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
void KeepIlluminationsMoonHours(TMoonHours& hours, const TKeptIlluminations& k, TDateTime start,
                                int lastHour) {
    if (hours.Start == start && hours.Known.size() != 0)
        return; // already searched from there, with these handed over then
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
std::vector<TPhaseMoment> PhaseMomentsAround(TKeptIlluminations& kept, const TAlmanacDaySpan& span,
                                             double noonPhase) {
    std::vector<TPhaseMoment> moments;
    const double startPhase = IlluminationAt(kept, span.Start).Phase;
    const double endPhase = IlluminationAt(kept, span.End).Phase;
    AddPhaseMoments(span.Start, startPhase, span.Noon, noonPhase, moments);
    AddPhaseMoments(span.Noon, noonPhase, span.End, endPhase, moments);
    return moments;
}

TDayMoon DayMoonOf(TKeptIlluminations& kept, const TAlmanacDaySpan& span) {
    const TMoonIllumination illum = IlluminationAt(kept, span.Noon);
    return {.Known = true,
            .Span = span,
            .Illumination = illum,
            .PhaseMoments = PhaseMomentsAround(kept, span, illum.Phase)};
}

bool SameSpan(const TAlmanacDaySpan& a, const TAlmanacDaySpan& b) {
    return a.Start == b.Start && a.End == b.End && a.Noon == b.Noon;
}

// The place as the engine takes it, kept for the next day of the same place.
const TObserver& PlaceAt(TKeptPlace& kept, double lat, double lng) {
    const auto latBits = std::bit_cast<std::uint64_t>(lat);
    const auto lngBits = std::bit_cast<std::uint64_t>(lng);
    if (!kept.Known || kept.Lat != latBits || kept.Lng != lngBits)
        kept = {true, latBits, lngBits, ObserverAt(lat, lng)};
    return kept.Place;
}

// A day at a place, as the classic model's functions of the day read it.
struct TClassicDay {
    const TAlmanacDaySpan& Span;
    const TObserver& Place;
    const TSolarDay& Solar;
    TAlmanacDayCache& Cache;
};

// The Moon of the day at the place: the first moonrise and the first moonset of the search,
// even on a grazing day, on the Moon's places that the day before and the places before of
// this day have computed; and its phase, the same for every place of the day.
TDayMoonTimes DayMoonTimes(const TAlmanacDaySpan& span, const TObserver& place,
                           TAlmanacDayCache& cache) {
    const int lastHour = MoonSearchLastHour(span);
    KeepIlluminationsMoonHours(cache.MoonHours, cache.Illuminations, span.Start, lastHour);
    const TMoonTimes moon =
        ComputeMoonTimesFrom(span.Start, lastHour, place, true, &cache.MoonHours);
    const TDateTime rise = MoonMomentWithin(moon.Rise, span.End);
    const TDateTime set = MoonMomentWithin(moon.Set, span.End);
    if (!cache.DayMoon.Known || !SameSpan(cache.DayMoon.Span, span))
        cache.DayMoon = DayMoonOf(cache.Illuminations, span);
    return {.Rise = rise,
            .Set = set,
            .State = MoonStateOf(rise, set, span.Start, place),
            .Illumination = cache.DayMoon.Illumination,
            .PhaseMoments = cache.DayMoon.PhaseMoments};
}

} // namespace

double DayLengthSeconds(const TSunPair& sunrise) {
    if (sunrise.Morning && sunrise.Evening)
        return (sunrise.Evening->Time - sunrise.Morning->Time) * 86400;
    return sunrise.State == TPairState::AlwaysUp ? 86400 : 0;
}

std::vector<TPhaseMoment> PhaseMomentsWithin(const TAlmanacDaySpan& span) {
    TKeptIlluminations kept;
    return PhaseMomentsAround(kept, span, IlluminationAt(kept, span.Noon).Phase);
}

int MoonSearchLastHour(const TAlmanacDaySpan& span) {
    const double ms = std::nearbyint((span.End - span.Start) * MillisecondsPerDay);
    return static_cast<int>(std::ceil(ms / 3600000));
}

TAlmanacDay ComputeAlmanacDay(double lat, double lng, const TAlmanacDaySpan& span,
                              const std::vector<double>& extraAltitudes, TAlmanacDayCache& cache) {
    const TObserver place = PlaceAt(cache.Place, lat, lng);
    const TSolarDay solarDay = SolarDayNear(span.Noon, place);
    // The functions see the day through one reference, which they hold without an allocation.
    const TClassicDay day{span, place, solarDay, cache};
    return BuildAlmanacDay(
        {
            .Model = TModel::Classic,
            .SunPair =
                [&day](double altitude) { return SunPairAt(altitude, day.Solar, day.Place); },
            .Moon = [&day] { return DayMoonTimes(day.Span, day.Place, day.Cache); },
            .Noon = [&day] { return SunEventAt(SolarNoonOf(day.Solar), day.Place); },
            .DayLength = DayLengthSeconds,
            .MoonEvent = [&day](TDateTime time) { return MoonEventAt(time, day.Place); },
        },
        extraAltitudes);
}

TAlmanacDay ComputeAlmanacDay(double lat, double lng, const TAlmanacDaySpan& span,
                              const std::vector<double>& extraAltitudes) {
    TAlmanacDayCache cache;
    return ComputeAlmanacDay(lat, lng, span, extraAltitudes, cache);
}
