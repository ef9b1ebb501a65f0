/*
 * Turns the texts of command line options into values, and refuses bad ones with an
 * ECommandLineError that names the option and says what was expected. Most parsers work in two
 * steps: a strict check of the text's shape, then a check of the range or the calendar. Dates and
 * moments are parsed into a choice first and resolved later by ChosenDate and ChosenMoment,
 * because "today" or a local time means nothing until the zone and the current time are known. The
 * functions keep no state between calls.
 */
#include "u_OptionValues.h"

#include "../platform/FileWrite.h"
#include "../tools/u_CommonTools.h"
#include "u_ValueGrammar.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace {

std::string Quoted(const std::string& text) {
    return "'" + OneLine(text) + "'";
}

// Takes ASCII digits only, whatever the locale, and is defined for negative char values too, which
// std::isdigit is not.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the text has the shape of the pattern: "9" stands for a digit, every other
// character for itself.
bool Matches(const std::string& text, const std::string& pattern) {
    // Equal lengths make the indexing of pattern below valid, and let callers read digits at fixed
    // positions after a match.
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (pattern[i] == '9' ? !IsDigit(text[i]) : text[i] != pattern[i])
            return false;
    return true;
}

// The digits at [pos, pos + count) as a number; the caller has checked them.
int DigitsAt(const std::string& text, std::size_t pos, std::size_t count) {
    // Nothing guards against overflow; the callers here ask for four digits at most. "2024" builds
    // up as 2, 20, 202, 2024.
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

} // namespace

// Checks the characters before converting, because std::from_chars alone would also accept "inf",
// "nan" and exponents such as "1e5". "5." and ".5" pass, while "." fails for want of a digit and
// "1.2.3" for its second point.
std::optional<double> PlainDecimal(const std::string& text, bool withSign) {
    std::size_t i = 0, digits = 0, points = 0;
    if (withSign && !text.empty() && (text[0] == '+' || text[0] == '-'))
        ++i;
    for (std::size_t j = i; j < text.size(); ++j) {
        if (text[j] >= '0' && text[j] <= '9')
            ++digits;
        else if (text[j] == '.')
            ++points;
        else
            return std::nullopt;
    }
    if (digits == 0 || points > 1)
        return std::nullopt;
    // std::from_chars takes a leading minus but not a plus, so a plus is stepped over. Without
    // withSign the loop above has already refused both signs.
    const std::size_t from = !text.empty() && text[0] == '+' ? 1 : 0;
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data() + from, end, value);
    // Catches a string of digits too long for a double's range, and any text that was not read to
    // its end.
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

