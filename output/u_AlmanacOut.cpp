#include "u_AlmanacOut.h"

#include "u_JsonWriter.h"
#include "u_ShortestNumber.h"

#include "../almanac/u_DayEvents.h"
#include "../reports/u_Moon.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

const char* const QuarterNames[4] = {"new moon", "first quarter", "full moon", "last quarter"};
const char* const SeasonNames[4] = {"March equinox", "June solstice", "September equinox",
                                    "December solstice"};

namespace {

// ---- the columns

// An event of the Sun in the row's order: its names, the pair it belongs to and which of the
// two it is. The morning's come in the order of the day's pairs, the evening's in reverse.
struct TSunEventColumn {
    TDayEventName Name;
    TSunPair TAlmanacDay::*Pair;
    bool Morning;
};

constexpr std::array<TSunEventColumn, DayPairs.size()> MorningColumns = [] {
    std::array<TSunEventColumn, DayPairs.size()> columns{};
    for (std::size_t i = 0; i < DayPairs.size(); ++i)
        columns[i] = {DayPairs[i].Morning, DayPairs[i].Pair, true};
    return columns;
}();

constexpr std::array<TSunEventColumn, DayPairs.size()> EveningColumns = [] {
    std::array<TSunEventColumn, DayPairs.size()> columns{};
    for (std::size_t i = 0; i < DayPairs.size(); ++i) {
        const TDayPairRule& rule = DayPairs[DayPairs.size() - 1 - i];
        columns[i] = {rule.Evening, rule.Pair, false};
    }
    return columns;
}();

// ---- numbers and times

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

// A moment's whole milliseconds from the origin, rounded as DecodeDateTime rounds them.
double WholeMilliseconds(TDateTime v) {
    return std::nearbyint(v * MillisecondsPerDay);
}

// The zone as one row asks it: the offset in force from the day's first moment is taken once,
// for every moment up to the zone's next change. Moments are taken as they are shown, in
// whole milliseconds, both here and in the zone's lookup: one that shows as the change's
// millisecond is in the offset that starts there.
struct TRowZone {
    const TZone& Zone;
    TOffsetSpan Day;
    double FromMilliseconds, ToMilliseconds; // of Day.From and Day.To
    std::string DayOffsetText;               // OffsetText(Day.Offset)
    TKeptDates& Dates;                       // the texts of the row's dates
};

TRowZone RowZone(const TZone& zone, const TAlmanacDaySpan& span, TRowWriterCache& cache) {
    TKeptOffsetSpan& kept = cache.OffsetSpan;
    const bool known = zone.Kind == TZoneKind::Named && kept.Rules == zone.Rules &&
                       span.Start >= kept.Day.From && span.Start < kept.Day.To;
    if (!known) {
        const TOffsetSpan day = OffsetSpanAt(zone, span.Start);
        if (zone.Kind != TZoneKind::Named)
            return {zone,
                    day,
                    WholeMilliseconds(day.From),
                    WholeMilliseconds(day.To),
                    OffsetText(day.Offset),
                    cache.Dates};
        kept = {zone.Rules, day, OffsetText(day.Offset)};
    }
    return {zone,      kept.Day,   WholeMilliseconds(kept.Day.From), WholeMilliseconds(kept.Day.To),
            kept.Text, cache.Dates};
}

long OffsetAt(const TRowZone& zone, TDateTime utc) {
    const double ms = WholeMilliseconds(utc);
    return ms >= zone.FromMilliseconds && ms < zone.ToMilliseconds
               ? zone.Day.Offset
               : OffsetSecondsAt(zone.Zone, ms / MillisecondsPerDay);
}

// A moment as the zone shows it: the local moment and the offset in force then.
struct TShown {
    TDateTime Local;
    long Offset;
};

// The local moment is the UTC moment's whole milliseconds (rounded as DecodeDateTime rounds
// them) plus the offset's, so that both read the same seconds and milliseconds.
TShown Shown(const TRowZone& zone, TDateTime utc) {
    const long offset = OffsetAt(zone, utc);
    const double ms = WholeMilliseconds(utc) + double(offset) * 1000;
    return {ms / MillisecondsPerDay, offset};
}

// Writes the digits of value, count of them, at p; returns the end.
char* PutDigits(char* p, int value, int count) {
    for (int i = count - 1; i >= 0; --i, value /= 10)
        p[i] = char('0' + value % 10);
    return p + count;
}

void AppendDigits(std::string& text, int value, int count) {
    char digits[12];
    text.append(digits, PutDigits(digits, value, count));
}

// Writes the two digits of value, 0 to 99, at p; returns the end.
char* PutTwoDigits(char* p, int value) {
    std::memcpy(p, DigitPairs + 2 * value, 2);
    return p + 2;
}

// Writes "YYYY-MM-DDTHH:MM:SS", rounded to the second, or with ".mmm" to the millisecond, at
// p (room for 23 characters); returns the end.
char* PutIso(char* p, TDateTime moment, bool milliseconds) {
    TDateTimeFields f;
    if (milliseconds) {
        f = DecodeDateTime(moment);
    } else {
        const std::int64_t ms = MillisecondsOf(moment);
        const std::int64_t s = ms >= 0 ? (ms + 500) / 1000 : -((-ms + 499) / 1000);
        f = DecodeDateTime(double(s) / 86400.0);
    }
    p = PutDigits(p, f.Year, 4);
    *p++ = '-';
    p = PutTwoDigits(p, f.Month);
    *p++ = '-';
    p = PutTwoDigits(p, f.Day);
    *p++ = 'T';
    p = PutTwoDigits(p, f.Hour);
    *p++ = ':';
    p = PutTwoDigits(p, f.Minute);
    *p++ = ':';
    p = PutTwoDigits(p, f.Second);
    if (milliseconds) {
        *p++ = '.';
        p = PutDigits(p, f.Millisecond, 3);
    }
    return p;
}

std::string IsoText(TDateTime moment, bool milliseconds) {
    char text[32];
    return std::string(text, PutIso(text, moment, milliseconds));
}

// Writes a date (its midnight as a day count) as "YYYY-MM-DD" at p (room for 10 characters);
// returns the end.
char* PutDate(char* p, TDateTime date) {
    const TDateTimeFields f = DecodeDateTime(date);
    p = PutDigits(p, f.Year, 4);
    *p++ = '-';
    p = PutTwoDigits(p, f.Month);
    *p++ = '-';
    return PutTwoDigits(p, f.Day);
}

// Writes the offset's text at p (room for 24 characters); returns the end.
char* PutOffset(char* p, const TRowZone& zone, long offset) {
    const auto put = [p](const std::string& text) {
        const std::size_t n = std::min<std::size_t>(text.size(), 24);
        std::memcpy(p, text.data(), n);
        return p + n;
    };
    return offset == zone.Day.Offset ? put(zone.DayOffsetText) : put(OffsetText(offset));
}

// Moments within a hundred million days of the origin have an exact count of milliseconds
// (below 2^53); the calendar's span is some 3.7 million days.
constexpr double CountableDays = 1e8;
constexpr std::int64_t MillisecondsADay = 86400000;

// A count of milliseconds from the origin as its whole days and the milliseconds into the
// last of them.
struct TDayAndClock {
    std::int64_t Day;
    int Milliseconds;
};

TDayAndClock DayAndClock(std::int64_t ms) {
    std::int64_t day = ms / MillisecondsADay;
    std::int64_t msOfDay = ms % MillisecondsADay;
    if (msOfDay < 0) {
        msOfDay += MillisecondsADay;
        --day;
    }
    return {day, static_cast<int>(msOfDay)};
}

// Writes the day's "YYYY-MM-DD" at p (room for 10 characters); returns the end. The texts of
// the last two dates are kept: a row's moments fall on one or two dates.
char* PutKeptDate(char* p, TKeptDates& kept, std::int64_t day) {
    TKeptDate* date = kept.Dates[0].Day == day   ? &kept.Dates[0]
                      : kept.Dates[1].Day == day ? &kept.Dates[1]
                                                 : nullptr;
    if (!date) {
        date = &kept.Dates[kept.Next];
        kept.Next = 1 - kept.Next;
        const TDateTimeFields f = DecodeDateTime(double(day));
        char* q = PutDigits(date->Text, f.Year, 4);
        *q++ = '-';
        q = PutTwoDigits(q, f.Month);
        *q++ = '-';
        PutTwoDigits(q, f.Day);
        date->Day = day;
    }
    std::memcpy(p, date->Text, sizeof date->Text);
    return p + sizeof date->Text;
}

// Writes "THH:MM:SS" for the whole seconds of a day at p; returns the end.
char* PutClock(char* p, int seconds) {
    const int minutes = seconds / 60;
    *p++ = 'T';
    p = PutTwoDigits(p, minutes / 60);
    *p++ = ':';
    p = PutTwoDigits(p, minutes % 60);
    *p++ = ':';
    return PutTwoDigits(p, seconds % 60);
}

// Writes "YYYY-MM-DDTHH:MM:SS.mmm" for a count of milliseconds from the origin at p (room for
// 23 characters); returns the end.
char* PutIsoMilliseconds(char* p, TKeptDates& kept, std::int64_t ms) {
    const TDayAndClock t = DayAndClock(ms);
    p = PutKeptDate(p, kept, t.Day);
    p = PutClock(p, t.Milliseconds / 1000);
    const int milliseconds = t.Milliseconds % 1000;
    *p++ = '.';
    *p++ = char('0' + milliseconds / 100);
    return PutTwoDigits(p, milliseconds % 100);
}

// Writes "YYYY-MM-DDTHH:MM:SS" for a count of milliseconds from the origin rounded to the
// nearest second, halves up, as PutIso rounds it, at p (room for 19 characters); returns the
// end.
char* PutIsoSeconds(char* p, TKeptDates& kept, std::int64_t ms) {
    const std::int64_t s = ms >= 0 ? (ms + 500) / 1000 : -((-ms + 499) / 1000);
    const TDayAndClock t = DayAndClock(s * 1000);
    p = PutKeptDate(p, kept, t.Day);
    return PutClock(p, t.Milliseconds / 1000);
}

// Writes the moment's local time in ISO 8601 with its offset at p (room for 48 characters:
// an offset's text has at most 24); returns the end.
char* PutLocalIso(char* p, const TRowZone& zone, TDateTime utc, bool milliseconds) {
    const TShown shown = Shown(zone, utc);
    p = PutIso(p, shown.Local, milliseconds);
    return PutOffset(p, zone, shown.Offset);
}

// The local time rounded to the nearest minute as "HH:MM", with "+1" (or "-1") where that
// falls on the next (or the previous) local date of the row.
std::string ClockText(const TRowZone& zone, TDateTime utc, TDateTime rowDate) {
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
std::string LocalIsoText(const TRowZone& zone, TDateTime utc, bool milliseconds) {
    char text[64];
    return std::string(text, PutLocalIso(text, zone, utc, milliseconds));
}

std::string OffsetTextAt(const TRowZone& zone, TDateTime utc) {
    return OffsetText(OffsetAt(zone, utc));
}

// A state that is not a crossing in words: in full ("up all day"), or in the short form that
// a narrow cell holds ("up").
std::string StateWords(TPairState state, bool full) {
    if (state == TPairState::AlwaysUp)
        return full ? "up all day" : "up";
    return full ? "down all day" : "down";
}

// A state in its own column: its words in full, or "crosses".
std::string StateText(TPairState state) {
    return state == TPairState::Crosses ? "crosses" : StateWords(state, true);
}

// The offsets in force in the day: at its first moment and at its last second.
std::vector<std::string> OffsetsOfDay(const TRowZone& zone, const TAlmanacDaySpan& span) {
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

const TSunPair& PairOf(const TAlmanacDay& day, const TAlmanacField& f) {
    return day.*DayPairs[f.Pair].Pair;
}

const TMaybeEvent& EventOf(const TAlmanacDay& day, const TAlmanacField& f) {
    const TSunPair& pair = PairOf(day, f);
    return f.Morning ? pair.Morning : pair.Evening;
}

// ---- text

// An event's cell in the full table holds "down all day"; in the others "HH:MM+1", or the
// head when that is wider.
constexpr int FullEventWidth = 12;
constexpr int CompactEventWidth = 7;
constexpr int StateWidth = 12; // "down all day"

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

std::string SunCell(const TRowZone& zone, const TAlmanacRow& row, const TSunPair& pair,
                    const TMaybeEvent& event, bool full) {
    if (pair.State != TPairState::Crosses)
        return StateWords(pair.State, full);
    return event ? ClockText(zone, event->Time, row.Date) : "-";
}

std::string MoonCell(const TRowZone& zone, const TAlmanacRow& row, const TMaybeEvent& event,
                     bool full) {
    if (row.Day.MoonState != TPairState::Crosses)
        return StateWords(row.Day.MoonState, full);
    return event ? ClockText(zone, event->Time, row.Date) : "-";
}

std::string DayLengthText(double seconds) {
    const long minutes = std::lround(seconds / 60);
    return Printf("%.2ld:%.2ld", minutes / 60, minutes % 60);
}

std::string PhaseEventsText(const TRowZone& zone, const TAlmanacRow& row) {
    std::vector<std::string> parts;
    for (const TPhaseMoment& m : row.Day.PhaseMoments)
        parts.push_back(std::string(QuarterNames[m.Quarter]) + " " +
                        ClockText(zone, m.Time, row.Date));
    return parts.empty() ? "-" : Joined(parts, ", ");
}

std::string SeasonEventsText(const TRowZone& zone, const TAlmanacRow& row) {
    std::vector<std::string> parts;
    for (const TSeasonMoment& m : row.Day.SeasonMoments)
        parts.push_back(std::string(SeasonNames[m.Season]) + " " +
                        ClockText(zone, m.Time, row.Date));
    return parts.empty() ? "-" : Joined(parts, ", ");
}

// The heads of the states' own columns, by the pair's state key.
constexpr struct {
    const char* StateKey;
    const char* Head;
} StateHeads[] = {
    {"astronomical", "Astro state"}, {"nautical", "Naut. state"},
    {"civil", "Civil state"},        {"blue_hour", "Blue state"},
    {"sunrise_sunset", "Sun state"}, {"golden_hour", "Golden state"},
};

std::string StateHead(std::size_t pair) {
    for (const auto& h : StateHeads)
        if (std::strcmp(h.StateKey, DayPairs[pair].StateKey) == 0)
            return h.Head;
    return DayPairs[pair].StateKey;
}

// A column of the text table: its head and the width of its cells.
struct TTextColumn {
    std::string Head;
    int Width;
};

// A field's columns in the text table, and its cells in a row: one, or two for noon (its time
// and the Sun's altitude then).
struct TTextColumns {
    TTextColumn First;
    std::optional<TTextColumn> Second = std::nullopt;
};

struct TTextCells {
    std::string First;
    std::optional<std::string> Second = std::nullopt;
};

// An event's column: the full table's head and cell, or a cell as wide as the head or
// "HH:MM+1"; the compact table calls civil dawn and dusk simply dawn and dusk.
TTextColumn EventColumn(const std::string& head, bool full) {
    if (full)
        return {head, FullEventWidth};
    return {head, std::max(CompactEventWidth, int(WidthOf(head)))};
}

std::string SunEventHead(const TAlmanacField& f, bool full) {
    const TDayPairRule& rule = DayPairs[f.Pair];
    if (!full && std::strcmp(rule.StateKey, "civil") == 0)
        return f.Morning ? "Dawn" : "Dusk";
    return f.Morning ? rule.Morning.Head : rule.Evening.Head;
}

// The columns of a field in the text table.
TTextColumns TextColumns(const TAlmanacField& f, const TAlmanacTable& table, bool full) {
    const auto sunAt = [&](const char* what) {
        return "Sun " + AltitudeName(table.Altitude[f.Altitude]) + "° " + what;
    };
    switch (f.Kind) {
    case TFieldKind::Offsets:
        return {{"Offset", 13}};
    case TFieldKind::SunEvent:
        return {EventColumn(SunEventHead(f, full), full)};
    case TFieldKind::SolarNoon:
        return {{"Noon", 7}, TTextColumn{"Alt°", 6}};
    case TFieldKind::DayLength:
        return {{"Day", 5}};
    case TFieldKind::PairState:
        return {{StateHead(f.Pair), StateWidth}};
    case TFieldKind::AltitudeMorning:
        return {EventColumn(sunAt("am"), full)};
    case TFieldKind::AltitudeEvening:
        return {EventColumn(sunAt("pm"), full)};
    case TFieldKind::AltitudeState:
        return {{sunAt("state"), std::max(StateWidth, int(WidthOf(sunAt("state"))))}};
    case TFieldKind::Moonrise:
        return {EventColumn("Moonrise", full)};
    case TFieldKind::Moonset:
        return {EventColumn("Moonset", full)};
    case TFieldKind::MoonState:
        return {{"Moon state", StateWidth}};
    case TFieldKind::MoonFraction:
        return {{"Lit", 6}};
    case TFieldKind::MoonPhase:
        return {{"Phase", 5}};
    case TFieldKind::MoonPhaseName:
        return {{"Phase name", 15}};
    case TFieldKind::PhaseEvents:
        return {{"Phase events", 19}}; // "first quarter 05:01"
    case TFieldKind::SeasonEvents:
        return {{"Season events", 23}}; // "September equinox 18:19"
    }
    return {};
}

// The cells of a field in a row, as TextColumns lays them out.
TTextCells TextCells(const TAlmanacField& f, const TRowZone& zone, const TAlmanacRow& row,
                     bool full) {
    const TAlmanacDay& day = row.Day;
    switch (f.Kind) {
    case TFieldKind::Offsets:
        return {Joined(OffsetsOfDay(zone, row.Span), "/")};
    case TFieldKind::SunEvent:
        return {SunCell(zone, row, PairOf(day, f), EventOf(day, f), full)};
    case TFieldKind::SolarNoon:
        return {ClockText(zone, day.Noon.Time, row.Date), Fixed(day.Noon.Altitude, 1)};
    case TFieldKind::DayLength:
        return {DayLengthText(day.DayLengthSeconds)};
    case TFieldKind::PairState:
        return {StateText(PairOf(day, f).State)};
    case TFieldKind::AltitudeMorning:
        return {SunCell(zone, row, day.Extra[f.Altitude], day.Extra[f.Altitude].Morning, full)};
    case TFieldKind::AltitudeEvening:
        return {SunCell(zone, row, day.Extra[f.Altitude], day.Extra[f.Altitude].Evening, full)};
    case TFieldKind::AltitudeState:
        return {StateText(day.Extra[f.Altitude].State)};
    case TFieldKind::Moonrise:
        return {MoonCell(zone, row, day.Moonrise, full)};
    case TFieldKind::Moonset:
        return {MoonCell(zone, row, day.Moonset, full)};
    case TFieldKind::MoonState:
        return {StateText(day.MoonState)};
    case TFieldKind::MoonFraction:
        return {Fixed(day.Fraction * 100, 1) + "%"};
    case TFieldKind::MoonPhase:
        return {Fixed(day.Phase, 2)};
    case TFieldKind::MoonPhaseName:
        return {day.PhaseName};
    case TFieldKind::PhaseEvents:
        return {PhaseEventsText(zone, row)};
    case TFieldKind::SeasonEvents:
        return {SeasonEventsText(zone, row)};
    }
    return {};
}

// The line of cells ended: without the last cell's padding, so that no line ends in blanks
// (no cell's text does).
std::string EndedLine(std::string line) {
    line.erase(line.find_last_not_of(' ') + 1);
    return line + "\n";
}

constexpr std::size_t TitleWidth = 100;

// The text cut into lines of at most TitleWidth characters, each ending in "\n".
std::string WrappedLines(const std::string& text) {
    std::string lines, line;
    std::size_t width = 0;
    for (const char c : text) {
        const bool starts = (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        if (starts && width == TitleWidth) {
            lines += line + "\n";
            line.clear();
            width = 0;
        }
        line += c;
        width += starts;
    }
    return lines + line + "\n";
}

// The lines above the heads: the place, the zone and the model (the zone's name on lines of
// its own when it would make the line too long), how times are shown, and in the compact
// table what its short states mean.
std::string TextTitle(const TAlmanacTable& table, bool full) {
    const std::string place = Fixed(std::fabs(table.Lat), 5) + "° " + (table.Lat < 0 ? "S" : "N") +
                              ", " + Fixed(std::fabs(table.Lon), 5) + "° " +
                              (table.Lon < 0 ? "W" : "E");
    const std::string model = ModelName(table.Model);
    std::string title =
        "Almanac for " + place + ", zone " + table.Zone.Name + ", model " + model + ".\n";
    if (WidthOf(title) - 1 > TitleWidth)
        title = "Almanac for " + place + ", model " + model + ", in the zone named\n" +
                WrappedLines(table.Zone.Name);
    title += "Local times HH:MM, rounded to the nearest minute; +1 marks the next day, -1 the "
             "day before.\n";
    if (!full)
        title += "up, down: the Sun or the Moon stays above or below that event's altitude all "
                 "day.\n";
    return title;
}

// Room in out for a row of about the given length, growing as a string grows.
void ReserveRowRoom(std::string& out, std::size_t row) {
    if (out.capacity() - out.size() < row)
        out.reserve(std::max(2 * out.capacity(), out.size() + row));
}

// ---- JSON

// An event as an object of its UTC and local times and the body's azimuth (and altitude), or
// null when it does not happen.
void PutEvent(TJsonWriter& w, const TRowZone& zone, const TMaybeEvent& event, bool withAltitude) {
    if (!event) {
        PutNull(w);
        return;
    }
    // The texts of the two moments take at most 23 + 48 characters, the keys 47, each
    // number its room.
    char* p = PutText(Room(w, 128 + 2 * ShortestRoom), "{\"utc\":\"");
    if (std::fabs(event->Time) <= CountableDays) {
        // The UTC and the local text from one count of milliseconds, as PutIso and
        // PutLocalIso would write them.
        const auto ms = static_cast<std::int64_t>(WholeMilliseconds(event->Time));
        const long offset = OffsetAt(zone, event->Time);
        p = PutIsoMilliseconds(p, zone.Dates, ms);
        p = PutText(p, "Z\",\"local\":\"");
        p = PutIsoMilliseconds(p, zone.Dates, ms + std::int64_t(offset) * 1000);
        p = PutOffset(p, zone, offset);
    } else {
        p = PutIso(p, event->Time, true);
        p = PutText(p, "Z\",\"local\":\"");
        p = PutLocalIso(p, zone, event->Time, true);
    }
    p = PutText(p, "\",\"azimuth_deg\":");
    p = PutShortest(p, event->Azimuth);
    if (withAltitude) {
        p = PutText(p, ",\"altitude_deg\":");
        p = PutShortest(p, event->Altitude);
    }
    *p++ = '}';
    w.P = p;
}

void PutEventMember(TJsonWriter& w, const char* key, const TRowZone& zone, const TMaybeEvent& event,
                    bool withAltitude = false) {
    PutKey(w, key);
    PutEvent(w, zone, event, withAltitude);
}

// The row's first members: the batch's id and line, the model, the date, the place, the zone
// (null for a fixed offset), and when chosen the offsets in force in the day.
void PutRowHead(TJsonWriter& w, const TAlmanacTable& table, const TAlmanacRow& row,
                const TRowZone& zone, const TBatchId* batch, const TFieldSet& set) {
    if (batch) {
        PutKey(w, "id");
        PutRaw(w, batch->Json);
        PutKey(w, "line");
        PutRaw(w, std::to_string(batch->Line));
    }
    PutKey(w, "model");
    PutString(w, ModelName(table.Model));
    PutKey(w, "date");
    PutString(w, DateText(row.Date));
    PutKey(w, "latitude_deg");
    PutNumber(w, table.Lat);
    PutKey(w, "longitude_deg");
    PutNumber(w, table.Lon);
    PutKey(w, "zone");
    if (table.Zone.Kind != TZoneKind::Fixed)
        PutString(w, table.Zone.Name);
    else
        PutNull(w);
    if (!set.Offsets)
        return;
    PutKey(w, "offsets");
    Put(w, "[");
    for (const std::string& o : OffsetsOfDay(zone, row.Span)) {
        PutComma(w);
        PutString(w, o);
    }
    Put(w, "]");
}

bool AnyOf(const std::array<bool, DayPairs.size()>& chosen) {
    return std::find(chosen.begin(), chosen.end(), true) != chosen.end();
}

bool AnySun(const TFieldSet& set) {
    return AnyOf(set.MorningEvents) || AnyOf(set.EveningEvents) || AnyOf(set.States) ||
           set.SolarNoon || set.DayLength || set.SeasonEvents;
}

bool AnyMoon(const TFieldSet& set) {
    return set.Moonrise || set.Moonset || set.MoonState || set.MoonFraction || set.MoonPhase ||
           set.MoonPhaseName || set.PhaseEvents;
}

bool AnyOf(const TFieldSet::TAltitude& a) {
    return a.Morning || a.Evening || a.State;
}

// The states of the day's pairs that are chosen.
void PutStatesObject(TJsonWriter& w, const TAlmanacDay& day, const TFieldSet& set) {
    Put(w, "{");
    for (std::size_t i = 0; i < DayPairs.size(); ++i) {
        if (!set.States[i])
            continue;
        PutKey(w, DayPairs[i].StateKey);
        PutString(w, PairStateName((day.*DayPairs[i].Pair).State));
    }
    Put(w, "}");
}

// Moments of the day, each an object of its kind's key (under the member name given) and its
// UTC and local times: the quarters the Moon reaches, the equinox or solstice.
template <class TMoment>
void PutMomentsArray(TJsonWriter& w, const std::vector<TMoment>& moments, const char* member,
                     int TMoment::*kind, const char* const (&keys)[4], const TRowZone& zone) {
    Put(w, "[");
    for (const TMoment& m : moments) {
        PutComma(w);
        Put(w, "{");
        PutKey(w, member);
        PutString(w, keys[m.*kind]);
        PutKey(w, "utc");
        PutString(w, IsoText(m.Time, true) + "Z");
        PutKey(w, "local");
        PutString(w, LocalIsoText(zone, m.Time, true));
        Put(w, "}");
    }
    Put(w, "]");
}

// The Sun's events in the row's order, the day's length, the states of the day's pairs and
// the seasons, those chosen.
void PutSunObject(TJsonWriter& w, const TAlmanacDay& day, const TRowZone& zone,
                  const TFieldSet& set) {
    Put(w, "{");
    for (std::size_t i = 0; i < MorningColumns.size(); ++i)
        if (set.MorningEvents[i])
            PutEventMember(w, MorningColumns[i].Name.Key, zone, EventOf(day, MorningColumns[i]));
    if (set.SolarNoon)
        PutEventMember(w, "solar_noon", zone, day.Noon, true);
    for (std::size_t i = 0; i < EveningColumns.size(); ++i)
        if (set.EveningEvents[DayPairs.size() - 1 - i])
            PutEventMember(w, EveningColumns[i].Name.Key, zone, EventOf(day, EveningColumns[i]));
    if (set.DayLength) {
        PutKey(w, "day_length_s");
        PutNumber(w, day.DayLengthSeconds);
    }
    if (AnyOf(set.States)) {
        PutKey(w, "states");
        PutStatesObject(w, day, set);
    }
    if (set.SeasonEvents) {
        PutKey(w, "seasons");
        PutMomentsArray(w, day.SeasonMoments, "season", &TSeasonMoment::Season, SeasonKeys, zone);
    }
    Put(w, "}");
}

// The Sun at each altitude asked for, where any of its members is chosen: its altitude, and
// those chosen of its morning and evening moments and their state.
void PutAltitudesArray(TJsonWriter& w, const TAlmanacDay& day, const TRowZone& zone,
                       const TFieldSet& set) {
    Put(w, "[");
    for (std::size_t i = 0; i < day.Extra.size(); ++i) {
        const TSunPair& pair = day.Extra[i];
        const TFieldSet::TAltitude& chosen = set.Altitudes[i];
        if (!AnyOf(chosen))
            continue;
        PutComma(w);
        Put(w, "{");
        PutKey(w, "altitude_deg");
        PutNumber(w, pair.AltitudeDeg);
        if (chosen.Morning)
            PutEventMember(w, "morning", zone, pair.Morning);
        if (chosen.Evening)
            PutEventMember(w, "evening", zone, pair.Evening);
        if (chosen.State) {
            PutKey(w, "state");
            PutString(w, PairStateName(pair.State));
        }
        Put(w, "}");
    }
    Put(w, "]");
}

// The Moon's rise and set, its state, its illumination at local noon and its phases, those
// chosen.
void PutMoonObject(TJsonWriter& w, const TAlmanacDay& day, const TRowZone& zone,
                   const TFieldSet& set) {
    Put(w, "{");
    if (set.Moonrise)
        PutEventMember(w, "rise", zone, day.Moonrise);
    if (set.Moonset)
        PutEventMember(w, "set", zone, day.Moonset);
    if (set.MoonState) {
        PutKey(w, "state");
        PutString(w, PairStateName(day.MoonState));
    }
    if (set.MoonFraction) {
        PutKey(w, "fraction");
        PutNumber(w, day.Fraction);
    }
    if (set.MoonPhase) {
        PutKey(w, "phase");
        PutNumber(w, day.Phase);
    }
    if (set.MoonPhaseName) {
        PutKey(w, "phase_name");
        PutString(w, day.PhaseName);
    }
    if (set.PhaseEvents) {
        PutKey(w, "phases");
        PutMomentsArray(w, day.PhaseMoments, "phase", &TPhaseMoment::Quarter, QuarterKeys, zone);
    }
    Put(w, "}");
}

// ---- CSV
//
// A record goes through the JSON writer's buffer into the string, field by field, each after
// its comma: numbers, times and the program's own keys as they stand (nothing in them needs
// quotes), the texts that may hold a comma or a quote (a request's id, an error, the phase's
// name) quoted where they do. Numbers are the JSON rows' shortest texts; a time is the local
// time to the second with its offset, from the same count of milliseconds and kept dates as
// the JSON rows' times.

// A field as RFC 4180 has it: quoted where it holds a comma, a quote or a line end.
void PutCsvText(TJsonWriter& w, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos)
        return PutRaw(w, text);
    Put(w, "\"");
    for (std::size_t quote; (quote = text.find('"')) != std::string_view::npos;) {
        PutRaw(w, text.substr(0, quote + 1));
        Put(w, "\"");
        text.remove_prefix(quote + 1);
    }
    PutRaw(w, text);
    Put(w, "\"");
}

// Writes the moment's local time to the second with its offset at p (room for 48
// characters), as PutLocalIso writes it; returns the end.
char* PutCsvTime(char* p, const TRowZone& zone, TDateTime utc) {
    if (!(std::fabs(utc) <= CountableDays))
        return PutLocalIso(p, zone, utc, false);
    // The local time from the UTC moment's count of milliseconds, as Shown takes it.
    const long offset = OffsetAt(zone, utc);
    const auto ms = static_cast<std::int64_t>(WholeMilliseconds(utc)) + std::int64_t(offset) * 1000;
    p = PutIsoSeconds(p, zone.Dates, ms);
    return PutOffset(p, zone, offset);
}

void PutCsvNumber(TJsonWriter& w, double value) {
    char* p = Room(w, 1 + ShortestRoom);
    *p++ = ',';
    w.P = PutShortest(p, value);
}

// A name of the program's own, which needs no quotes.
void PutCsvName(TJsonWriter& w, const char* name) {
    Put(w, ",");
    PutRaw(w, name);
}

// The event's two fields: its local time and the body's azimuth, empty when it does not
// happen.
void PutCsvEvent(TJsonWriter& w, const TRowZone& zone, const TMaybeEvent& event) {
    if (!event)
        return Put(w, ",,");
    char* p = Room(w, 2 + 48 + ShortestRoom);
    *p++ = ',';
    p = PutCsvTime(p, zone, event->Time);
    *p++ = ',';
    w.P = PutShortest(p, event->Azimuth);
}

// The offsets in force in the day, as OffsetsOfDay finds them, with a blank between them.
void PutCsvOffsets(TJsonWriter& w, const TRowZone& zone, const TAlmanacDaySpan& span) {
    const long first = OffsetAt(zone, span.Start);
    const long last = OffsetAt(zone, span.End - 1.0 / 86400);
    char* p = Room(w, 2 + 2 * 24);
    *p++ = ',';
    p = PutOffset(p, zone, first);
    if (last != first) {
        *p++ = ' ';
        p = PutOffset(p, zone, last);
    }
    w.P = p;
}

// The quarters the Moon reaches in the day: their keys, then their local times, each with a
// blank between them.
void PutCsvPhases(TJsonWriter& w, const TRowZone& zone, const TAlmanacDay& day) {
    Put(w, ",");
    for (std::size_t i = 0; i < day.PhaseMoments.size(); ++i) {
        if (i > 0)
            Put(w, " ");
        PutRaw(w, QuarterKeys[day.PhaseMoments[i].Quarter]);
    }
    Put(w, ",");
    for (std::size_t i = 0; i < day.PhaseMoments.size(); ++i) {
        char* p = Room(w, 1 + 48);
        if (i > 0)
            *p++ = ' ';
        w.P = PutCsvTime(p, zone, day.PhaseMoments[i].Time);
    }
}

void PutCsvSeasons(TJsonWriter& w, const TRowZone& zone, const TAlmanacDay& day) {
    Put(w, ",");
    for (std::size_t i = 0; i < day.SeasonMoments.size(); ++i) {
        if (i > 0)
            Put(w, " ");
        PutRaw(w, SeasonKeys[day.SeasonMoments[i].Season]);
    }
    Put(w, ",");
    for (std::size_t i = 0; i < day.SeasonMoments.size(); ++i) {
        char* p = Room(w, 1 + 48);
        if (i > 0)
            *p++ = ' ';
        w.P = PutCsvTime(p, zone, day.SeasonMoments[i].Time);
    }
}

std::string CsvRecord(const std::vector<std::string>& fields) {
    std::string line;
    {
        TJsonWriter w(line);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0)
                Put(w, ",");
            PutCsvText(w, fields[i]);
        }
        Put(w, "\r\n");
    }
    return line;
}

bool IsEvent(TFieldKind kind) {
    return kind == TFieldKind::SunEvent || kind == TFieldKind::SolarNoon ||
           kind == TFieldKind::AltitudeMorning || kind == TFieldKind::AltitudeEvening ||
           kind == TFieldKind::Moonrise || kind == TFieldKind::Moonset;
}

// The columns of a field: its name, an event's azimuth after it, noon's altitude after that,
// the phases' times after the phases.
void CsvHeads(std::vector<std::string>& heads, const TAlmanacField& f) {
    heads.push_back(f.Name);
    if (IsEvent(f.Kind))
        heads.push_back(f.Name + "_azimuth_deg");
    if (f.Kind == TFieldKind::SolarNoon)
        heads.push_back("solar_noon_altitude_deg");
    if (f.Kind == TFieldKind::PhaseEvents)
        heads.push_back("phase_event_times");
    if (f.Kind == TFieldKind::SeasonEvents)
        heads.push_back("season_event_times");
}

std::vector<std::string> CsvHeads(const TAlmanacFields& fields) {
    std::vector<std::string> heads{"date"};
    for (const TAlmanacField& f : fields.Columns)
        CsvHeads(heads, f);
    return heads;
}

// The field's values in a row, as CsvHeads names them, each after its comma.
void PutCsvValues(TJsonWriter& w, const TAlmanacField& f, const TRowZone& zone,
                  const TAlmanacRow& row) {
    const TAlmanacDay& day = row.Day;
    switch (f.Kind) {
    case TFieldKind::Offsets:
        return PutCsvOffsets(w, zone, row.Span);
    case TFieldKind::SunEvent:
        return PutCsvEvent(w, zone, EventOf(day, f));
    case TFieldKind::SolarNoon:
        PutCsvEvent(w, zone, day.Noon);
        return PutCsvNumber(w, day.Noon.Altitude);
    case TFieldKind::DayLength:
        return PutCsvNumber(w, day.DayLengthSeconds);
    case TFieldKind::PairState:
        return PutCsvName(w, PairStateName(PairOf(day, f).State));
    case TFieldKind::AltitudeMorning:
        return PutCsvEvent(w, zone, day.Extra[f.Altitude].Morning);
    case TFieldKind::AltitudeEvening:
        return PutCsvEvent(w, zone, day.Extra[f.Altitude].Evening);
    case TFieldKind::AltitudeState:
        return PutCsvName(w, PairStateName(day.Extra[f.Altitude].State));
    case TFieldKind::Moonrise:
        return PutCsvEvent(w, zone, day.Moonrise);
    case TFieldKind::Moonset:
        return PutCsvEvent(w, zone, day.Moonset);
    case TFieldKind::MoonState:
        return PutCsvName(w, PairStateName(day.MoonState));
    case TFieldKind::MoonFraction:
        return PutCsvNumber(w, day.Fraction);
    case TFieldKind::MoonPhase:
        return PutCsvNumber(w, day.Phase);
    case TFieldKind::MoonPhaseName:
        Put(w, ",");
        return PutCsvText(w, day.PhaseName);
    case TFieldKind::PhaseEvents:
        return PutCsvPhases(w, zone, day);
    case TFieldKind::SeasonEvents:
        return PutCsvSeasons(w, zone, day);
    }
}

} // namespace

