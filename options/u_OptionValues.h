// The strict readers of the values that options and requests give: numbers in one grammar
// whatever the locale, coordinates with their letters, offsets, dates, times, counts of days,
// heights, zone names and the model's name. Each raises ECommandLineError naming the option and the
// text.
#pragma once

#include "../almanac/u_AlmanacRows.h"
#include "../almanac/u_Model.h"
#include "../platform/DateTime.h"
#include "../platform/Zone.h"
#include "u_Options.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The most days one almanac request covers.
constexpr int MaxAlmanacDays = 36600;

// A plain decimal number: digits with at most one point, at least one digit, a sign first
// where withSign allows it; read the same in every locale. None for anything else.
std::optional<double> PlainDecimal(const std::string& text, bool withSign);

// A count written as digits alone, from least to most; none for anything else.
std::optional<long> WholeNumber(const std::string& text, long least, long most);

// A height above the WGS84 ellipsoid in metres: a plain decimal number from -12000 to 100000.
// Raises ECommandLineError naming --height and the text.
double ParseHeight(const std::string& text);

// A coordinate in the command line's grammar (CoordinateOfText: decimal degrees with ".", ","
// or U+066B, a degree sign, N/S or E/W before or after, degrees-minutes-seconds), within
// -90..90 for a latitude or -180..180 for a longitude. Raises ECommandLineError naming the
// option (or the batch key) and the text.
double ParseStrictCoordinate(const std::string& text, bool latitude, const char* name);
inline double ParseStrictCoordinate(const std::string& text, bool latitude) {
    return ParseStrictCoordinate(text, latitude, latitude ? "--lat" : "--lon");
}

// The coordinate's value, within -90..90 for a latitude or -180..180 for a longitude. Raises
// ECommandLineError naming the option (or the key) and the text it was read from.
double CoordinateInRange(double value, const std::string& text, bool latitude, const char* name);

// The widest UTC offset taken, either way.
constexpr long MaxOffsetSeconds = 18 * 3600;

// A UTC offset in the command line's grammar (OffsetOfText: ±H, ±HH, ±H:MM, ±HH:MM, ±HHMM, an
// unsigned hour as east, Z, UTC, UTC±H[:MM]), at most 18 hours either way, as seconds east of
// UTC. Raises ECommandLineError naming the option (or the key) and the text.
long ParseStrictOffset(const std::string& text, const char* name = "--offset");
// The offset, within MaxOffsetSeconds either way; else ECommandLineError as above.
long OffsetInRange(long seconds, const std::string& text, const char* name);

// "1" to most ("36600" by default) as a count of days. Raises ECommandLineError naming the
// option (or the key) and the text.
int ParseDays(const std::string& text, int most = MaxAlmanacDays, const char* name = "--days");

// The zone of an IANA name; where the database has no zone of that name but one zone of
// that name without regard to case ("europe/london"), that one, as the database spells it.
// Raises ECommandLineError naming the option (--tz, or a key) and the text, with "did you mean" and
// the nearest name of the database where one is near (NearZoneName).
TZone ZoneNamed(const std::string& name, const char* option = "--tz");

// The value of --tz that asks for the names of the zones in place of a zone.
constexpr const char* ZoneListWord = "list";
bool AsksZoneList(const std::optional<std::string>& tz);

// The names of the system's zones (ZoneNamesIn(ZoneFolder())), one a line. Raises
// std::runtime_error naming the folder when it holds none.
std::string ZoneListText();
// The list in out and 0, or the message in err and 1.
int ZoneList(std::string& out, std::string& err);

// The zone the options choose: a fixed one for --offset (seconds east of UTC), the named one
// for --tz, else the machine's. Raises ECommandLineError for a name that is no zone.
TZone ZoneOfChoice(const std::optional<long>& offset, const std::optional<std::string>& tz,
                   const char* tzName = "--tz");

// The shortest text that reads back as the number (51.48, -0.0015, 1e-05), in every locale,
// as messages show a value.
std::string NumberText(double value);

// The names of a span's first date and count of days, as a message names them: the options'
// ("--date", "--days") or a batch request's keys ("date", "days").
struct TSpanNames {
    const char* Date;
    const char* Days;
};
constexpr TSpanNames SpanOptionNames{"--date", "--days"};

// Raises ECommandLineError when count days from first (a day's midnight) reach past the
// almanac's last day or begin before its first at the longitude (degrees, east positive)
// in the zone and model (AlmanacEnds): "the almanac ends at 9999-12-30 at longitude 0 in zone UTC:
// --days 3 from 9999-12-29 runs past it", naming that day and what ran past it.
void CheckDaysWithinCalendar(const TZone& zone, double lon, TModel model, TDateTime first,
                             int count, const TSpanNames& names = SpanOptionNames);

// One of the process's standard streams, by its descriptor, as a message names it ("standard
// error") with what the command sends there ("the messages go").
struct TStandardStream {
    int Fd;
    const char* Name;
    const char* Carries;
};

// Raises ECommandLineError "the picture file '<path>' is <name>, where <carries>" for a
// path that names the file one of the streams goes to (the first that does), since the
// picture would be mixed into what the stream carries or replace it; the null device, which
// keeps nothing, is allowed, and so is an empty path (no picture).
void CheckPictureIsNoStream(const std::string& path, std::span<const TStandardStream> streams);

// "classic" or "precise". Raises ECommandLineError naming --model and the text.
TModel ParseModel(const std::string& text);

// "YYYY-MM-DD", a real day of the years 1 to 9999, as the day count of its midnight.
// Raises ECommandLineError naming the option (or the key) and the text.
TDateTime ParseDateText(const std::string& text, const char* name = "--date");

