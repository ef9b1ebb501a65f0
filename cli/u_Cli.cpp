#include "u_Cli.h"

#include "../platform/FileWrite.h"
#include "../platform/Program.h"
#include "../platform/TextFormat.h"
#include "../reports/u_Pass.h"
#include "../reports/u_Precise.h"
#include "../tools/u_DateTimeTools.h"
#include "u_Json.h"
#include "u_Png.h"

#include <algorithm>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <unistd.h>

const char* const ProgramVersion = LUMITRA_VERSION;

const char* const UsageText =
    "Usage: lumitra [--lat TEXT] [--lon TEXT] [--date YYYY-MM-DD] [--time HH:MM[:SS[.mmm]]]\n"
    "               [--offset TEXT | --tz ZONE] [--model classic|precise] [--height METRES]\n"
    "               [--picture FILE.png] [--json]\n"
    "       lumitra almanac --lat NUMBER --lon NUMBER [options]  (see lumitra almanac --help)\n"
    "       lumitra batch [--format json|csv] [--jobs N] < requests  (see lumitra batch --help)\n"
    "       lumitra chart --lat NUMBER --lon NUMBER --output FILE.svg|FILE.png [options]\n"
    "                     (see lumitra chart --help)\n"
    "       lumitra --help | --version\n"
    "\n"
    "Prints the Moon and Sun reports of Lumitra Demo for one place and local moment.\n"
    "\n"
    "  --lat TEXT         latitude in degrees, north positive (default 53.0)\n"
    "  --lon TEXT         longitude in degrees, east positive (default 28.0)\n"
    "  --date YYYY-MM-DD  local date, years 1 to 9999 (default today)\n"
    "  --time HH:MM[:SS[.mmm]]\n"
    "                     local time of day (default now)\n"
    "  --offset TEXT      UTC offset such as +03:00 or -05:30 (default the offset of\n"
    "                     the machine's zone at that local moment)\n"
    "  --tz ZONE          time zone by its IANA name, such as Europe/London: its offset\n"
    "                     at that local moment; not with --offset\n"
    "  --model MODEL      classic (the window's formulas, the default) or precise (the\n"
    "                     IAU's routines: the real sky to the second)\n"
    "  --height METRES    the place's height above the WGS84 ellipsoid for the precise\n"
    "                     model's topocentric Moon (default 0)\n"
    "  --picture FILE.png also write the Moon phase picture, 100 x 100, white transparent\n"
    "  --json             print one JSON object with every value as numbers\n"
    "  -h, --help         show this text\n"
    "  --version          show the program's version\n"
    "\n"
    "Each option may also be written --name=value; a value may begin with \"-\".\n"
    "The picture may not be the file that standard output goes to.\n"
    "Exit status: 0 done, 1 a value that does not convert, a local time that the zone\n"
    "skips or a picture that cannot be written, 2 a bad command line.\n";