std::optional<long> WholeNumber(const std::string& text, long least, long most) {
    // Nine digits at most, so std::stol cannot overflow even where long has 32 bits. Leading zeros
    // count towards the nine; signs and blanks are refused.
    if (text.empty() || text.size() > 9 ||
        text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long n = std::stol(text);
    if (n < least || n > most)
        return std::nullopt;
    return n;
}

double ParseHeight(const std::string& text) {
    const std::optional<double> metres = PlainDecimal(text, true);
    // Both limits are themselves accepted.
    if (!metres || *metres < -12000 || *metres > 100000)
        throw ECommandLineError("invalid height '" + text +
                                "' for --height: expected metres from -12000 to 100000");
    return *metres;
}

int ParseDays(const std::string& text, int most, const char* name) {
    const std::optional<long> n = WholeNumber(text, 1, most);
    if (!n)
        throw ECommandLineError("invalid count " + Quoted(text) + " for " + name +
                                ": expected a whole number from 1 to " + std::to_string(most));
    // The narrowing loses nothing, since n is at most most, itself an int.
    return int(*n);
}

TZone ZoneNamed(const std::string& name, const char* option) {
    // The exact spelling is tried first, which spares listing the whole database in the usual
    // case.
    if (std::optional<TZone> zone = NamedZone(name))
        return *zone;
    // The database's list only for a name that is not a zone as it is written.
    const std::vector<std::string> names = ZoneNamesIn(ZoneFolder());
    // A name found in another case is looked up again in the database's own spelling; should that
    // not load either, the error below is thrown.
    if (const std::optional<std::string> spelled = ZoneNameOfAnyCase(name, names))
        if (std::optional<TZone> zone = NamedZone(*spelled))
            return *zone;
    // There may be no near name, and the message then ends without a suggestion.
    const std::optional<std::string> near = NearZoneName(name, names);
    throw ECommandLineError("unknown time zone " + Quoted(name) + " for " + option +
                            (near ? "; did you mean " + Quoted(*near) + "?" : ""));
}

bool AsksZoneList(const std::optional<std::string>& tz) {
    return tz && *tz == ZoneListWord;
}

std::string ZoneListText() {
    const std::string folder = ZoneFolder();
    const std::vector<std::string> names = ZoneNamesIn(folder);
    // An empty list is an error, so that a missing database does not look like a successful run
    // that printed nothing.
    if (names.empty())
        throw std::runtime_error("Unable to find the names of the time zones in " + folder + ".");
    std::string text;
    for (const std::string& name : names)
        text += name + "\n";
    return text;
}

int ZoneList(std::string& out, std::string& err) {
    try {
        // out is assigned only once the whole text has been built, so a failure leaves it as it
        // was.
        out = ZoneListText();
        return ExitOk;
    } catch (const std::exception& e) {
        err = OneLine(e.what()) + "\n";
        return ExitConversionError;
    }
}

TZone ZoneOfChoice(const std::optional<long>& offset, const std::optional<std::string>& tz,
                   const char* tzName) {
    // An offset wins over a zone name, which is then not even looked up. With neither, the
    // machine's zone is used.
    if (offset)
        return FixedZone(*offset, OffsetText(*offset));
    return tz ? ZoneNamed(*tz, tzName) : MachineZone();
}

namespace {

// "YYYY-MM-DD" of a day of the years 1 to 9999.
std::string DateText(TDateTime date) {
    const TDateTimeFields f = DecodeDateTime(date);
    // Ten characters and the terminating zero fit, as the year has at most four digits.
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", f.Year, f.Month, f.Day);
    return text;
}

} // namespace

std::string NumberText(double value) {
    // std::to_chars without a precision gives the shortest text that reads back as the same
    // double, at most 24 characters. It writes no terminating zero, hence the string made from two
    // pointers.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

void CheckDaysWithinCalendar(const TZone& zone, double lon, TModel model, TDateTime first,
                             int count, const TSpanNames& names) {
    // A zone's days and their solar days lie within two days of UTC's, so a span a week from
    // either end is within it; the ends are looked for only nearer.
    constexpr int ClearDays = 7;
    // Both ends of the span count, so its last day is first + count - 1. From 9999-12-01, 20 days
    // end on 12-20, not past 12-24, and return here; 30 days end on 12-30 and need the exact ends.
    if (first >= EncodeDate(1, 1, 1) + ClearDays &&
        first + count - 1 <= EncodeDate(9999, 12, 31) - ClearDays)
        return;
    const TAlmanacEnds ends = AlmanacEnds(zone, lon, model);
    const std::string where =
        " at longitude " + NumberText(lon) + " in zone " + OneLine(zone.Name) + ": ";
    const std::string date = std::string(names.Date) + " " + DateText(first);
    // The order matters for the messages: the last test speaks of a span running past the end,
    // which makes sense only once first is known to lie within the calendar.
    if (first < ends.First)
        throw ECommandLineError("the almanac begins at " + DateText(ends.First) + where + date +
                                " is before it");
    if (first > ends.Last)
        throw ECommandLineError("the almanac ends at " + DateText(ends.Last) + where + date +
                                " is past it");
    if (first + count - 1 > ends.Last)
        throw ECommandLineError("the almanac ends at " + DateText(ends.Last) + where + names.Days +
                                " " + std::to_string(count) + " from " + DateText(first) +
                                " runs past it");
}

double ParseStrictCoordinate(const std::string& text, bool latitude, const char* name) {
    // Shape and range fail with different messages: "abc" is invalid and gets the accepted forms
    // listed, while a latitude of 95 is well formed but outside the range.
    const std::optional<double> degrees = CoordinateOfText(text, latitude);
    if (!degrees)
        throw ECommandLineError(
            "invalid " + std::string(latitude ? "latitude " : "longitude ") + Quoted(text) +
            " for " + name +
            (latitude ? ": expected degrees, north positive, such as 51.5, 51,5, 51.5N, "
                        "51\u00B030'N, 51 30 0 N or 51:30:00N"
                      : ": expected degrees, east positive, such as -0.5, -0,5, 0.5W, "
                        "0\u00B030'W, 0 30 0 W or 0:30:00W"));
    return CoordinateInRange(*degrees, text, latitude, name);
}

double CoordinateInRange(double value, const std::string& text, bool latitude, const char* name) {
    // Written as a negated "at most" so that a NaN, for which every comparison is false, is
    // refused as well. The poles and 180 degrees either way are accepted.
    if (!(std::fabs(value) <= (latitude ? 90 : 180)))
        throw ECommandLineError(std::string(latitude ? "latitude " : "longitude ") + Quoted(text) +
                                " for " + name + " is outside " +
                                (latitude ? "-90 to 90" : "-180 to 180"));
    return value;
}

long OffsetInRange(long seconds, const std::string& text, const char* name) {
    // Exactly 18 hours either way is still accepted. The text is passed along only to be quoted in
    // the message.
    if (seconds < -MaxOffsetSeconds || seconds > MaxOffsetSeconds)
        throw ECommandLineError("offset " + Quoted(text) + " for " + name +
                                " is outside -18:00 to +18:00");
    return seconds;
}

long ParseStrictOffset(const std::string& text, const char* name) {
    const std::optional<long> seconds = OffsetOfText(text);
    if (!seconds)
        throw ECommandLineError("invalid offset " + Quoted(text) + " for " + name +
                                ": expected +HH:MM, -HH:MM, +HHMM, +H (an hour without a "
                                "sign is east), Z, UTC or UTC+HH:MM");
    return OffsetInRange(*seconds, text, name);
}

namespace {

// "YYYY-MM-DD" of a real day of the years 1 to 9999 as its midnight; none for any other text.
std::optional<TDateTime> DateOfText(const std::string& text) {
    // The match fixes where the digits stand, so the calls to DigitsAt need no checks of their
    // own.
    if (!Matches(text, "9999-99-99"))
        return std::nullopt;
    const int year = DigitsAt(text, 0, 4), month = DigitsAt(text, 5, 2);
    const int day = DigitsAt(text, 8, 2);
    // Shape alone would let through a day such as 2023-02-29.
    if (!IsValidDate(year, month, day))
        return std::nullopt;
    return EncodeDate(year, month, day);
}

// The words of a date counted from today in the zone.
struct TDateWord {
    const char* Word;
    int FromToday;
};
constexpr TDateWord DateWords[] = {{"today", 0}, {"tomorrow", 1}, {"yesterday", -1}};

} // namespace

TDateTime ParseDateText(const std::string& text, const char* name) {
    if (const std::optional<TDateTime> date = DateOfText(text))
        return *date;
    throw ECommandLineError("invalid date " + Quoted(text) + " for " + name +
                            ": expected YYYY-MM-DD, a day of the years 1 to 9999");
}

TDateChoice ParseDateChoice(const std::string& text) {
    // The words are compared exactly, so "Today" is not one of them and fails as a date below.
    // Date stays empty for a word, which is how ChosenDate tells the two cases apart.
    for (const TDateWord& w : DateWords)
        if (text == w.Word)
            return {.Date = std::nullopt, .FromToday = w.FromToday};
    if (const std::optional<TDateTime> date = DateOfText(text))
        return {.Date = *date, .FromToday = 0};
    throw ECommandLineError("invalid date " + Quoted(text) +
                            " for --date: expected YYYY-MM-DD, a day of the years 1 to 9999, "
                            "or today, tomorrow or yesterday");
}

TDateTime ChosenDate(const TDateChoice& choice, const TZone& zone, TDateTime utcNow) {
    // A written date stands whatever the zone and the clock say. A word counts from the zone's own
    // date: at 22:30 UTC in a zone three hours east it is already 01:30 of the next day, and
    // "today" means that day.
    return choice.Date ? *choice.Date : LocalDateAt(zone, utcNow) + choice.FromToday;
}

TDateTime ParseTimeText(const std::string& text) {
    // The three shapes are 5, 8 and 12 characters long, so the length alone tells below whether
    // seconds and milliseconds are there; missing ones are zero.
    if (Matches(text, "99:99") || Matches(text, "99:99:99") || Matches(text, "99:99:99.999")) {
        const int hour = DigitsAt(text, 0, 2), minute = DigitsAt(text, 3, 2);
        const int second = text.size() > 5 ? DigitsAt(text, 6, 2) : 0;
        const int millisecond = text.size() > 8 ? DigitsAt(text, 9, 3) : 0;
        // A time of the right shape but out of range, such as 24:00, falls through to the error
        // below.
        if (IsValidTime(hour, minute, second, millisecond))
            return EncodeTime(hour, minute, second, millisecond);
    }
    throw ECommandLineError("invalid time '" + text +
                            "' for --time: expected HH:MM[:SS[.mmm]], hours 00 to 23, minutes "
                            "and seconds 00 to 59");
}

long ParseShift(const std::string& text, const char* name) {
    const auto invalid = [&] {
        return ECommandLineError("invalid duration " + Quoted(text) + " for " + name +
                                 ": expected hours, minutes and seconds such as -30m, +1h15m "
                                 "or 90s, up to a week either way");
    };
    std::size_t i = text.starts_with("-") || text.starts_with("+") ? 1 : 0;
    // The sign is kept apart and applied at the end, so that the limit is tested on the size alone
    // and holds both ways.
    const long sign = text.starts_with("-") ? -1 : 1;
    const std::string units = "hms";
    const long seconds[] = {3600, 60, 1};
    std::size_t next = 0; // the first unit that may still come
    long total = 0;
    bool any = false;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        // Refuses a unit without a number, a number without a unit, and more than seven digits,
        // which keeps std::stol within range.
        if (end == i || end == text.size() || end - i > 7)
            throw invalid();
        // Searching from next makes the units come in falling order, each at most once. In "1h15m"
        // the h gives 3600 and sets next to 1, then 15 × 60 brings the total to 4500. In "15m1h"
        // the h is looked for after the m and not found.
        const std::size_t unit = units.find(text[end], next);
        if (unit == std::string::npos)
            throw invalid();
        total += std::stol(text.substr(i, end - i)) * seconds[unit];
        // Tested after each part, so the total is within the limit before the next part is added.
        if (total > MaxShiftSeconds)
            throw invalid();
        next = unit + 1;
        i = end + 1;
        any = true;
    }
    // An empty text or a sign alone never enters the loop.
    if (!any)
        throw invalid();
    return sign * total;
}

// The result has three forms: neither field set for "now", Local for a reading of the zone's
// clock, and Utc for a moment with its own offset. At most one field is set.
TMomentChoice ParseMomentChoice(const std::string& text, const char* name) {
    if (text == "now")
        return {};
    const auto invalid = [&] {
        return ECommandLineError("invalid moment " + Quoted(text) + " for " + name +
                                 ": expected now or YYYY-MM-DDTHH:MM[:SS[.mmm]], on the "
                                 "zone's clock, or with Z or an offset after it");
    };
    // 16 is the length of a date, its separator and HH:MM, the shortest form taken. The length is
    // tested first, so that reading text[10] is valid.
    if (text.size() < 16 || (text[10] != 'T' && text[10] != ' '))
        throw invalid();
    const std::optional<TDateTime> date = DateOfText(text.substr(0, 10));
    std::size_t end = 16;
    // Steps over seconds and milliseconds to where the offset starts. "2024-06-01T12:00+02:00"
    // stops at 16, leaving "+02:00"; with ":30Z" after the minutes it stops at 19, leaving "Z".
    while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) ||
                                 text[end] == ':' || text[end] == '.'))
        ++end;
    if (!date)
        throw invalid();
    TDateTime time = 0;
    try {
        time = ParseTimeText(text.substr(11, end - 11));
    } catch (const ECommandLineError&) {
        // ParseTimeText's own message would speak of --time, so it is replaced by one that quotes
        // the whole moment and the right option.
        throw invalid();
    }
    const TDateTime reading = *date + time;
    if (end == text.size())
        return {.Local = reading, .Utc = std::nullopt};
    long offset = 0;
    try {
        offset = ParseStrictOffset(text.substr(end), name);
    } catch (const ECommandLineError&) {
        throw invalid();
    }
    // Clocks east of UTC are ahead, so the offset is subtracted: 12:00 at +02:00 is 7200 s less,
    // 10:00 UTC.
    return {.Local = std::nullopt, .Utc = reading - offset / 86400.0};
}