std::string FoundEventsHeader(TAlmanacFormat format) {
    return format == TAlmanacFormat::Csv ? "event,utc,local,azimuth_deg\r\n" : "";
}

std::string FoundEventText(const TZone& zone, const TFoundEvent& event, TAlmanacFormat format) {
    TRowWriterCache cache;
    const TRowZone rowZone = RowZone(zone, {event.Utc, event.Utc + 1, event.Utc}, cache);
    std::string line;
    {
        TJsonWriter w(line);
        if (format == TAlmanacFormat::Text) {
            PutRaw(w, event.Key + " " + LocalIsoText(rowZone, event.Utc, false));
        } else if (format == TAlmanacFormat::Csv) {
            PutRaw(w, event.Key + "," + IsoText(event.Utc, false) + "Z," +
                          LocalIsoText(rowZone, event.Utc, false) + ",");
            if (event.AzimuthDeg)
                PutNumber(w, *event.AzimuthDeg);
        } else {
            Put(w, "{");
            PutKey(w, "event");
            PutString(w, event.Key);
            PutKey(w, "utc");
            PutString(w, IsoText(event.Utc, true) + "Z");
            PutKey(w, "local");
            PutString(w, LocalIsoText(rowZone, event.Utc, true));
            PutKey(w, "azimuth_deg");
            if (event.AzimuthDeg)
                PutNumber(w, *event.AzimuthDeg);
            else
                PutNull(w);
            Put(w, "}");
        }
    }
    return line + (format == TAlmanacFormat::Csv ? "\r\n" : "\n");
}

