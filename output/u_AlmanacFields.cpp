/*
 * Builds the table of selectable fields and turns a --fields list into the columns and flags the
 * writers use. AlmanacFields lays out every field in record order, and a TSelecting then carries
 * that table, a mark for each entry already taken, and the growing result. Names and groups both
 * end in Take, which adds the column and calls Mark, so the ordered columns and the flags by kind
 * describe the same selection. An index into the full table identifies a field throughout, so the
 * table must not change once a selection has started.
 */
#include "u_AlmanacFields.h"

#include "u_ShortestNumber.h"

#include "../options/u_Options.h"
#include "../platform/Zone.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

std::string Quoted(const std::string& text) {
    return "'" + OneLine(text) + "'";
}

// ---- the fields

void AddSunEvents(std::vector<TAlmanacField>& fields, bool morning) {
    for (std::size_t i = 0; i < DayPairs.size(); ++i) {
        // The morning's come in the order of the day's pairs, the evening's in reverse.
        const std::size_t pair = morning ? i : DayPairs.size() - 1 - i;
        // Pair stays an index into DayPairs in both directions: with three pairs the evening
        // fields carry 2, 1, 0. Code that reads the pair later needs no knowledge of the column
        // order.
        const TDayEventName& name = morning ? DayPairs[pair].Morning : DayPairs[pair].Evening;
        fields.push_back(
            {.Name = name.Key, .Kind = TFieldKind::SunEvent, .Pair = pair, .Morning = morning});
    }
}

void AddAltitudes(std::vector<TAlmanacField>& fields, const std::vector<double>& altitudes) {
    for (std::size_t i = 0; i < altitudes.size(); ++i) {
        // An altitude of -0.25 gives sun_at_-0.25_morning, sun_at_-0.25_evening and
        // sun_at_-0.25_state. The field keeps the altitude's index, not its degrees.
        const std::string name = "sun_at_" + AltitudeName(altitudes[i]);
        fields.push_back(
            {.Name = name + "_morning", .Kind = TFieldKind::AltitudeMorning, .Altitude = i});
        fields.push_back(
            {.Name = name + "_evening", .Kind = TFieldKind::AltitudeEvening, .Altitude = i});
        fields.push_back(
            {.Name = name + "_state", .Kind = TFieldKind::AltitudeState, .Altitude = i});
    }
}

// The fields of the Moon, in their order.
constexpr struct {
    const char* Name;
    TFieldKind Kind;
} MoonFields[] = {
    {"moonrise", TFieldKind::Moonrise},        {"moonset", TFieldKind::Moonset},
    {"moon_state", TFieldKind::MoonState},     {"moon_fraction", TFieldKind::MoonFraction},
    {"moon_phase", TFieldKind::MoonPhase},     {"moon_phase_name", TFieldKind::MoonPhaseName},
    {"phase_events", TFieldKind::PhaseEvents},
};

// ---- the groups

bool IsSunEventOf(const TAlmanacField& f, const char* stateKey) {
    // Compares the characters, not the pointers. A key that matches no pair raises no error: the
    // group simply loses that event, so a StateKey renamed in DayPairs must be renamed in the
    // groups too.
    return f.Kind == TFieldKind::SunEvent && std::strcmp(DayPairs[f.Pair].StateKey, stateKey) == 0;
}

// Serves twice: as the test of the group "states", and to leave the state columns out of "all" in
// text.
bool IsState(const TAlmanacField& f) {
    return f.Kind == TFieldKind::PairState || f.Kind == TFieldKind::AltitudeState ||
           f.Kind == TFieldKind::MoonState;
}

// A group: its name and the fields it holds, in the order of the fields.
struct TFieldGroup {
    const char* Name;
    // A plain function pointer, which the lambdas below convert to because they capture nothing;
    // that also lets the table be constexpr.
    bool (*Holds)(const TAlmanacField& field);
};

