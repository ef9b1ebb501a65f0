// The next (or the previous) moments of named events at a place, found on the almanac's rows
// day after day from a moment: the Sun's events of the day's table, solar noon, moonrise and
// moonset, the Moon's quarters, the equinoxes and solstices, and the Sun's crossings of any
// altitude, each by its almanac key.
#pragma once

#include "u_AlmanacRows.h"

#include <optional>
#include <string>
#include <vector>

// An event that can be looked for.
struct TEventKind {
    enum TKind { SunEvent, SolarNoon, Moonrise, Moonset, Quarter, Season, Altitude };
    TKind Kind;
    std::string Key;        // the almanac's key ("sunset"), or "altitude:DEG:rising"
    std::size_t Pair = 0;   // SunEvent: the index into DayPairs
    bool Morning = false;   // SunEvent, Altitude: the morning (rising) one
    int Number = 0;         // Quarter: 0 new moon to 3 last quarter; Season: 0 to 3
    double AltitudeDeg = 0; // Altitude: of the Sun's centre, -90 to 90
};

// The event of a name: an almanac key (sunrise, sunset, solar_noon, civil_dawn ...
// astronomical_dusk, end_of_morning_blue_hour, start_of_evening_blue_hour,
// end_of_golden_hour, start_of_golden_hour, moonrise, moonset, new_moon, first_quarter,
// full_moon, last_quarter, march_equinox, june_solstice, september_equinox,
// december_solstice) or altitude:DEG:rising|setting; none for any other name.
std::optional<TEventKind> EventKindNamed(const std::string& name);
// Every name that EventKindNamed takes besides the altitudes, in that order.
std::vector<std::string> EventKeys();

// An event found: its kind's key, its moment (UTC), and the azimuth of the Sun or the Moon
// then (degrees from the north), none for the quarters and the seasons.
struct TFoundEvent {
    std::string Key;
    TDateTime Utc;
    std::optional<double> AzimuthDeg;
};

// The search: the place, zone and model of the rows (the table's extra altitudes are set
// from the kinds), the events, the moment to look from, the direction, how many, and a shift
// (days, either sign) added to every event's moment before it is compared with From and
// given.
struct TEventSearch {
    TAlmanacTable Table;
    std::vector<TEventKind> Kinds;
    TDateTime From = 0;
    bool Forward = true;
    int Count = 1;
    double ShiftDays = 0;
};

// The days the search looks through, either way, past the last event it found (or the moment
// it looks from), before it gives up.
constexpr int EventSearchDays = 366;

// What a search found, and why it stopped short where it did: the calendar's end (or start,
// going back) was reached.
struct TFoundEvents {
    std::vector<TFoundEvent> Events;
    bool CalendarEnds = false;
};

// The first Count shifted moments after From (before it, going back), in time order (going
// back, the nearest first), each event once; fewer where EventSearchDays pass without one, or
// the calendar's last (first) day the model computes at the place comes first.
TFoundEvents FindEvents(const TEventSearch& search);
