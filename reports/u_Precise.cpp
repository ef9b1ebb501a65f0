#include "u_Precise.h"

#include "../tools/u_CommonTools.h"

#include <algorithm>
#include <cmath>

namespace {

// A moment the records give: one outside the years 1 to 9999 raises the Julian-date error, as
// the classic engine's do.
TDateTime InCalendar(TDateTime t) {
    (void)DateTimeOfJulian(JulianDateOf(t));
    return t;
}

TSkyEvent SunEventAt(const TPreciseSky& sky, const TPreciseObserver& place, TDateTime time) {
    const TPreciseSunPosition p = PreciseSunPosition(SkyStateOf(sky, time), place);
    return {InCalendar(time), p.Azimuth, p.Altitude};
}

TMaybeEvent SunEventOrNone(const TPreciseSky& sky, const TPreciseObserver& place,
                           TDateTime time) {
    if (time == 0)
        return std::nullopt;
    return SunEventAt(sky, place, time);
}

TMaybeEvent MoonEventOrNone(const TPreciseSky& sky, const TPreciseObserver& place,
                            TDateTime time) {
    if (time == 0)
        return std::nullopt;
    const TPreciseMoonPosition p = PreciseMoonPosition(SkyStateOf(sky, time), place);
    return TSkyEvent{InCalendar(time), p.Azimuth, p.Altitude};
}

// The phase's name as the reports give it: from the phase now and a day later (on the sky
// where it reaches that far).
int PhaseIndexAt(const TPreciseSky& sky, TDateTime utc, double phase) {
    const TDateTime later = AddDays(utc, 1);
    const TMoonIllumination next = later < sky.Covered.End
                                       ? PreciseMoonIllumination(SkyStateOf(sky, later))
                                       : PreciseMoonIllumination(later);
    return MoonPhaseIndex(phase, next.Phase);
}

// Sunset less sunrise; where the Sun crosses the horizon only once in its solar day, the time
// it is up from that crossing to the day's end, or from the day's start to it.
double PreciseDayLengthSeconds(const TSunPair& sunrise, const TPreciseSolarDay& day) {
    if (sunrise.State == TPairState::Crosses && sunrise.Morning && !sunrise.Evening)
        return (day.MidnightAfter - sunrise.Morning->Time) * 86400;
    if (sunrise.State == TPairState::Crosses && !sunrise.Morning && sunrise.Evening)
        return (sunrise.Evening->Time - day.MidnightBefore) * 86400;
    return DayLengthSeconds(sunrise);
}

TUtcSpan Moment(TDateTime utc) {
    return {utc, utc};
}

TSunPair SunPairOf(const TPreciseSky& sky, const TPreciseObserver& place,
                   const TPreciseSolarDay& day, double altitude) {
    const TSunCrossings c = PreciseSunCrossings(sky, place, day, altitude);
    return {altitude, SunEventOrNone(sky, place, c.Morning), SunEventOrNone(sky, place, c.Evening),
            c.State};
}

} // namespace

TUtcSpan PreciseReportSkySpan(TDateTime utc, double lat, double lng) {
    const TUtcSpan day{DayStart(utc), DayStart(utc) + 1};
    return SpanCovering(SpanCovering(PreciseSolarDaySpan(utc, lat, lng), Moment(utc)), day);
}

TSunRecord ComputePreciseSunRecord(const TPreciseSky& sky, const TPreciseObserver& place,
                                   TDateTime utc) {
    const TPreciseSolarDay day = PreciseSolarDayOf(sky, place, utc);
    const TSunTimes times = PreciseSunTimes(sky, place, day);
    const TPreciseSunPosition now = PreciseSunPosition(SkyStateOf(sky, utc), place);
    TSunRecord sun{
        .Times = {},
        .Azimuth = now.Azimuth,
        .Altitude = now.Altitude,
        .Shadow = ShadowLength(now.Altitude * DegToRad),
        .RightAscension = now.RightAscension,
        .Declination = now.Declination,
    };
    for (std::size_t i = 0; i < times.size(); ++i)
        sun.Times[i] = SunEventOrNone(sky, place, times[i].Time);
    return sun;
}

