#include "u_AlmanacOut.h"

#include "../reports/u_Moon.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

const char* const QuarterNames[4] = {"new moon", "first quarter", "full moon", "last quarter"};

namespace {

const char* const QuarterKeys[4] = {"new_moon", "first_quarter", "full_moon", "last_quarter"};

// ---- the columns

// An event of the Sun in the row's order: its key (JSON and CSV), its head in the text table,
// the pair it belongs to and which of the two it is.
struct TSunEventColumn {
    const char* Key;
    const char* Head;
    TSunPair TAlmanacDay::*Pair;
    bool Morning;
};

const TSunEventColumn MorningColumns[] = {
    {"astronomical_dawn", "Astro dawn", &TAlmanacDay::Astronomical, true},
    {"nautical_dawn", "Naut. dawn", &TAlmanacDay::Nautical, true},
    {"civil_dawn", "Civil dawn", &TAlmanacDay::Civil, true},
    {"end_of_morning_blue_hour", "Blue ends", &TAlmanacDay::BlueHour, true},
    {"sunrise", "Sunrise", &TAlmanacDay::Sunrise, true},
    {"end_of_golden_hour", "Golden ends", &TAlmanacDay::GoldenHour, true},
};

const TSunEventColumn EveningColumns[] = {
    {"start_of_golden_hour", "Golden from", &TAlmanacDay::GoldenHour, false},
    {"sunset", "Sunset", &TAlmanacDay::Sunrise, false},
    {"start_of_evening_blue_hour", "Blue from", &TAlmanacDay::BlueHour, false},
    {"civil_dusk", "Civil dusk", &TAlmanacDay::Civil, false},
    {"nautical_dusk", "Naut. dusk", &TAlmanacDay::Nautical, false},
    {"astronomical_dusk", "Astro dusk", &TAlmanacDay::Astronomical, false},
};

// The pairs whose state the row gives, by key.
struct TPairColumn {
    const char* Key;
    TSunPair TAlmanacDay::*Pair;
};

const TPairColumn PairColumns[] = {
    {"astronomical", &TAlmanacDay::Astronomical}, {"nautical", &TAlmanacDay::Nautical},
    {"civil", &TAlmanacDay::Civil},               {"blue_hour", &TAlmanacDay::BlueHour},
    {"sunrise_sunset", &TAlmanacDay::Sunrise},    {"golden_hour", &TAlmanacDay::GoldenHour},
};

// ---- numbers and times

// The shortest text that reads back as the same double.
std::string Number(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// The value with the digits after the point, always with a ".", whatever the locale.
std::string Fixed(double value, int digits) {
    char text[64];
    const auto end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, digits).ptr;
    return std::string(text, end);
}

// printf for integers, which no locale changes.
template <class... TArgs> std::string Printf(const char* format, TArgs... args) {
    char text[64];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

std::int64_t MillisecondsOf(TDateTime v) {
    return std::llround(v * MillisecondsPerDay);
}

// A moment as the zone shows it: the local moment and the offset in force then.
struct TShown {
    TDateTime Local;
    long Offset;
};

TShown Shown(const TZone& zone, TDateTime utc) {
    const long offset = OffsetSecondsAt(zone, utc);
    return {utc + offset / 86400.0, offset};
}

void AppendDigits(std::string& text, int value, int count) {
    char digits[12];
    for (int i = count - 1; i >= 0; --i, value /= 10)
        digits[i] = char('0' + value % 10);
    text.append(digits, std::size_t(count));
}

void AppendDate(std::string& text, const TDateTimeFields& f) {
    AppendDigits(text, f.Year, 4);
    text += '-';
    AppendDigits(text, f.Month, 2);
    text += '-';
    AppendDigits(text, f.Day, 2);
}

std::string DateText(TDateTime date) {
    std::string text;
    AppendDate(text, DecodeDateTime(date));
    return text;
}

// "YYYY-MM-DDTHH:MM:SS" rounded to the second, or with ".mmm" to the millisecond.
std::string IsoText(TDateTime moment, bool milliseconds) {
    const std::int64_t ms = MillisecondsOf(moment);
    const std::int64_t s = ms >= 0 ? (ms + 500) / 1000 : -((-ms + 499) / 1000);
    const TDateTimeFields f = DecodeDateTime(milliseconds ? moment : double(s) / 86400.0);
    std::string text;
    AppendDate(text, f);
    text += 'T';
    AppendDigits(text, f.Hour, 2);
    text += ':';
    AppendDigits(text, f.Minute, 2);
    text += ':';
    AppendDigits(text, f.Second, 2);
    if (milliseconds) {
        text += '.';
        AppendDigits(text, f.Millisecond, 3);
    }
    return text;
}

// The local time rounded to the nearest minute as "HH:MM", with "+1" (or "-1") where that
// falls on the next (or the previous) local date of the row.
std::string ClockText(const TZone& zone, TDateTime utc, TDateTime rowDate) {
    const std::int64_t ms = MillisecondsOf(Shown(zone, utc).Local) + 30000;
    const std::int64_t minutes = (ms - ((ms % 60000) + 60000) % 60000) / 60000;
    const double moment = double(minutes) / MinutesPerDay;
    const TDateTimeFields f = DecodeDateTime(moment);
    std::string text;
    AppendDigits(text, f.Hour, 2);
    text += ':';
    AppendDigits(text, f.Minute, 2);
    const double days = std::floor(moment) - std::floor(rowDate);
    if (days != 0)
        text += Printf("%+d", int(days));
    return text;
}

// The moment's local time in ISO 8601 with its offset.
std::string LocalIsoText(const TZone& zone, TDateTime utc, bool milliseconds) {
    const TShown shown = Shown(zone, utc);
    return IsoText(shown.Local, milliseconds) + OffsetText(shown.Offset);
}

std::string OffsetTextAt(const TZone& zone, TDateTime utc) {
    return OffsetText(OffsetSecondsAt(zone, utc));
}

std::string StateWords(TPairState state) {
    return state == TPairState::AlwaysUp ? "up all day" : "down all day";
}

// The offsets in force in the day: at its first moment and at its last second.
std::vector<std::string> OffsetsOfDay(const TZone& zone, const TAlmanacDaySpan& span) {
    std::vector<std::string> offsets{OffsetTextAt(zone, span.Start)};
    const std::string last = OffsetTextAt(zone, span.End - 1.0 / 86400);
    if (last != offsets.front())
        offsets.push_back(last);
    return offsets;
}

std::string Joined(const std::vector<std::string>& parts, const char* between) {
    std::string text;
    for (const std::string& p : parts)
        text += (text.empty() ? "" : between) + p;
    return text;
}

const TMaybeEvent& EventOf(const TAlmanacDay& day, const TSunEventColumn& c) {
    const TSunPair& pair = day.*c.Pair;
    return c.Morning ? pair.Morning : pair.Evening;
}

std::string AltitudeName(double altitude) {
    return Number(altitude);
}

// ---- text

constexpr int EventWidth = 12; // "down all day"

// The width of a UTF-8 text on a terminal: its characters (each ° counts one).
std::size_t WidthOf(const std::string& text) {
    std::size_t width = 0;
    for (const char c : text)
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return width;
}

// The text padded to the width, and one blank between columns.
std::string Cell(const std::string& text, int width) {
    const std::size_t w = WidthOf(text);
    return w >= std::size_t(width) ? text + " " : text + std::string(width + 1 - w, ' ');
}

std::string SunCell(const TAlmanacTable& table, const TAlmanacRow& row, const TSunPair& pair,
                    const TMaybeEvent& event) {
    if (pair.State != TPairState::Crosses)
        return StateWords(pair.State);
    return event ? ClockText(table.Zone, event->Time, row.Date) : "-";
}

std::string MoonCell(const TAlmanacTable& table, const TAlmanacRow& row, const TMaybeEvent& event) {
    if (row.Day.MoonState != TPairState::Crosses)
        return StateWords(row.Day.MoonState);
    return event ? ClockText(table.Zone, event->Time, row.Date) : "-";
}

std::string DayLengthText(double seconds) {
    const long minutes = std::lround(seconds / 60);
    return Printf("%.2ld:%.2ld", minutes / 60, minutes % 60);
}

std::string PhaseEventsText(const TAlmanacTable& table, const TAlmanacRow& row) {
    std::vector<std::string> parts;
    for (const TPhaseMoment& m : row.Day.PhaseMoments)
        parts.push_back(std::string(QuarterNames[m.Quarter]) + " " +
                        ClockText(table.Zone, m.Time, row.Date));
    return parts.empty() ? "-" : Joined(parts, ", ");
}

// ---- JSON

std::string JsonString(const std::string& text) {
    bool plain = true;
    for (const char c : text)
        plain = plain && c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20;
    if (plain) {
        std::string out;
        out.reserve(text.size() + 2);
        return out.append(1, '"').append(text).append(1, '"');
    }
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\')
            out += {'\\', c};
        else if (static_cast<unsigned char>(c) < 0x20)
            out += Printf("\\u%.4x", int(static_cast<unsigned char>(c)));
        else
            out += c;
    }
    return out + "\"";
}

std::string JsonEvent(const TAlmanacTable& table, const TMaybeEvent& event, bool withAltitude) {
    if (!event)
        return "null";
    std::string json = "{\"utc\":\"" + IsoText(event->Time, true) + "Z\",\"local\":\"" +
                       LocalIsoText(table.Zone, event->Time, true) + "\",\"azimuth_deg\":" +
                       Number(event->Azimuth);
    if (withAltitude)
        json += ",\"altitude_deg\":" + Number(event->Altitude);
    return json + "}";
}

std::string JsonField(const char* key, const std::string& value) {
    std::string field = "\"";
    field.append(key).append("\":").append(value);
    return field;
}

// The parts joined by commas between the brackets ("{}" or "[]").
std::string Joined(const std::vector<std::string>& parts, const char* open, const char* close) {
    std::string text = open;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0)
            text += ',';
        text += parts[i];
    }
    return text + close;
}