// "all" must stay first, since AllAlmanacFields takes entry 0, and must keep its name, which
// TakeGroup compares. The offsets belong to no other group, and "moon" leaves out phase_events,
// which "phases" holds.
constexpr TFieldGroup FieldGroups[] = {
    {"all", [](const TAlmanacField&) { return true; }},
    {"everyday",
     [](const TAlmanacField& f) {
         return IsSunEventOf(f, "civil") || IsSunEventOf(f, "sunrise_sunset") ||
                f.Kind == TFieldKind::SolarNoon || f.Kind == TFieldKind::DayLength ||
                f.Kind == TFieldKind::Moonrise || f.Kind == TFieldKind::Moonset ||
                f.Kind == TFieldKind::MoonPhaseName;
     }},
    {"sun",
     [](const TAlmanacField& f) {
         return f.Kind == TFieldKind::SunEvent || f.Kind == TFieldKind::SolarNoon ||
                f.Kind == TFieldKind::DayLength;
     }},
    {"twilights",
     [](const TAlmanacField& f) {
         return IsSunEventOf(f, "astronomical") || IsSunEventOf(f, "nautical") ||
                IsSunEventOf(f, "civil");
     }},
    {"golden_hour", [](const TAlmanacField& f) { return IsSunEventOf(f, "golden_hour"); }},
    {"blue_hour", [](const TAlmanacField& f) { return IsSunEventOf(f, "blue_hour"); }},
    {"altitudes",
     [](const TAlmanacField& f) {
         return f.Kind == TFieldKind::AltitudeMorning || f.Kind == TFieldKind::AltitudeEvening ||
                f.Kind == TFieldKind::AltitudeState;
     }},
    {"moon",
     [](const TAlmanacField& f) {
         return f.Kind == TFieldKind::Moonrise || f.Kind == TFieldKind::Moonset ||
                f.Kind == TFieldKind::MoonState || f.Kind == TFieldKind::MoonFraction ||
                f.Kind == TFieldKind::MoonPhase || f.Kind == TFieldKind::MoonPhaseName;
     }},
    {"phases", [](const TAlmanacField& f) { return f.Kind == TFieldKind::PhaseEvents; }},
    {"seasons", [](const TAlmanacField& f) { return f.Kind == TFieldKind::SeasonEvents; }},
    {"states", IsState},
};

// ---- the selection

void Mark(TFieldSet& set, const TAlmanacField& f) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added. Without its case a field would get a column in text and CSV but
    // no flag for JSON.
    switch (f.Kind) {
    case TFieldKind::Offsets:
        set.Offsets = true;
        break;
    case TFieldKind::SunEvent:
        (f.Morning ? set.MorningEvents : set.EveningEvents)[f.Pair] = true;
        break;
    case TFieldKind::SolarNoon:
        set.SolarNoon = true;
        break;
    case TFieldKind::DayLength:
        set.DayLength = true;
        break;
    case TFieldKind::PairState:
        set.States[f.Pair] = true;
        break;
    case TFieldKind::AltitudeMorning:
        // Indexing needs Altitudes already sized to the extra altitudes, which StartSelecting does
        // before the first Take.
        set.Altitudes[f.Altitude].Morning = true;
        break;
    case TFieldKind::AltitudeEvening:
        set.Altitudes[f.Altitude].Evening = true;
        break;
    case TFieldKind::AltitudeState:
        set.Altitudes[f.Altitude].State = true;
        break;
    case TFieldKind::Moonrise:
        set.Moonrise = true;
        break;
    case TFieldKind::Moonset:
        set.Moonset = true;
        break;
    case TFieldKind::MoonState:
        set.MoonState = true;
        break;
    case TFieldKind::MoonFraction:
        set.MoonFraction = true;
        break;
    case TFieldKind::MoonPhase:
        set.MoonPhase = true;
        break;
    case TFieldKind::MoonPhaseName:
        set.MoonPhaseName = true;
        break;
    case TFieldKind::PhaseEvents:
        set.PhaseEvents = true;
        break;
    case TFieldKind::SeasonEvents:
        set.SeasonEvents = true;
        break;
    }
}

// A selection growing field by field, each field kept once, where it first comes.
struct TSelecting {
    // The full table, from which Columns receives copies.
    std::vector<TAlmanacField> Every;
    std::vector<bool> Taken; // of Every
    TAlmanacFields Fields;
};

TSelecting StartSelecting(const std::vector<double>& altitudes) {
    TSelecting s{.Every = AlmanacFields(altitudes), .Taken = {}, .Fields = {}};
    s.Taken.assign(s.Every.size(), false);
    s.Fields.Set.Altitudes.resize(altitudes.size());
    return s;
}

// Takes the field at index i of Every; a second request does nothing, so "moonset,moon" keeps
// moonset first and adds the Moon's other fields after it.
void Take(TSelecting& s, std::size_t i) {
    if (s.Taken[i])
        return;
    s.Taken[i] = true;
    s.Fields.Columns.push_back(s.Every[i]);
    Mark(s.Fields.Set, s.Every[i]);
}

void TakeGroup(TSelecting& s, const TFieldGroup& group, TAlmanacFormat format) {
    const bool all = std::strcmp(group.Name, "all") == 0;
    const bool text = format == TAlmanacFormat::Text;
    // Only "all" drops the states in text. "all,states" therefore still writes them, after the
    // other columns, because the second group takes what the first skipped.
    for (std::size_t i = 0; i < s.Every.size(); ++i)
        if (group.Holds(s.Every[i]) && !(all && text && IsState(s.Every[i])))
            Take(s, i);
    // Once set it stays set, so "all,moon" and "moon,all" are both full. Naming each field by hand
    // does not set it.
    s.Fields.Full = s.Fields.Full || all;
}

