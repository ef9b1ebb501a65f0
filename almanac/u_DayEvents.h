// The day's events of the Sun, as one table that both models and every writer read: each pair
// of the day (the twilights, the blue and golden hours, sunrise and sunset) with its field in
// the day's record, the altitude of the Sun's centre that makes it, and the names of its state
// and of its morning and evening events in JSON, CSV and the text table.
#pragma once

#include "u_Almanac.h"
#include "u_Model.h"

#include <array>

// An event's names: its JSON key and CSV column ("civil_dawn"), and its head in the text
// table ("Civil dawn").
struct TDayEventName {
    const char* Key;
    const char* Head;
};

struct TDayPairRule {
    TSunPair TAlmanacDay::*Pair;
    // The altitude of the Sun's centre, degrees: the classic formulas' for the horizon pair,
    // whose altitude in the precise engine is its own (PairAltitude).
    double Altitude;
    bool Horizon;          // sunrise and sunset
    const char* StateKey;  // the JSON key of its state, and its CSV column before "_state"
    TDayEventName Morning; // the Sun climbing through the altitude
    TDayEventName Evening; // the Sun sinking through it
};

// The day's pairs from the lowest altitude up: the order of the row's morning events and of
// its states; its evening events come in the reverse order.
// clang-format off
inline constexpr std::array<TDayPairRule, 6> DayPairs = {{
    // pair                     altitude          horizon state key
    {&TAlmanacDay::Astronomical, -18,              false, "astronomical",
     {"astronomical_dawn", "Astro dawn"},          {"astronomical_dusk", "Astro dusk"}},
    {&TAlmanacDay::Nautical,     -12,              false, "nautical",
     {"nautical_dawn", "Naut. dawn"},              {"nautical_dusk", "Naut. dusk"}},
    {&TAlmanacDay::Civil,        -6,               false, "civil",
     {"civil_dawn", "Civil dawn"},                 {"civil_dusk", "Civil dusk"}},
    {&TAlmanacDay::BlueHour,     BlueHourAltitude, false, "blue_hour",
     {"end_of_morning_blue_hour", "Blue ends"},    {"start_of_evening_blue_hour", "Blue from"}},
    {&TAlmanacDay::Sunrise,      -0.833,           true,  "sunrise_sunset",
     {"sunrise", "Sunrise"},                       {"sunset", "Sunset"}},
    {&TAlmanacDay::GoldenHour,   6,                false, "golden_hour",
     {"end_of_golden_hour", "Golden ends"},        {"start_of_golden_hour", "Golden from"}},
}};
// clang-format on

// The altitude of the Sun's centre at sunrise and sunset, degrees: the classic formulas' -0.833,
// or the precise engine's (the upper limb at -34').
double SunriseAltitudeOf(TModel model);

// The altitude that makes the pair in the model, degrees.
double PairAltitude(const TDayPairRule& rule, TModel model);

// The day's pairs of the Sun by a model's crossings of an altitude (pairOf(altitude), degrees),
// in two steps, as a model's day computes them: first sunrise and sunset and a pair for each
// extra altitude, in order; then every other pair of DayPairs, in the table's order. (At the
// ends of the calendar the first event that cannot be represented raises its error, so the
// order decides which.)
template <class TPairOf>
void PutHorizonPairs(TAlmanacDay& day, TModel model, const std::vector<double>& extraAltitudes,
                     TPairOf pairOf) {
    for (const TDayPairRule& rule : DayPairs)
        if (rule.Horizon)
            day.*rule.Pair = pairOf(PairAltitude(rule, model));
    day.Extra.clear();
    day.Extra.reserve(extraAltitudes.size());
    for (const double altitude : extraAltitudes)
        day.Extra.push_back(pairOf(altitude));
}

template <class TPairOf> void PutOtherPairs(TAlmanacDay& day, TModel model, TPairOf pairOf) {
    for (const TDayPairRule& rule : DayPairs)
        if (!rule.Horizon)
            day.*rule.Pair = pairOf(PairAltitude(rule, model));
}

// The Moon's illumination of the day and the phase's name: the name of the index into
// MoonPhaseNames.
void PutPhase(TAlmanacDay& day, const TMoonIllumination& illumination, int phaseIndex,
              std::vector<TPhaseMoment> phaseMoments);