std::string Object(const std::vector<std::string>& fields) {
    return Joined(fields, "{", "}");
}

std::string Array(const std::vector<std::string>& items) {
    return Joined(items, "[", "]");
}

// ---- CSV

// A field as RFC 4180 has it: quoted where it holds a comma, a quote or a line end.
std::string CsvField(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string out = "\"";
    for (const char c : text)
        out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::string CsvTime(const TAlmanacTable& table, TDateTime utc) {
    return LocalIsoText(table.Zone, utc, false);
}

// The event's two fields: its local time and the body's azimuth, empty when it does not
// happen.
void CsvEvent(std::vector<std::string>& fields, const TAlmanacTable& table,
              const TMaybeEvent& event) {
    fields.push_back(event ? CsvTime(table, event->Time) : "");
    fields.push_back(event ? Number(event->Azimuth) : "");
}

void CsvEventHeads(std::vector<std::string>& heads, const std::string& key) {
    heads.push_back(key);
    heads.push_back(key + "_azimuth_deg");
}

std::string CsvRecord(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += CsvField(fields[i]);
    }
    return line + "\r\n";
}

std::vector<std::string> CsvHeads(const TAlmanacTable& table) {
    std::vector<std::string> heads{"date", "offsets"};
    for (const TSunEventColumn& c : MorningColumns)
        CsvEventHeads(heads, c.Key);
    CsvEventHeads(heads, "solar_noon");
    heads.push_back("solar_noon_altitude_deg");
    for (const TSunEventColumn& c : EveningColumns)
        CsvEventHeads(heads, c.Key);
    heads.push_back("day_length_s");
    for (const TPairColumn& p : PairColumns)
        heads.push_back(std::string(p.Key) + "_state");
    for (const double a : table.Altitude) {
        const std::string name = "sun_at_" + AltitudeName(a);
        CsvEventHeads(heads, name + "_morning");
        CsvEventHeads(heads, name + "_evening");
        heads.push_back(name + "_state");
    }
    CsvEventHeads(heads, "moonrise");
    CsvEventHeads(heads, "moonset");
    for (const char* h : {"moon_state", "moon_fraction", "moon_phase", "moon_phase_name",
                          "phase_events", "phase_event_times"})
        heads.push_back(h);
    return heads;
}

} // namespace