// A day as --date names it: a date, or a count of days from today in the zone ("today",
// "tomorrow", "yesterday"), decided once the zone and the clock are known.
struct TDateChoice {
    std::optional<TDateTime> Date; // the day's midnight, or none for a day from today
    int FromToday = 0;
};
// "YYYY-MM-DD" (ParseDateText), "today", "tomorrow" or "yesterday". Raises ECommandLineError
// naming --date and the text.
TDateChoice ParseDateChoice(const std::string& text);
// The chosen day's midnight: the date given, or the day so many days from the zone's date at
// the UTC moment.
TDateTime ChosenDate(const TDateChoice& choice, const TZone& zone, TDateTime utcNow);

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.mmm", two digits each and three for the milliseconds, as
// a fraction of a day. Raises ECommandLineError naming the text.
TDateTime ParseTimeText(const std::string& text);

// The longest shift taken, either way: a week.
constexpr long MaxShiftSeconds = 7 * 86400;
// A duration with its sign, as --shift takes it: hours, minutes and seconds in that order,
// each a whole number with its letter, at least one ("-30m", "+1h15m", "90s", "2h"), up to
// MaxShiftSeconds either way; in seconds. Raises ECommandLineError naming the option and the
// text.
long ParseShift(const std::string& text, const char* name = "--shift");

// A moment as --at names it: now, a reading of the zone's clock, or a UTC moment.
struct TMomentChoice {
    std::optional<TDateTime> Local; // a date and time on the zone's clock
    std::optional<TDateTime> Utc;   // a date and time with "Z" or an offset after it
};
// "now"; "YYYY-MM-DDTHH:MM[:SS[.mmm]]" (a blank in place of the T too) on the zone's clock;
// the same with "Z" or an offset (as --offset takes it: "+05:30", "-08") after it, that
// moment. Raises ECommandLineError naming the option and the text.
TMomentChoice ParseMomentChoice(const std::string& text, const char* name);
// The UTC moment of the choice: now, the UTC moment given, or the clock's reading in the zone
// (the first where the clocks read it twice). Raises ECommandLineError for a reading that the
// zone's clocks skip.
TDateTime ChosenMoment(const TMomentChoice& choice, const TZone& zone, TDateTime utcNow);

// The rules of the options that name a place and its days: --lat, --lon, --tz, --offset,
// --date and --days (1 to MostDays), for an options record with the fields Lat, Lon, Tz,
// Offset, Date (a TDateChoice) and Days.
template <class TOptions, int MostDays>
constexpr std::array<TOptionRule<TOptions>, 6> PlaceRules = {{
    {"--lat", true,
     [](TOptions& o, const std::string& v) { o.Lat = ParseStrictCoordinate(v, true); }},
    {"--lon", true,
     [](TOptions& o, const std::string& v) { o.Lon = ParseStrictCoordinate(v, false); }},
    {"--tz", true, [](TOptions& o, const std::string& v) { o.Tz = v; }},
    {"--offset", true, [](TOptions& o, const std::string& v) { o.Offset = ParseStrictOffset(v); }},
    {"--date", true, [](TOptions& o, const std::string& v) { o.Date = ParseDateChoice(v); }},
    {"--days", true, [](TOptions& o, const std::string& v) { o.Days = ParseDays(v, MostDays); }},
}};

// The place's rules followed by a command's own.
template <class TOptions, int MostDays>
std::vector<TOptionRule<TOptions>>
WithPlaceRules(std::initializer_list<TOptionRule<TOptions>> own) {
    std::vector<TOptionRule<TOptions>> rules(PlaceRules<TOptions, MostDays>.begin(),
                                             PlaceRules<TOptions, MostDays>.end());
    rules.insert(rules.end(), own.begin(), own.end());
    return rules;
}

// The rules of a command at one place and moment (lumitra next, wait, poll): --lat, --lon,
// --tz, --offset, --model, --height, --quiet (-q) and --help (-h), for an options record with
// the fields Lat, Lon, Tz, Offset, Model, Height, Quiet and Help; followed by the command's
// own.
template <class TOptions>
std::vector<TOptionRule<TOptions>>
WithSkyPlaceRules(std::initializer_list<TOptionRule<TOptions>> own) {
    std::vector<TOptionRule<TOptions>> rules = {
        {"--lat", true,
         [](TOptions& o, const std::string& v) { o.Lat = ParseStrictCoordinate(v, true); }},
        {"--lon", true,
         [](TOptions& o, const std::string& v) { o.Lon = ParseStrictCoordinate(v, false); }},
        {"--tz", true, [](TOptions& o, const std::string& v) { o.Tz = v; }},
        {"--offset", true,
         [](TOptions& o, const std::string& v) { o.Offset = ParseStrictOffset(v); }},
        {"--model", true, [](TOptions& o, const std::string& v) { o.Model = ParseModel(v); }},
        {"--height", true, [](TOptions& o, const std::string& v) { o.Height = ParseHeight(v); }},
        {"--quiet", false, [](TOptions& o, const std::string&) { o.Quiet = true; }, "-q"},
        {"--help", false, [](TOptions& o, const std::string&) { o.Help = true; }, "-h"},
    };
    rules.insert(rules.end(), own.begin(), own.end());
    return rules;
}

// Raises ECommandLineError for --tz given with --offset, of an options record read by the
// place's rules.
template <class TOptions> void CheckPlaceOptions(const TOptions& options) {
    if (options.Tz && options.Offset)
        throw ECommandLineError("options '--tz' and '--offset' cannot be given together");
}
