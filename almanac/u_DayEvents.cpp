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

void PutPhase(TAlmanacDay& day, const TMoonIllumination& illumination, int phaseIndex,
              std::vector<TPhaseMoment> phaseMoments) {
    day.Fraction = illumination.Fraction;
    day.Phase = illumination.Phase;
    day.PhaseIndex = phaseIndex;
    day.PhaseName = MoonPhaseNames[phaseIndex];
    day.PhaseMoments = std::move(phaseMoments);
}