namespace {

using TOptionRule = ::TOptionRule<TCliOptions>;

const TOptionRule OptionRules[] = {
    {"--lat", true, [](TCliOptions& o, const std::string& v) { o.Lat = v; }},
    {"--lon", true, [](TCliOptions& o, const std::string& v) { o.Lon = v; }},
    {"--date", true, [](TCliOptions& o, const std::string& v) { o.Date = ParseDateText(v); }},
    {"--time", true, [](TCliOptions& o, const std::string& v) { o.Time = ParseTimeText(v); }},
    {"--offset", true, [](TCliOptions& o, const std::string& v) { o.Offset = v; }},
    {"--tz", true, [](TCliOptions& o, const std::string& v) { o.Tz = v; }},
    {"--model", true, [](TCliOptions& o, const std::string& v) { o.Model = ParseModel(v); }},
    {"--height", true, [](TCliOptions& o, const std::string& v) { o.Height = ParseHeight(v); }},
    {"--picture", true,
     [](TCliOptions& o, const std::string& v) {
         if (v.empty())
             throw ECommandLineError("option '--picture' needs a file name");
         o.Picture = v;
     }},
    {"--json", false, [](TCliOptions& o, const std::string&) { o.Json = true; }},
    {"--help", false, [](TCliOptions& o, const std::string&) { o.Help = true; }, "-h"},
    {"--version", false, [](TCliOptions& o, const std::string&) { o.Version = true; }},
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether the text has the shape of the pattern: "9" stands for a digit, every other
// character for itself.
bool Matches(const std::string& text, const std::string& pattern) {
    if (text.size() != pattern.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (pattern[i] == '9' ? !IsDigit(text[i]) : text[i] != pattern[i])
            return false;
    return true;
}

// The digits at [pos, pos + count) as a number; the caller has checked them.
int DigitsAt(const std::string& text, std::size_t pos, std::size_t count) {
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i)
        value = value * 10 + (text[i] - '0');
    return value;
}

// The text with every "\r\n" as "\n".
std::string WithLineEnds(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

} // namespace

TCliOptions ParseCommandLine(const std::vector<std::string>& args) {
    TCliOptions options =
        ParseOptions<TCliOptions>(args, std::span(OptionRules), "lumitra --help");
    if (options.Tz && options.Offset)
        throw ECommandLineError("options '--tz' and '--offset' cannot be given together");
    return options;
}

TDateTime ParseDateText(const std::string& text) {
    if (Matches(text, "9999-99-99")) {
        const int year = DigitsAt(text, 0, 4), month = DigitsAt(text, 5, 2);
        const int day = DigitsAt(text, 8, 2);
        if (IsValidDate(year, month, day))
            return EncodeDate(year, month, day);
    }
    throw ECommandLineError("invalid date '" + text +
                            "' for --date: expected YYYY-MM-DD, a day of the years 1 to 9999");
}

TDateTime ParseTimeText(const std::string& text) {
    if (Matches(text, "99:99") || Matches(text, "99:99:99") || Matches(text, "99:99:99.999")) {
        const int hour = DigitsAt(text, 0, 2), minute = DigitsAt(text, 3, 2);
        const int second = text.size() > 5 ? DigitsAt(text, 6, 2) : 0;
        const int millisecond = text.size() > 8 ? DigitsAt(text, 9, 3) : 0;
        if (IsValidTime(hour, minute, second, millisecond))
            return EncodeTime(hour, minute, second, millisecond);
    }
    throw ECommandLineError("invalid time '" + text +
                            "' for --time: expected HH:MM[:SS[.mmm]], hours 00 to 23, minutes "
                            "and seconds 00 to 59");
}

std::optional<TZone> ZoneOfOptions(const TCliOptions& options) {
    if (options.Offset)
        return std::nullopt;
    if (!options.Tz)
        return MachineZone();
    std::optional<TZone> zone = NamedZone(*options.Tz);
    if (!zone)
        throw ECommandLineError("unknown time zone '" + *options.Tz + "' for --tz");
    return zone;
}

namespace {

std::string LocalText(TDateTime local) {
    const TDateTimeFields f = DecodeDateTime(local);
    return Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", f.Year, f.Month, f.Day, f.Hour, f.Minute,
                  f.Second);
}

std::string ClockText(TDateTime local) {
    const TDateTimeFields f = DecodeDateTime(local);
    return Format("%.2d:%.2d", f.Hour, f.Minute);
}

} // namespace

TDateTime UtcOfLocalOrError(const TZone& zone, TDateTime local) {
    const TLocalMoment m = UtcOfLocal(zone, local);
    if (m.Kind != TLocalKind::Skipped)
        return m.Utc;
    // The clocks read the offset before the change up to it, and the one after from it on.
    const TDateTime second = 1.0 / 86400;
    const TDateTime before = m.Utc + OffsetSecondsAt(zone, m.Utc - second) / 86400.0;
    const TDateTime after = m.Utc + OffsetSecondsAt(zone, m.Utc) / 86400.0;
    // A jump of whole days (Samoa's, across the date line) names the dates too.
    const bool sameDay = DayStart(before) == DayStart(after);
    throw std::runtime_error("the local time " + LocalText(local) + " does not exist in " +
                             zone.Name + ": the clocks go from " +
                             (sameDay ? ClockText(before) : LocalText(before).substr(0, 16)) +
                             " to " +
                             (sameDay ? ClockText(after) : LocalText(after).substr(0, 16)) +
                             (sameDay ? " that day" : ""));
}

TDateTime UtcNow() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return 25569.0 + (double(ts.tv_sec) * 1000 + double(ts.tv_nsec / 1000000)) / MillisecondsPerDay;
}

