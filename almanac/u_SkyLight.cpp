/*
 * Sorts the Sun's altitude at a moment into one of five lights of the sky. SkyLightAt gets the
 * altitude from the chosen model and holds it against bounds looked up in DayPairs for that same
 * model. SkyLightName gives the result its fixed text key.
 */
#include "u_SkyLight.h"

#include "../astronomy/Lumitra.h"
#include "../astronomy/Precise.h"
#include "../reports/u_Sky.h"
#include "u_DayEvents.h"

#include <array>
#include <cstring>

namespace {

// The altitude of the pair of DayPairs whose state key is given, degrees.
double PairAltitudeOf(const char* stateKey, TModel model) {
    for (const TDayPairRule& rule : DayPairs)
        if (std::strcmp(rule.StateKey, stateKey) == 0)
            return PairAltitude(rule, model);
    return 0; // the table has every pair named below
}

// Height counts only in the precise model; the classic formulas take none.
double SunAltitudeDegrees(double lat, double lon, double height, TModel model, TDateTime utc) {
    if (model == TModel::Precise)
        return PreciseSunPosition(utc, lat, lon, height).Altitude;
    return Degrees(ComputeSunPosition(utc, lat, lon).Altitude);
}

} // namespace

TSkyLightNow SkyLightAt(double lat, double lon, double height, TModel model, TDateTime utc) {
    const double altitude = SunAltitudeDegrees(lat, lon, height, model, utc);
    // The lights from the brightest, each down to its lower bound.
    const std::array<std::pair<TSkyLight, double>, 4> bounds = {{
        {TSkyLight::Day, SunriseAltitudeOf(model)},
        {TSkyLight::CivilTwilight, PairAltitudeOf("civil", model)},
        {TSkyLight::NauticalTwilight, PairAltitudeOf("nautical", model)},
        {TSkyLight::AstronomicalTwilight, PairAltitudeOf("astronomical", model)},
    }};
    // The first bound passed wins, so the order matters: at -7 degrees the classic -0.833 and -6
    // fail and -12 passes, giving nautical twilight.
    for (const auto& [light, lowest] : bounds)
        if (altitude > lowest)
            return {light, altitude};
    return {TSkyLight::Night, altitude};
}

const char* SkyLightName(TSkyLight light) {
    switch (light) {
    case TSkyLight::Day:
        return "day";
    case TSkyLight::CivilTwilight:
        return "civil_twilight";
    case TSkyLight::NauticalTwilight:
        return "nautical_twilight";
    case TSkyLight::AstronomicalTwilight:
        return "astronomical_twilight";
    case TSkyLight::Night:
        return "night";
    }
    // Reached only by a value outside the enumerators, as each of them returns above.
    return "night";
}
