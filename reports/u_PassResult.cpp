/*
 * Gathers one pass into a returned TPassResult, either through the callbacks of RunCalculationPass
 * or straight from the precise engine, and tells beforehand whether a moment's pass stays inside
 * the calendar.
 */
#include "u_PassResult.h"

#include "u_Pass.h"
#include "u_Precise.h"

namespace {

bool WithinCalendar(TDateTime from, TDateTime to) {
    // Only the two ends are tested, so from must not be later than to; the start may equal its
    // limit, the end may not.
    return JulianDateOf(from) >= FirstJulianDate && JulianDateOf(to) < EndJulianDate;
}

} // namespace

bool PassWithinCalendar(TDateTime utc, double lon, bool precise) {
    const double reach = precise ? PreciseSolarDayReach : 0.5;
    // JNoon is a Julian date; subtracting that of TDateTime 0 brings it back to a TDateTime.
    const TDateTime noon = SolarDayNear(utc, 0, lon).JNoon - JulianDateOf(0);
    return WithinCalendar(utc, utc) && WithinCalendar(noon - reach, noon + reach) &&
           (!precise || WithinCalendar(DayStart(utc), DayStart(utc) + 1));
}

TPassResult RunPass(const TPassInputs& in, TImageControl* picture) {
    TPassResult result{};
    RunCalculationPass(in, {
                               .BeginMoon = nullptr,
                               .Moon = [&](const TMoonRecord& moon) { result.Moon = moon; },
                               .Picture = picture,
                               .BeginSun = nullptr,
                               .Sun = [&](const TSunRecord& sun) { result.Sun = sun; },
                           });
    return result;
}

TPassResult RunPrecisePass(const TPassInputs& in, double height, TImageControl* picture) {
    // One sky for both records.
    const TPreciseSky sky = PreciseSkyOver(PreciseReportSkySpan(in.Utc, in.Lat, in.Lon));
    const TPreciseObserver place = PreciseObserverAt(in.Lat, in.Lon, height);
    TPassResult result{.Moon = ComputePreciseMoonRecord(sky, place, in.Utc), .Sun = {}};
    // Painted before the Sun record is made, so a failure there leaves the new picture in place.
    if (picture != nullptr)
        DrawMoonPhase(*picture, result.Moon);
    result.Sun = ComputePreciseSunRecord(sky, place, in.Utc);
    return result;
}