TDateTime ChosenMoment(const TMomentChoice& choice, const TZone& zone, TDateTime utcNow) {
    if (choice.Utc)
        return *choice.Utc;
    if (!choice.Local)
        return utcNow;
    try {
        // Only a local reading needs the zone. One that cannot be converted is reported as a
        // command line error, since it was the user who gave it.
        return UtcOfLocalOrError(zone, *choice.Local);
    } catch (const std::runtime_error& e) {
        throw ECommandLineError(e.what());
    }
}

TModel ParseModel(const std::string& text) {
    // Compared exactly, so other cases and abbreviations are refused.
    if (text == "classic")
        return TModel::Classic;
    if (text == "precise")
        return TModel::Precise;
    throw ECommandLineError("unknown model '" + text +
                            "' for --model: expected classic or precise");
}

void CheckPictureIsNoStream(const std::string& path, std::span<const TStandardStream> streams) {
    // No picture file, or the null device, cannot mix with what a stream carries.
    if (path.empty() || IsNullDevice(path))
        return;
    // Each stream is compared by its open descriptor, not by a name, and the first match ends the
    // check with an error that says what the stream is carrying.
    for (const TStandardStream& stream : streams)
        if (IsSameFile(path, stream.Fd))
            throw ECommandLineError("the picture file '" + path + "' is " + stream.Name +
                                    ", where " + stream.Carries);
}