std::string DateText(TDateTime date) {
    char text[16];
    return std::string(text, PutDate(text, date));
}

std::string BatchHeader(TAlmanacFormat format, const TAlmanacFields& fields) {
    if (format != TAlmanacFormat::Csv)
        return "";
    std::vector<std::string> heads{"id", "line"};
    const std::vector<std::string> almanac = CsvHeads(fields);
    heads.insert(heads.end(), almanac.begin(), almanac.end());
    heads.push_back("error");
    return CsvRecord(heads);
}

std::string BatchErrorRow(const TBatchId& id, const std::string& error, TAlmanacFormat format,
                          const TAlmanacFields& fields, TModel model) {
    if (format == TAlmanacFormat::Csv) {
        std::vector<std::string> values(CsvHeads(fields).size() + 3);
        values.front() = id.Csv;
        values[1] = std::to_string(id.Line);
        values.back() = error;
        return CsvRecord(values);
    }
    std::string out;
    {
        TJsonWriter w(out);
        Put(w, "{");
        PutKey(w, "id");
        PutRaw(w, id.Json);
        PutKey(w, "line");
        PutRaw(w, std::to_string(id.Line));
        PutKey(w, "model");
        PutString(w, ModelName(model));
        PutKey(w, "error");
        PutString(w, error);
        Put(w, "}\n");
    }
    return out;
}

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