TCliInput ReadInputs(const TCliOptions& options, TDateTime utcNow,
                     const std::optional<TZone>& zone) {
    // Now as the zone's clock reads it; with a fixed offset as the machine's reads it, as the
    // window takes it.
    TDateTime now = utcNow;
    if (!options.Date || !options.Time)
        now += OffsetSecondsAt(zone ? *zone : MachineZone(), utcNow) / 86400.0;
    const TDateTime date = options.Date.value_or(DayStart(now));
    const TDateTime time = options.Time.value_or(TimeOfDayPart(now));
    const TDateTime local = DayStart(date) + TimeOfDayPart(time);
    if (!zone)
        return {ReadPassInputs(options.Lat, options.Lon, date, time, *options.Offset), local, ""};
    // The offset the zone puts in force at the local moment given.
    const TDateTime utc = UtcOfLocalOrError(*zone, local);
    const std::string offset = UtcOffsetToText(OffsetSecondsAt(*zone, utc) / 3600.0);
    return {ReadPassInputs(options.Lat, options.Lon, date, time, offset), local, zone->Name};
}

TPassResult RunPass(const TPassInputs& in, bool withPicture) {
    TPassResult result{};
    TMemoryImage image(PictureSize, PictureSize);
    RunCalculationPass(in, {
                               .BeginMoon = nullptr,
                               .Moon = [&](const TMoonRecord& moon) { result.Moon = moon; },
                               .Picture = withPicture ? &image : nullptr,
                               .BeginSun = nullptr,
                               .Sun = [&](const TSunRecord& sun) { result.Sun = sun; },
                           });
    if (withPicture)
        result.Picture = image.Picture;
    return result;
}

TPassResult RunPrecisePass(const TPassInputs& in, double height, bool withPicture) {
    // One sky for both records.
    const TPreciseSky sky = PreciseSkyOver(PreciseReportSkySpan(in.Utc, in.Lat, in.Lon));
    const TPreciseObserver place = PreciseObserverAt(in.Lat, in.Lon, height);
    TPassResult result{.Moon = ComputePreciseMoonRecord(sky, place, in.Utc),
                       .Sun = {},
                       .Picture = std::nullopt};
    if (withPicture) {
        TMemoryImage image(PictureSize, PictureSize);
        DrawMoonPhase(image, result.Moon);
        result.Picture = image.Picture;
    }
    result.Sun = ComputePreciseSunRecord(sky, place, in.Utc);
    return result;
}

std::string ReportText(const TPassResult& result, double offset) {
    return "Moon\n\n" + WithLineEnds(MoonReport(result.Moon, offset)) + "\n" + "\n" + "Sun\n\n" +
           WithLineEnds(SunReport(result.Sun, offset)) + "\n";
}

void WritePicture(const TBitmap& picture, const std::string& path) {
    const std::optional<std::string> png = EncodePng(picture);
    if (!png)
        throw std::runtime_error("Unable to write to " + path);
    WriteWholeFile(path, *png);
}

std::string OneLine(const std::string& message) {
    std::string line = message;
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = ' ';
    return line;
}

namespace {

// A picture written into the file that standard output goes to would be mixed into the
// report; the null device keeps neither.
void CheckPictureIsNotStandardOutput(const std::string& picture) {
    if (!picture.empty() && IsSameFile(picture, STDOUT_FILENO) && !IsNullDevice(picture))
        throw ECommandLineError("the picture file '" + picture +
                                "' is standard output, where the report goes");
}

} // namespace

int RunCli(const std::vector<std::string>& args, std::string& out, std::string& err) {
    TCliOptions options;
    std::optional<TZone> zone;
    try {
        options = ParseCommandLine(args);
        if (!options.Help && !options.Version) {
            CheckPictureIsNotStandardOutput(options.Picture);
            zone = ZoneOfOptions(options);
        }
    } catch (const ECommandLineError& e) {
        err = OneLine(e.what()) + "\n";
        return ExitCommandLineError;
    }
    if (options.Help || options.Version) {
        out = options.Help ? UsageText : std::string("lumitra ") + ProgramVersion + "\n";
        return ExitOk;
    }
    try {
        // The clock only when the date or time is left out.
        const TDateTime now = options.Date && options.Time ? 0 : UtcNow();
        const TCliInput in = ReadInputs(options, now, zone);
        const bool picture = !options.Picture.empty();
        const TPassResult result = options.Model == TModel::Precise
                                       ? RunPrecisePass(in.Pass, options.Height, picture)
                                       : RunPass(in.Pass, picture);
        std::string text = options.Json ? ReportJson(in.Pass, in.Local, result.Moon, result.Sun,
                                                     in.Zone, ModelName(options.Model))
                                        : ReportText(result, in.Pass.Offset);
        if (result.Picture)
            WritePicture(*result.Picture, options.Picture);
        out = std::move(text);
        return ExitOk;
    } catch (const std::exception& e) {
        err = OneLine(ErrorReportText(e.what())) + "\n";
        return ExitConversionError;
    }
}
