#include "u_DayEvents.h"

#include "../astronomy/Precise.h"
#include "../reports/u_Moon.h"

double PairAltitude(const TDayPairRule& rule, TModel model) {
    return rule.Horizon && model == TModel::Precise ? PreciseSunriseAltitude : rule.Altitude;
}

double SunriseAltitudeOf(TModel model) {
    for (const TDayPairRule& rule : DayPairs)
        if (rule.Horizon)
            return PairAltitude(rule, model);
    return 0; // the table always has its horizon pair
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
    day.DayLengthSeconds = model.DayLength(day.Sunrise);
    day.Moonrise = model.MoonEvent(moon.Rise);
    day.Moonset = model.MoonEvent(moon.Set);
    day.MoonState = moon.State;
    day.Fraction = moon.Illumination.Fraction;
    day.Phase = moon.Illumination.Phase;
    day.PhaseIndex = moon.PhaseIndex;
    day.PhaseName = MoonPhaseNames[moon.PhaseIndex];
    day.PhaseMoments = std::move(moon.PhaseMoments);
    return day;
}