std::string AlmanacHeader(const TAlmanacTable& table, TAlmanacFormat format,
                          const TAlmanacFields& fields) {
    if (format == TAlmanacFormat::Json)
        return "";
    if (format == TAlmanacFormat::Csv)
        return CsvRecord(CsvHeads(fields));
    std::string heads = Cell("Date", 10);
    for (const TAlmanacField& f : fields.Columns) {
        const TTextColumns c = TextColumns(f, table, fields.Full);
        heads += Cell(c.First.Head, c.First.Width);
        if (c.Second)
            heads += Cell(c.Second->Head, c.Second->Width);
    }
    return TextTitle(table, fields.Full) + EndedLine(heads);
}

std::string AlmanacRowText(const TAlmanacTable& table, const TAlmanacRow& row,
                           const TAlmanacFields& fields, TRowWriterCache& cache) {
    const TRowZone zone = RowZone(table.Zone, row.Span, cache);
    std::string line = Cell(DateText(row.Date), 10);
    for (const TAlmanacField& f : fields.Columns) {
        const TTextColumns c = TextColumns(f, table, fields.Full);
        const TTextCells t = TextCells(f, zone, row, fields.Full);
        line += Cell(t.First, c.First.Width);
        if (t.Second)
            line += Cell(*t.Second, c.Second->Width);
    }
    return EndedLine(std::move(line));
}

