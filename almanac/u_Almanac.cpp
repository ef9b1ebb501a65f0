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

// The Sun's crossing of an altitude at a moment, with the altitude it crosses (no moment
// for 0): the formulas give the moment from the day's declination, so the Sun's place at
// it stands a little off that altitude, and its azimuth is what the rows show.
TMaybeEvent SunCrossingOrNone(TDateTime time, double altitude, const TObserver& place) {
    if (time == 0)
        return std::nullopt;
    return TSkyEvent{time, AzimuthFromNorth(ComputeSunAzimuth(time, place)), altitude};
}

TSunPair SunPairAt(double altitude, const TSolarDay& solarDay, const TObserver& place) {
    const TSunCrossings c = SunCrossingsOf(solarDay, altitude);
    return {altitude, SunCrossingOrNone(c.Morning, altitude, place),
            SunCrossingOrNone(c.Evening, altitude, place), c.State};
}

// A moment of the Moon's search, kept when it lies before the day's end; 0 for none.
TDateTime MoonMomentWithin(TDateTime time, TDateTime end) {
    return time >= end ? 0 : time;
}

// The Moon's event at a moment of its search, at the altitude that counts as its horizon;
// none for 0.
TMaybeEvent MoonEventAt(TDateTime time, const TObserver& place) {
    if (time == 0)
        return std::nullopt;
    return TSkyEvent{time, AzimuthFromNorth(ComputeMoonAzimuth(time, place)), Degrees(MoonHorizon)};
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
constexpr double PhaseBracketDays = 1e-7;     // under 9 ms
// How far either side of a bracket the halving still computes the phase: near its crossing the
// computed phase is rounding as well as motion, and in the far centuries its choice flips back
// and forth over a fraction of a millisecond (under 2e-9 days found, from the last bits of the
// large angles), so a point just outside the bracket may fall either way: a thousand times that.
constexpr double PhaseFlickerDays = 2e-6;

// Whether the phase of an illumination, on the scale from pa, is short of q: the halving's
// choice at a moment.
bool ShortOfQuarter(const TMoonIllumination& at, double pa, double q) {
    return PhaseAfter(pa, at.Phase) < q;
}

// A number that changes sign smoothly where the phase reaches q: at the first and last
// quarters the phase less q; at full and new moon, where the phase leaps over q as the bright
// limb's angle turns through 0 or pi, the sine of that angle.
double QuarterGauge(const TMoonIllumination& at, double pa, double q) {
    return q == 0.5 || q == 1.0 ? std::sin(at.Angle) : PhaseAfter(pa, at.Phase) - q;
}

// A moment of the search and its illumination.
struct TPhaseSample {
    TDateTime Moment;
    TMoonIllumination Illumination;
};

// The moments between which the phase reaches q, narrowed from (a, b] by false position on
// the gauge (Illinois: the value of an end kept twice in a row is halved) to less than
// PhaseBracketDays apart; each moment taken is checked to be short of q on the side of a and
// not on the side of b. The whole of (a, b] when the gauge does not change sign there once,
// a check fails or the narrowing does not end.
std::pair<TDateTime, TDateTime> QuarterBracket(const TPhaseSample& a, const TPhaseSample& b,
                                               double q) {
    const double pa = a.Illumination.Phase;
    TDateTime lo = a.Moment, hi = b.Moment;
    double gLo = QuarterGauge(a.Illumination, pa, q), gHi = QuarterGauge(b.Illumination, pa, q);
    if (!(gLo * gHi < 0))
        return {a.Moment, b.Moment};
    int kept = 0; // -1: lo was taken last, 1: hi was
    for (int i = 0; i < 40 && hi - lo >= PhaseBracketDays; ++i) {
        TDateTime m = hi - gHi * (hi - lo) / (gHi - gLo);
        if (!(m > lo && m < hi))
            m = (lo + hi) / 2;
        const TMoonIllumination at = ComputeMoonIllumination(m);
        const double g = QuarterGauge(at, pa, q);
        const bool onLoSide = (g < 0) == (gLo < 0) && g != 0;
        if (onLoSide != ShortOfQuarter(at, pa, q))
            return {a.Moment, b.Moment};
        if (onLoSide) {
            lo = m, gLo = g;
            gHi = kept == -1 ? gHi / 2 : gHi;
            kept = -1;
        } else {
            hi = m, gHi = g;
            gLo = kept == 1 ? gLo / 2 : gLo;
            kept = 1;
        }
    }
    if (hi - lo >= PhaseBracketDays)
        return {a.Moment, b.Moment};
    return {lo, hi};
}

// The moment in (a, b] at which the phase, short of q at a, first reaches q: the middle of the
// last of the halvings of (a, b] that stop below a second. The phase is short of q before its
// crossing and not after it, so a halving point well before the bracket's start is short of q
// and one well after its end is not; only the points inside it, or within PhaseFlickerDays
// of it, are computed.
TDateTime PhaseCrossing(const TPhaseSample& from, const TPhaseSample& to, double q) {
    const double pa = from.Illumination.Phase;
    const auto [lo, hi] = QuarterBracket(from, to, q);
    TDateTime a = from.Moment, b = to.Moment;
    while (b - a >= PhaseStopDays) {
        const TDateTime m = (a + b) / 2;
        const bool shortOf =
            m < lo - PhaseFlickerDays ||
            (m <= hi + PhaseFlickerDays && ShortOfQuarter(ComputeMoonIllumination(m), pa, q));
        (shortOf ? a : b) = m;
    }
    return (a + b) / 2;
}

// Adds the quarters that the phase passes from a to b.
void AddPhaseMoments(const TPhaseSample& a, const TPhaseSample& b,
                     std::vector<TPhaseMoment>& moments) {
    const double pa = a.Illumination.Phase;
    for (std::size_t i = 0; i < QuarterPhases.size(); ++i) {
        const double q = QuarterPhases[i];
        if (pa < q && q <= PhaseAfter(pa, b.Illumination.Phase))
            moments.push_back({static_cast<int>((i + 1) % 4), PhaseCrossing(a, b, q)});
    }
}

// How far the phase can move in a day, and how far from full or new moon it stands at most
// when it leaps over them. The phase moves with the angle between the Sun and the Moon, which
// grows by at most 15.7 degrees a day (the Moon's 14.7 along its orbit, the Sun's 1.02), so by
// 0.0437 of a turn; it leaps where the Moon passes the Sun's right ascension or the opposite
// one, at most the Moon's 5.13 degrees of latitude and a little more off the line, 0.0156 of
// a turn from full or new moon (0.0382 and 0.0156 found over 21,000 days).
constexpr double PhaseMovePerDay = 0.044;
constexpr double PhaseLeapReach = 0.02;

// Whether the phase at noon lies so far from every quarter that the day's phase cannot pass
// one before its start or after its end.
bool NoQuarterNear(const TAlmanacDaySpan& span, double noonPhase) {
    const double days = std::max(span.Noon - span.Start, span.End - span.Noon);
    const double reach = PhaseMovePerDay * days + PhaseLeapReach;
    for (const double q : QuarterPhases) {
        const double apart = std::fabs(noonPhase - q);
        if (std::min(apart, 1 - apart) <= reach)
            return false;
    }
    return true;
}

// PhaseMomentsWithin with the illumination at noon already known.
std::vector<TPhaseMoment> PhaseMomentsAround(TKeptIlluminations& kept, const TAlmanacDaySpan& span,
                                             const TMoonIllumination& noon) {
    std::vector<TPhaseMoment> moments;
    if (NoQuarterNear(span, noon.Phase))
        return moments;
    const TPhaseSample start{span.Start, IlluminationAt(kept, span.Start)};
    const TPhaseSample end{span.End, IlluminationAt(kept, span.End)};
    AddPhaseMoments(start, {span.Noon, noon}, moments);
    AddPhaseMoments({span.Noon, noon}, end, moments);
    return moments;
}

TDayMoon DayMoonOf(TKeptIlluminations& kept, const TAlmanacDaySpan& span) {
    const TMoonIllumination illum = IlluminationAt(kept, span.Noon);
    return {.Known = true,
            .Span = span,
            .Illumination = illum,
            .PhaseMoments = PhaseMomentsAround(kept, span, illum)};
}

bool SameSpan(const TAlmanacDaySpan& a, const TAlmanacDaySpan& b) {
    return a.Start == b.Start && a.End == b.End && a.Noon == b.Noon;
}

// The equinox or solstice of the day, kept for the next place of the same day.
std::vector<TSeasonMoment> DaySeasonsOf(const TAlmanacDaySpan& span, TDaySeasons& kept) {
    if (!kept.Known || !SameSpan(kept.Span, span))
        kept = {true, span, ClassicSeasonMoments(span.Start, span.End)};
    return kept.Moments;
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
    return PhaseMomentsAround(kept, span, IlluminationAt(kept, span.Noon));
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
            .Seasons = [&day] { return DaySeasonsOf(day.Span, day.Cache.Seasons); },
        },
        extraAltitudes);
}

TAlmanacDay ComputeAlmanacDay(double lat, double lng, const TAlmanacDaySpan& span,
                              const std::vector<double>& extraAltitudes) {
    TAlmanacDayCache cache;
    return ComputeAlmanacDay(lat, lng, span, extraAltitudes, cache);
}
