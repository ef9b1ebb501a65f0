/*
 * Builds an almanac row from the functions a TDayModel supplies. BuildAlmanacDay fills the Sun
 * pairs through the DayPairs table, asks for the Moon once, then derives the day length and the
 * phase name from those results. It calls the functions before returning and stores none of them.
 */
#include "u_DayEvents.h"

#include "../astronomy/Precise.h"
#include "../reports/u_Moon.h"

#include <algorithm>
#include <cmath>

double PairAltitude(const TDayPairRule& rule, TModel model) {
    return rule.Horizon && model == TModel::Precise ? PreciseSunriseAltitude : rule.Altitude;
}

double SunriseAltitudeOf(TModel model) {
    for (const TDayPairRule& rule : DayPairs)
        if (rule.Horizon)
            return PairAltitude(rule, model);
    return 0; // the table always has its horizon pair
}

int DayPhaseIndex(const std::vector<TPhaseMoment>& moments, double noonPhase) {
    // Moments must be in time order: the earliest names the day, whatever the phase at noon. Full
    // moon, Quarter 2, gives index 4.
    if (!moments.empty())
        return 2 * moments.front().Quarter;
    // The quarter the phase has passed last: 0 to 3, and 4 for a phase of exactly 1, which has
    // just passed new moon as 0 has.
    const int passed = static_cast<int>(std::clamp(std::floor(noonPhase * 4), 0.0, 4.0));
    // Odd indexes are the intervals between quarters: 0.3 gives passed 1 and index 3; 1.0 gives
    // passed 4, and 9 wraps to 1.
    return (2 * passed + 1) % 8;
}

namespace {

void PutHorizonPairs(TAlmanacDay& day, const TDayModel& model,
                     const std::vector<double>& extraAltitudes) {
    for (const TDayPairRule& rule : DayPairs)
        if (rule.Horizon)
            day.*rule.Pair = model.SunPair(PairAltitude(rule, model.Model));
    day.Extra.reserve(extraAltitudes.size());
    for (const double altitude : extraAltitudes)
        day.Extra.push_back(model.SunPair(altitude));
}

// Takes the rules PutHorizonPairs skips, so each pair is computed once.
void PutOtherPairs(TAlmanacDay& day, const TDayModel& model) {
    for (const TDayPairRule& rule : DayPairs)
        if (!rule.Horizon)
            day.*rule.Pair = model.SunPair(PairAltitude(rule, model.Model));
}

} // namespace

TAlmanacDay BuildAlmanacDay(const TDayModel& model, const std::vector<double>& extraAltitudes) {
    TAlmanacDay day{};
    PutHorizonPairs(day, model, extraAltitudes);
    TDayMoonTimes moon = model.Moon();
    PutOtherPairs(day, model);
    day.Noon = model.Noon();
    // Reads day.Sunrise, so it must follow both passes over the table.
    day.DayLengthSeconds = model.DayLength(day.Sunrise);
    // The classic model passes 0 for no moonrise, which its MoonEvent turns into none.
    day.Moonrise = model.MoonEvent(moon.Rise);
    day.Moonset = model.MoonEvent(moon.Set);
    day.MoonState = moon.State;
    day.Fraction = moon.Illumination.Fraction;
    day.Phase = moon.Illumination.Phase;
    // Must come before the moments are moved into the row.
    day.PhaseIndex = DayPhaseIndex(moon.PhaseMoments, moon.Illumination.Phase);
    day.PhaseName = MoonPhaseNames[static_cast<std::size_t>(day.PhaseIndex)];
    day.PhaseMoments = std::move(moon.PhaseMoments);
    day.SeasonMoments = model.Seasons();
    return day;
}