void AppendAlmanacRowCsv(std::string& out, const TAlmanacTable& table, const TAlmanacRow& row,
                         const TAlmanacFields& fields, TRowWriterCache& cache,
                         const TBatchId* batch) {
    const TRowZone zone = RowZone(table.Zone, row.Span, cache);
    ReserveRowRoom(out, 1024);
    TJsonWriter w(out);
    if (batch) {
        PutCsvText(w, batch->Csv);
        char* p = Room(w, 32);
        *p++ = ',';
        p = std::to_chars(p, p + 24, batch->Line).ptr;
        *p++ = ',';
        w.P = p;
    }
    w.P = PutDate(Room(w, 16), row.Date);
    for (const TAlmanacField& f : fields.Columns)
        PutCsvValues(w, f, zone, row);
    if (batch)
        Put(w, ","); // the empty error
    Put(w, "\r\n");
}

std::string AlmanacRowCsv(const TAlmanacTable& table, const TAlmanacRow& row,
                          const TAlmanacFields& fields, TRowWriterCache& cache,
                          const TBatchId* batch) {
    std::string out;
    AppendAlmanacRowCsv(out, table, row, fields, cache, batch);
    return out;
}

void AppendAlmanacRowJson(std::string& out, const TAlmanacTable& table, const TAlmanacRow& row,
                          const TAlmanacFields& fields, TRowWriterCache& cache,
                          const TBatchId* batch) {
    const TRowZone zone = RowZone(table.Zone, row.Span, cache);
    const TFieldSet& set = fields.Set;
    ReserveRowRoom(out, 2560);
    TJsonWriter w(out);
    Put(w, "{");
    PutRowHead(w, table, row, zone, batch, set);
    if (AnySun(set)) {
        PutKey(w, "sun");
        PutSunObject(w, row.Day, zone, set);
    }
    if (fields.Full || std::any_of(set.Altitudes.begin(), set.Altitudes.end(),
                                   [](const TFieldSet::TAltitude& a) { return AnyOf(a); })) {
        PutKey(w, "altitudes");
        PutAltitudesArray(w, row.Day, zone, set);
    }
    if (AnyMoon(set)) {
        PutKey(w, "moon");
        PutMoonObject(w, row.Day, zone, set);
    }
    Put(w, "}\n");
}

