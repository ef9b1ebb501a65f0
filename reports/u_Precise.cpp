/*
 * Fills the report records from the precise engine. The caller prepares a sky over
 * PreciseReportSkySpan, and the record functions read positions, event times and illumination from
 * it; the overloads without a sky build one for themselves and pass it on. An event time passes
 * through InCalendar before it is stored, and a time of 0 becomes an empty event.
 */
#include "u_Precise.h"

#include "../tools/u_CommonTools.h"

#include <algorithm>
#include <cmath>

// The conversion is called only for the error it raises on a date out of range; its result is
// dropped and t comes back unchanged.
TDateTime InCalendar(TDateTime t) {
    (void)DateTimeOfJulian(JulianDateOf(t));
    return t;
}

TSkyEvent PreciseSunEventAt(const TPreciseSky& sky, const TPreciseObserver& place, TDateTime time) {
    const THorizonPlace p = PreciseSunHorizonPlace(sky, place, time);
    return {InCalendar(time), p.Azimuth, p.Altitude};
}

TMaybeEvent PreciseSunEventOrNone(const TPreciseSky& sky, const TPreciseObserver& place,
                                  TDateTime time) {
    if (time == 0)
        return std::nullopt;
    return PreciseSunEventAt(sky, place, time);
}

TMaybeEvent PreciseMoonEventOrNone(const TPreciseSky& sky, const TPreciseObserver& place,
                                   TDateTime time) {
    if (time == 0)
        return std::nullopt;
    const THorizonPlace p = PreciseMoonHorizonPlace(sky, place, time);
    return TSkyEvent{InCalendar(time), p.Azimuth, p.Altitude};
}

int PrecisePhaseIndexAt(const TPreciseSky& sky, TDateTime utc, double phase) {
    const TDateTime later = AddDays(utc, 1);
    // The sky's end is not part of it, so a moment exactly at Covered.End is computed on its own,
    // as a later one is.
    const TMoonIllumination next = later < sky.Covered.End
                                       ? PreciseMoonIllumination(SkyStateOf(sky, later))
                                       : PreciseMoonIllumination(later);
    return MoonPhaseIndex(phase, next.Phase);
}

TUtcSpan PreciseReportSkySpan(TDateTime utc, double lat, double lng) {
    // The day of the moon times, the solar day, and the moment a day on for the phase's name.
    const TUtcSpan day{DayStart(utc), DayStart(utc) + 1};
    const TUtcSpan moments{utc, AddDays(utc, 1)};
    // For a moment of 45000.75 the day runs from 45000 to 45001 and the moments from 45000.75 to
    // 45001.75, so the sky reaches at least from 45000 to 45001.75, and further where the solar
    // day does.
    return SpanCovering(SpanCovering(PreciseSolarDaySpan(utc, lat, lng), moments), day);
}

TSunRecord ComputePreciseSunRecord(const TPreciseSky& sky, const TPreciseObserver& place,
                                   TDateTime utc) {
    const TPreciseSolarDay day = PreciseSolarDayOf(sky, place, utc);
    const TSunTimes times = PreciseSunTimes(sky, place, day);
    const TPreciseSunPosition now = PreciseSunPosition(SkyStateOf(sky, utc), place);
    // The precise position is already in degrees, unlike the classic engine's, so only the
    // altitude for ShadowLength is turned back into radians.
    TSunRecord sun{
        .Times = {},
        .Azimuth = now.Azimuth,
        .Altitude = now.Altitude,
        .Shadow = ShadowLength(now.Altitude * DegToRad),
        .RightAscension = now.RightAscension,
        .Declination = now.Declination,
    };
    // Times keeps the index order of TSunTimes, which SunReport relies on when it looks up an
    // entry.
    for (std::size_t i = 0; i < times.size(); ++i)
        sun.Times[i] = PreciseSunEventOrNone(sky, place, times[i].Time);
    return sun;
}

TMoonRecord ComputePreciseMoonRecord(const TPreciseSky& sky, const TPreciseObserver& place,
                                     TDateTime utc) {
    const TUtcSpan day{DayStart(utc), DayStart(utc) + 1};
    const TPreciseMoonTimes times = PreciseMoonTimes(sky, place, day);
    // One state of the sky serves both position and illumination, so the two belong to exactly the
    // same moment.
    const TSkyState state = SkyStateOf(sky, utc);
    const TPreciseMoonPosition pos = PreciseMoonPosition(state, place);
    const TMoonIllumination illum = PreciseMoonIllumination(state);
    const int index = PrecisePhaseIndexAt(sky, utc, illum.Phase);
    // Units are mixed here: the position is in degrees, so its altitude and parallactic angle go
    // back to radians for ShadowLength and MoonTurnAngle, while illum.Angle is in radians and is
    // divided by DegToRad for the record, pi/4 giving 45.
    return {
        .Rise = PreciseMoonEventOrNone(sky, place, times.Rise),
        .Set = PreciseMoonEventOrNone(sky, place, times.Set),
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

// Builds a sky for this one record; a caller that wants the Moon as well should build the sky once
// and use the other overload, as RunPrecisePass does.
TSunRecord ComputePreciseSunRecord(TDateTime utc, double lat, double lng, double height) {
    return ComputePreciseSunRecord(PreciseSkyOver(PreciseReportSkySpan(utc, lat, lng)),
                                   PreciseObserverAt(lat, lng, height), utc);
}

TMoonRecord ComputePreciseMoonRecord(TDateTime utc, double lat, double lng, double height) {
    return ComputePreciseMoonRecord(PreciseSkyOver(PreciseReportSkySpan(utc, lat, lng)),
                                    PreciseObserverAt(lat, lng, height), utc);
}
