// The fields of the almanac's rows, as --fields names them: one table of every field in the
// order of the full CSV record, each named by its first CSV column (an event brings its
// azimuth, and noon its altitude, after it), one table of the groups of fields, and the
// selection that a list of names and groups makes, computed once and handed to the writers.
#pragma once

#include "../almanac/u_DayEvents.h"

#include <array>
#include <cstddef>
#include <string>
#include <vector>

enum class TAlmanacFormat { Text, Csv, Json };

// What a field holds.
enum class TFieldKind {
    Offsets,   // the offsets in force in the day
    SunEvent,  // an event of one of DayPairs
    SolarNoon, // with its azimuth and the Sun's altitude
    DayLength,
    PairState,       // the state of one of DayPairs
    AltitudeMorning, // the Sun at an extra altitude
    AltitudeEvening,
    AltitudeState,
    Moonrise,
    Moonset,
    MoonState,
    MoonFraction,
    MoonPhase,
    MoonPhaseName,
    PhaseEvents,  // the quarters in the day, with their times
    SeasonEvents, // the equinox or solstice in the day, with its time
};

struct TAlmanacField {
    std::string Name; // its first CSV column
    TFieldKind Kind;
    std::size_t Pair = 0;     // SunEvent, PairState: its index in DayPairs
    bool Morning = false;     // SunEvent: the morning event of the pair, else the evening one
    std::size_t Altitude = 0; // AltitudeMorning, AltitudeEvening, AltitudeState: its index in
                              // the table's extra altitudes
};

// Every field of a row with the extra altitudes (degrees, in order), in the order of the
// full CSV record, which is also the order of the JSON members.
std::vector<TAlmanacField> AlmanacFields(const std::vector<double>& altitudes);

// The altitude's name in the columns: its shortest form ("6", "-0.25").
std::string AltitudeName(double altitude);

// The fields of a selection by kind, as the JSON writer asks for them.
struct TFieldSet {
    bool Offsets = false;
    std::array<bool, DayPairs.size()> MorningEvents{}, EveningEvents{}, States{};
    bool SolarNoon = false;
    bool DayLength = false;
    struct TAltitude {
        bool Morning = false, Evening = false, State = false;
    };
    std::vector<TAltitude> Altitudes; // one for each extra altitude
    bool Moonrise = false, Moonset = false, MoonState = false, MoonFraction = false,
         MoonPhase = false, MoonPhaseName = false, PhaseEvents = false;
    bool SeasonEvents = false;
};

// The fields the rows are written with. The date (and a batch's id and line, and in JSON the
// model, the place and the zone) always come before them.
struct TAlmanacFields {
    std::vector<TAlmanacField> Columns; // in the order of text and CSV, each once
    TFieldSet Set;                      // the same fields
    // Every field ("all"): the full text table, whose events' cells hold "down all day", and
    // JSON's "altitudes" even when empty.
    bool Full = false;
};

// Every field, as "all" gives them (the CSV and JSON rows' default; in text the full table).
TAlmanacFields AllAlmanacFields(const std::vector<double>& altitudes, TAlmanacFormat format);

// The format's default: for text the everyday columns (the group "everyday"), else every field.
TAlmanacFields DefaultAlmanacFields(const std::vector<double>& altitudes, TAlmanacFormat format);

// The selection of a --fields list: field names and group names separated by commas, each
// field written once, where it first comes. "all" is every field (in text the state columns
// excepted: the full table shows the states in the events' cells). Raises ECommandLineError
// naming --fields for an empty name, or an unknown one with the nearest known name when one
// is near.
TAlmanacFields SelectAlmanacFields(const std::string& list, const std::vector<double>& altitudes,
                                   TAlmanacFormat format);