void AppendAlmanacRow(std::string& out, const TAlmanacTable& table, const TAlmanacRow& row,
                      TAlmanacFormat format, const TAlmanacFields& fields, TRowWriterCache& cache,
                      const TBatchId* batch) {
    switch (format) {
    case TAlmanacFormat::Csv:
        AppendAlmanacRowCsv(out, table, row, fields, cache, batch);
        break;
    case TAlmanacFormat::Json:
        AppendAlmanacRowJson(out, table, row, fields, cache, batch);
        break;
    default:
        out += AlmanacRowText(table, row, fields, cache);
    }
}

std::string AlmanacRow(const TAlmanacTable& table, const TAlmanacRow& row, TAlmanacFormat format,
                       const TAlmanacFields& fields, TRowWriterCache& cache,
                       const TBatchId* batch) {
    std::string out;
    AppendAlmanacRow(out, table, row, format, fields, cache, batch);
    return out;
}

std::string AlmanacRow(const TAlmanacTable& table, const TAlmanacRow& row, TAlmanacFormat format,
                       TRowWriterCache& cache) {
    return AlmanacRow(table, row, format, AllAlmanacFields(table.Altitude, format), cache);
}

std::string AlmanacRowText(const TAlmanacTable& table, const TAlmanacRow& row) {
    TRowWriterCache cache;
    return AlmanacRowText(table, row, AllAlmanacFields(table.Altitude, TAlmanacFormat::Text),
                          cache);
}

std::string AlmanacRowCsv(const TAlmanacTable& table, const TAlmanacRow& row) {
    TRowWriterCache cache;
    return AlmanacRowCsv(table, row, AllAlmanacFields(table.Altitude, TAlmanacFormat::Csv), cache);
}

std::string AlmanacRowJson(const TAlmanacTable& table, const TAlmanacRow& row) {
    TRowWriterCache cache;
    std::string out;
    AppendAlmanacRowJson(out, table, row, AllAlmanacFields(table.Altitude, TAlmanacFormat::Json),
                         cache);
    return out;
}

std::string AlmanacRow(const TAlmanacTable& table, const TAlmanacRow& row, TAlmanacFormat format) {
    TRowWriterCache cache;
    return AlmanacRow(table, row, format, cache);
}