TMoonRecord ComputePreciseMoonRecord(const TPreciseSky& sky, const TPreciseObserver& place,
                                     TDateTime utc) {
    const TUtcSpan day{DayStart(utc), DayStart(utc) + 1};
    const TPreciseMoonTimes times = PreciseMoonTimes(sky, place, day);
    const TSkyState state = SkyStateOf(sky, utc);
    const TPreciseMoonPosition pos = PreciseMoonPosition(state, place);
    const TMoonIllumination illum = PreciseMoonIllumination(state);
    const int index = PhaseIndexAt(sky, utc, illum.Phase);
    return {
        .Rise = MoonEventOrNone(sky, place, times.Rise),
        .Set = MoonEventOrNone(sky, place, times.Set),
        .Azimuth = pos.Azimuth,
        .Altitude = pos.Altitude,
        .Distance = pos.Distance,
        .ParallacticAngle = pos.ParallacticAngle,
        .Fraction = illum.Fraction,
        .Phase = illum.Phase,
        .PhaseIndex = index,
        .PhaseName = MoonPhaseNames[index],
        .BrightLimbAngle = illum.Angle / DegToRad,
        .Shadow = ShadowLength(pos.Altitude * DegToRad),
        .RightAscension = pos.RightAscension,
        .Declination = pos.Declination,
        .PictureAngle = MoonTurnAngle(illum.Angle, pos.ParallacticAngle * DegToRad),
    };
}

TSunRecord ComputePreciseSunRecord(TDateTime utc, double lat, double lng, double height) {
    return ComputePreciseSunRecord(PreciseSkyOver(PreciseReportSkySpan(utc, lat, lng)),
                                   PreciseObserverAt(lat, lng, height), utc);
}

TMoonRecord ComputePreciseMoonRecord(TDateTime utc, double lat, double lng, double height) {
    return ComputePreciseMoonRecord(PreciseSkyOver(PreciseReportSkySpan(utc, lat, lng)),
                                    PreciseObserverAt(lat, lng, height), utc);
}

TUtcSpan PreciseAlmanacSkySpan(const TAlmanacDaySpan& first, const TAlmanacDaySpan& last,
                               double lat, double lng) {
    // The days, and a day past the last noon for the name of its phase.
    const TUtcSpan days{first.Start, std::max(last.End, AddDays(last.Noon, 1) + 1.0 / 1440)};
    const TUtcSpan sun = SpanCovering(PreciseSolarDaySpan(first.Noon, lat, lng),
                                      PreciseSolarDaySpan(last.Noon, lat, lng));
    return SpanCovering(days, sun);
}

TAlmanacDay ComputePreciseAlmanacDay(const TPreciseSky& sky, const TPreciseObserver& place,
                                     const TAlmanacDaySpan& span,
                                     const std::vector<double>& extraAltitudes) {
    const TPreciseSolarDay day = PreciseSolarDayOf(sky, place, span.Noon);
    const auto pair = [&](double altitude) { return SunPairOf(sky, place, day, altitude); };
    const TSunPair sunrise = pair(PreciseSunriseAltitude);
    std::vector<TSunPair> extra;
    for (const double altitude : extraAltitudes)
        extra.push_back(pair(altitude));

    const TPreciseMoonTimes moon = PreciseMoonTimes(sky, place, {span.Start, span.End});
    const TMoonIllumination illum = PreciseMoonIllumination(SkyStateOf(sky, span.Noon));
    const int index = PhaseIndexAt(sky, span.Noon, illum.Phase);
    std::vector<TPhaseMoment> quarters;
    for (const TQuarterMoment& q : PreciseQuarterMoments(sky, {span.Start, span.End}))
        quarters.push_back({q.Quarter, InCalendar(q.Time)});

    return {
        .Astronomical = pair(DefaultSunTimes[AstronomicalDawn].Angle),
        .Nautical = pair(DefaultSunTimes[NauticalDawn].Angle),
        .Civil = pair(DefaultSunTimes[CivilDawn].Angle),
        .Sunrise = sunrise,
        .GoldenHour = pair(DefaultSunTimes[EndOfGoldenHour].Angle),
        .BlueHour = pair(BlueHourAltitude),
        .Extra = std::move(extra),
        .Noon = SunEventAt(sky, place, day.Noon),
        .DayLengthSeconds = PreciseDayLengthSeconds(sunrise, day),
        .Moonrise = MoonEventOrNone(sky, place, moon.Rise),
        .Moonset = MoonEventOrNone(sky, place, moon.Set),
        .MoonState = moon.State,
        .Fraction = illum.Fraction,
        .Phase = illum.Phase,
        .PhaseIndex = index,
        .PhaseName = MoonPhaseNames[index],
        .PhaseMoments = std::move(quarters),
    };
}