const char* PairStateName(TPairState state) {
    switch (state) {
    case TPairState::AlwaysUp:
        return "always_up";
    case TPairState::AlwaysDown:
        return "always_down";
    default:
        return "crosses";
    }
}

std::string AlmanacHeader(const TAlmanacTable& table, TAlmanacFormat format) {
    if (format == TAlmanacFormat::Json)
        return "";
    if (format == TAlmanacFormat::Csv)
        return CsvRecord(CsvHeads(table));
    const std::string place = Fixed(std::fabs(table.Lat), 5) + "° " +
                              (table.Lat < 0 ? "S" : "N") + ", " + Fixed(std::fabs(table.Lon), 5) +
                              "° " + (table.Lon < 0 ? "W" : "E");
    std::string line = "Almanac for " + place + ", zone " + table.Zone.Name + ", model " +
                       table.Model +
                       ". Local times HH:MM, rounded to the nearest minute; +1 marks the next "
                       "day, -1 the day before.\n";
    std::string heads = Cell("Date", 10) + Cell("Offset", 13);
    for (const TSunEventColumn& c : MorningColumns)
        heads += Cell(c.Head, EventWidth);
    heads += Cell("Noon", 7) + Cell("Alt°", 6);
    for (const TSunEventColumn& c : EveningColumns)
        heads += Cell(c.Head, EventWidth);
    heads += Cell("Day", 5);
    for (const double a : table.Altitude) {
        heads += Cell("Sun " + AltitudeName(a) + "° am", EventWidth);
        heads += Cell("Sun " + AltitudeName(a) + "° pm", EventWidth);
    }
    heads += Cell("Moonrise", EventWidth) + Cell("Moonset", EventWidth) + Cell("Lit", 6) +
             Cell("Phase", 5) + Cell("Phase name", 15) + "Phase events";
    return line + heads + "\n";
}