// The message for a name that is no field nor group: the field whose column it is (an
// event's azimuth or altitude), else the nearest name when one is near.
std::string UnknownName(const std::string& name, const std::vector<TAlmanacField>& every) {
    std::vector<std::string> names;
    std::optional<std::string> near;
    for (const TAlmanacField& f : every) {
        names.push_back(f.Name);
        // Catches a CSV column that comes along with a field and cannot be chosen alone:
        // "moonrise_azimuth_deg" leads to moonrise.
        if (name == f.Name + "_azimuth_deg" ||
            (f.Kind == TFieldKind::SolarNoon && name == "solar_noon_altitude_deg"))
            near = f.Name;
    }
    if (name == "phase_event_times")
        near = "phase_events";
    if (name == "season_event_times")
        near = "season_events";
    for (const TFieldGroup& g : FieldGroups)
        names.push_back(g.Name);
    // The nearest-name search runs only when no such column matched, so the exact answer wins over
    // a similar spelling.
    if (!near)
        near = NearZoneName(name, names);
    return "unknown field " + Quoted(name) + " for --fields" +
           (near ? "; did you mean " + Quoted(*near) + "?" : "");
}

// Splits at each comma and keeps empty parts: "a,,b" gives "a", "" and "b", "a," ends with "", and
// an empty list gives one empty name. The caller relies on this to refuse them.
std::vector<std::string> NamesOf(const std::string& list) {
    std::vector<std::string> names;
    std::size_t from = 0;
    for (;;) {
        const std::size_t comma = list.find(',', from);
        // With no further comma, npos as the length takes the rest of the list.
        names.push_back(list.substr(from, comma == std::string::npos ? comma : comma - from));
        if (comma == std::string::npos)
            return names;
        from = comma + 1;
    }
}

} // namespace

std::string AltitudeName(double altitude) {
    char text[ShortestRoom];
    // The text is bounded by the end pointer PutShortest returns, so it needs no terminating null.
    return std::string(text, PutShortest(text, altitude));
}

std::vector<TAlmanacField> AlmanacFields(const std::vector<double>& altitudes) {
    std::vector<TAlmanacField> fields{{.Name = "offsets", .Kind = TFieldKind::Offsets}};
    AddSunEvents(fields, true);
    fields.push_back({.Name = "solar_noon", .Kind = TFieldKind::SolarNoon});
    AddSunEvents(fields, false);
    fields.push_back({.Name = "day_length_s", .Kind = TFieldKind::DayLength});
    // The states follow the order of DayPairs, unlike the evening events.
    for (std::size_t i = 0; i < DayPairs.size(); ++i)
        fields.push_back({.Name = std::string(DayPairs[i].StateKey) + "_state",
                          .Kind = TFieldKind::PairState,
                          .Pair = i});
    AddAltitudes(fields, altitudes);
    for (const auto& m : MoonFields)
        fields.push_back({.Name = m.Name, .Kind = m.Kind});
    fields.push_back({.Name = "season_events", .Kind = TFieldKind::SeasonEvents});
    return fields;
}

TAlmanacFields AllAlmanacFields(const std::vector<double>& altitudes, TAlmanacFormat format) {
    TSelecting s = StartSelecting(altitudes);
    TakeGroup(s, FieldGroups[0], format);
    return s.Fields;
}

TAlmanacFields DefaultAlmanacFields(const std::vector<double>& altitudes, TAlmanacFormat format) {
    // The text default goes through the same parser as a user's list, so the group name "everyday"
    // must exist in FieldGroups.
    return format == TAlmanacFormat::Text ? SelectAlmanacFields("everyday", altitudes, format)
                                          : AllAlmanacFields(altitudes, format);
}

TAlmanacFields SelectAlmanacFields(const std::string& list, const std::vector<double>& altitudes,
                                   TAlmanacFormat format) {
    TSelecting s = StartSelecting(altitudes);
    for (const std::string& name : NamesOf(list)) {
        // Blanks are not trimmed, so " moonrise" passes this test but is then refused as unknown.
        if (name.empty())
            throw ECommandLineError("invalid list " + Quoted(list) +
                                    " for --fields: expected names separated by commas");
        // Accepted but adds no column; the list "date" alone gives an empty selection.
        if (name == "date")
            continue; // always written
        // Groups are looked up before fields, so a group sharing a field's name would hide that
        // field.
        const auto group = std::find_if(std::begin(FieldGroups), std::end(FieldGroups),
                                        [&](const TFieldGroup& g) { return name == g.Name; });
        if (group != std::end(FieldGroups)) {
            TakeGroup(s, *group, format);
            continue;
        }
        const auto field = std::find_if(s.Every.begin(), s.Every.end(),
                                        [&](const TAlmanacField& f) { return name == f.Name; });
        if (field == s.Every.end())
            throw ECommandLineError(UnknownName(name, s.Every));
        // The iterator's distance from the start is the index that Taken shares with Every.
        Take(s, std::size_t(field - s.Every.begin()));
    }
    return s.Fields;
}
