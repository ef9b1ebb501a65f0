#include "u_PreciseAlmanac.h"

#include "../reports/u_Precise.h"
#include "u_DayEvents.h"

namespace {

// Sunset less sunrise; where the Sun crosses the horizon only once in its solar day, the time
// it is up from that crossing to the day's end, or from the day's start to it.
double PreciseDayLengthSeconds(const TSunPair& sunrise, const TPreciseSolarDay& day) {
    if (sunrise.State == TPairState::Crosses && sunrise.Morning && !sunrise.Evening)
        return (day.MidnightAfter - sunrise.Morning->Time) * 86400;
    if (sunrise.State == TPairState::Crosses && !sunrise.Morning && sunrise.Evening)
        return (sunrise.Evening->Time - day.MidnightBefore) * 86400;
    return DayLengthSeconds(sunrise);
}

TSunPair SunPairOf(const TPreciseSky& sky, const TPreciseObserver& place,
                   const TPreciseSolarDay& day, double altitude) {
    const TSunCrossings c = PreciseSunCrossings(sky, place, day, altitude);
    return {altitude, PreciseSunEventOrNone(sky, place, c.Morning),
            PreciseSunEventOrNone(sky, place, c.Evening), c.State};
}

// A day at a place, as the precise model's functions of the day read it.
struct TPreciseDay {
    const TPreciseSky& Sky;
    const TPreciseObserver& Place;
    const TAlmanacDaySpan& Span;
    const TPreciseSolarDay& Solar;
};

// The Moon of the day: its first rise and set within the day, its phase at noon and the
// quarters within the day.
TDayMoonTimes DayMoonTimes(const TPreciseSky& sky, const TPreciseObserver& place,
                           const TAlmanacDaySpan& span) {
    const TPreciseMoonTimes moon = PreciseMoonTimes(sky, place, {span.Start, span.End});
    const TMoonIllumination illum = PreciseMoonIllumination(SkyStateOf(sky, span.Noon));
    std::vector<TPhaseMoment> quarters;
    for (const TQuarterMoment& q : PreciseQuarterMoments(sky, {span.Start, span.End}))
        quarters.push_back({q.Quarter, InCalendar(q.Time)});
    return {.Rise = moon.Rise,
            .Set = moon.Set,
            .State = moon.State,
            .Illumination = illum,
            .PhaseMoments = std::move(quarters)};
}

} // namespace

TUtcSpan PreciseAlmanacSkySpan(const TAlmanacDaySpan& first, const TAlmanacDaySpan& last,
                               double lat, double lng) {
    const TUtcSpan days{first.Start, last.End};
    const TUtcSpan sun = SpanCovering(PreciseSolarDaySpan(first.Noon, lat, lng),
                                      PreciseSolarDaySpan(last.Noon, lat, lng));
    return SpanCovering(days, sun);
}

TAlmanacDay ComputePreciseAlmanacDay(const TPreciseSky& sky, const TPreciseObserver& place,
                                     const TAlmanacDaySpan& span,
                                     const std::vector<double>& extraAltitudes) {
    const TPreciseSolarDay solarDay = PreciseSolarDayOf(sky, place, span.Noon);
    // The functions see the day through one reference, which they hold without an allocation.
    const TPreciseDay d{sky, place, span, solarDay};
    return BuildAlmanacDay(
        {
            .Model = TModel::Precise,
            .SunPair =
                [&d](double altitude) { return SunPairOf(d.Sky, d.Place, d.Solar, altitude); },
            .Moon = [&d] { return DayMoonTimes(d.Sky, d.Place, d.Span); },
            .Noon = [&d] { return PreciseSunEventAt(d.Sky, d.Place, d.Solar.Noon); },
            .DayLength =
                [&d](const TSunPair& sunrise) { return PreciseDayLengthSeconds(sunrise, d.Solar); },
            .MoonEvent =
                [&d](TDateTime time) { return PreciseMoonEventOrNone(d.Sky, d.Place, time); },
            .Seasons =
                [&d] {
                    std::vector<TSeasonMoment> seasons;
                    for (const TSeasonMoment& s :
                         PreciseSeasonMoments(d.Sky, {d.Span.Start, d.Span.End}))
                        seasons.push_back({s.Season, InCalendar(s.Time)});
                    return seasons;
                },
        },
        extraAltitudes);
}
