// The day's events of the Sun, as one table that both models and every writer read: each pair
// of the day (the twilights, the blue and golden hours, sunrise and sunset) with its field in
// the day's record, the altitude of the Sun's centre that makes it, and the names of its state
// and of its morning and evening events in JSON, CSV and the text table.
#pragma once

#include "u_Almanac.h"
#include "u_Model.h"

#include <array>
#include <functional>
#include <vector>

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

// The keys of the Moon's quarters (TPhaseMoment::Quarter) and of the seasons
// (TSeasonMoment::Season) in the rows, in lumitra next and in calendars.
inline constexpr const char* QuarterKeys[4] = {"new_moon", "first_quarter", "full_moon",
                                               "last_quarter"};
inline constexpr const char* SeasonKeys[4] = {"march_equinox", "june_solstice", "september_equinox",
                                              "december_solstice"};

// The altitude of the Sun's centre at sunrise and sunset, degrees: the classic formulas' -0.833,
// or the precise engine's (the upper limb at -34').
double SunriseAltitudeOf(TModel model);

// The altitude that makes the pair in the model, degrees.
double PairAltitude(const TDayPairRule& rule, TModel model);

// What a model computes of a day's Moon: the moments of its first rise and first set within
// the day (UTC, 0 for none), its side of the horizon (Crosses when either happens), its
// illumination at the day's noon and the quarters within the day, by the model's own search.
struct TDayMoonTimes {
    TDateTime Rise;
    TDateTime Set;
    TPairState State;
    TMoonIllumination Illumination;
    std::vector<TPhaseMoment> PhaseMoments;
};

// The name of a day's phase, as an index into MoonPhaseNames, from the quarters whose moments
// fall inside the day (in time order) and the phase at the day's noon, both by one model: the
// first quarter of the day names it (two in one local day would take a Moon faster than any
// real one; the first is kept all the same); a day without one is named by the interval it
// lies in, after new moon Waxing Crescent, after first quarter Waxing Gibbous, after full moon
// Waning Gibbous, after last quarter Waning Crescent. The model's quarters are the moments its
// phase passes 0, 0.25, 0.5 and 0.75, so on such a day the noon phase lies in that interval.
int DayPhaseIndex(const std::vector<TPhaseMoment>& moments, double noonPhase);

// A model's own functions for one day at one place.
struct TDayModel {
    TModel Model;
    // The Sun's two crossings of an altitude (degrees) on the day's solar day.
    std::function<TSunPair(double altitude)> SunPair;
    std::function<TDayMoonTimes()> Moon;
    std::function<TSkyEvent()> Noon; // solar noon, with the Sun's altitude then
    // The day's length in seconds, from the sunrise pair.
    std::function<double(const TSunPair& sunrise)> DayLength;
    // The Moon's event at a moment Moon gave; none for 0.
    std::function<TMaybeEvent(TDateTime moment)> MoonEvent;
    // The equinoxes and solstices inside the day.
    std::function<std::vector<TSeasonMoment>()> Seasons;
};

// The day's record from the model's functions: a pair for each rule of DayPairs (at the
// model's altitude) and one for each extra altitude (degrees), in order, solar noon, the day's
// length, the Moon's events and its phase. They are called in this order: the pairs of
// sunrise and sunset and of the extra altitudes, the Moon, the other pairs, noon, the day's
// length, the Moon's events, the seasons; at the ends of the calendar the first moment that cannot
// be represented raises its error, so the order decides which.
TAlmanacDay BuildAlmanacDay(const TDayModel& model, const std::vector<double>& extraAltitudes);