std::string AlmanacRowText(const TAlmanacTable& table, const TAlmanacRow& row) {
    const TAlmanacDay& day = row.Day;
    std::string line = Cell(DateText(row.Date), 10) +
                       Cell(Joined(OffsetsOfDay(table.Zone, row.Span), "/"), 13);
    for (const TSunEventColumn& c : MorningColumns)
        line += Cell(SunCell(table, row, day.*c.Pair, EventOf(day, c)), EventWidth);
    line += Cell(ClockText(table.Zone, day.Noon.Time, row.Date), 7) +
            Cell(Fixed(day.Noon.Altitude, 1), 6);
    for (const TSunEventColumn& c : EveningColumns)
        line += Cell(SunCell(table, row, day.*c.Pair, EventOf(day, c)), EventWidth);
    line += Cell(DayLengthText(day.DayLengthSeconds), 5);
    for (const TSunPair& pair : day.Extra) {
        line += Cell(SunCell(table, row, pair, pair.Morning), EventWidth);
        line += Cell(SunCell(table, row, pair, pair.Evening), EventWidth);
    }
    line += Cell(MoonCell(table, row, day.Moonrise), EventWidth) +
            Cell(MoonCell(table, row, day.Moonset), EventWidth) +
            Cell(Fixed(day.Fraction * 100, 1) + "%", 6) + Cell(Fixed(day.Phase, 2), 5) +
            Cell(day.PhaseName, 15) + PhaseEventsText(table, row);
    return line + "\n";
}

std::string AlmanacRowCsv(const TAlmanacTable& table, const TAlmanacRow& row) {
    const TAlmanacDay& day = row.Day;
    std::vector<std::string> fields{DateText(row.Date),
                                    Joined(OffsetsOfDay(table.Zone, row.Span), " ")};
    for (const TSunEventColumn& c : MorningColumns)
        CsvEvent(fields, table, EventOf(day, c));
    CsvEvent(fields, table, day.Noon);
    fields.push_back(Number(day.Noon.Altitude));
    for (const TSunEventColumn& c : EveningColumns)
        CsvEvent(fields, table, EventOf(day, c));
    fields.push_back(Number(day.DayLengthSeconds));
    for (const TPairColumn& p : PairColumns)
        fields.push_back(PairStateName((day.*p.Pair).State));
    for (const TSunPair& pair : day.Extra) {
        CsvEvent(fields, table, pair.Morning);
        CsvEvent(fields, table, pair.Evening);
        fields.push_back(PairStateName(pair.State));
    }
    CsvEvent(fields, table, day.Moonrise);
    CsvEvent(fields, table, day.Moonset);
    fields.push_back(PairStateName(day.MoonState));
    fields.push_back(Number(day.Fraction));
    fields.push_back(Number(day.Phase));
    fields.push_back(day.PhaseName);
    std::vector<std::string> phases, times;
    for (const TPhaseMoment& m : day.PhaseMoments) {
        phases.push_back(QuarterKeys[m.Quarter]);
        times.push_back(CsvTime(table, m.Time));
    }
    fields.push_back(Joined(phases, " "));
    fields.push_back(Joined(times, " "));
    return CsvRecord(fields);
}

std::string AlmanacRowJson(const TAlmanacTable& table, const TAlmanacRow& row) {
    const TAlmanacDay& day = row.Day;
    std::vector<std::string> offsets;
    for (const std::string& o : OffsetsOfDay(table.Zone, row.Span))
        offsets.push_back(JsonString(o));
    std::vector<std::string> sun;
    for (const TSunEventColumn& c : MorningColumns)
        sun.push_back(JsonField(c.Key, JsonEvent(table, EventOf(day, c), false)));
    sun.push_back(JsonField("solar_noon", JsonEvent(table, day.Noon, true)));
    for (const TSunEventColumn& c : EveningColumns)
        sun.push_back(JsonField(c.Key, JsonEvent(table, EventOf(day, c), false)));
    sun.push_back(JsonField("day_length_s", Number(day.DayLengthSeconds)));
    std::vector<std::string> states;
    for (const TPairColumn& p : PairColumns)
        states.push_back(JsonField(p.Key, JsonString(PairStateName((day.*p.Pair).State))));
    sun.push_back(JsonField("states", Object(states)));
    std::vector<std::string> altitudes;
    for (const TSunPair& pair : day.Extra)
        altitudes.push_back(Object({JsonField("altitude_deg", Number(pair.AltitudeDeg)),
                                    JsonField("morning", JsonEvent(table, pair.Morning, false)),
                                    JsonField("evening", JsonEvent(table, pair.Evening, false)),
                                    JsonField("state", JsonString(PairStateName(pair.State)))}));
    std::vector<std::string> phases;
    for (const TPhaseMoment& m : day.PhaseMoments)
        phases.push_back(Object(
            {JsonField("phase", JsonString(QuarterKeys[m.Quarter])),
             JsonField("utc", JsonString(IsoText(m.Time, true) + "Z")),
             JsonField("local", JsonString(LocalIsoText(table.Zone, m.Time, true)))}));
    const std::string moon = Object({JsonField("rise", JsonEvent(table, day.Moonrise, false)),
                                     JsonField("set", JsonEvent(table, day.Moonset, false)),
                                     JsonField("state", JsonString(PairStateName(day.MoonState))),
                                     JsonField("fraction", Number(day.Fraction)),
                                     JsonField("phase", Number(day.Phase)),
                                     JsonField("phase_name", JsonString(day.PhaseName)),
                                     JsonField("phases", Array(phases))});
    const std::string zone =
        table.Zone.Kind == TZoneKind::Named ? JsonString(table.Zone.Name) : "null";
    return Object({JsonField("model", JsonString(table.Model)),
                   JsonField("date", JsonString(DateText(row.Date))),
                   JsonField("latitude_deg", Number(table.Lat)),
                   JsonField("longitude_deg", Number(table.Lon)), JsonField("zone", zone),
                   JsonField("offsets", Array(offsets)), JsonField("sun", Object(sun)),
                   JsonField("altitudes", Array(altitudes)), JsonField("moon", moon)}) +
           "\n";
}

std::string AlmanacRow(const TAlmanacTable& table, const TAlmanacRow& row,
                       TAlmanacFormat format) {
    switch (format) {
    case TAlmanacFormat::Csv:
        return AlmanacRowCsv(table, row);
    case TAlmanacFormat::Json:
        return AlmanacRowJson(table, row);
    default:
        return AlmanacRowText(table, row);
    }
}
