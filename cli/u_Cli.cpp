#include "u_Cli.h"

#include "../platform/FileWrite.h"
#include "../platform/Program.h"
#include "../reports/u_Pass.h"
#include "../tools/u_DateTimeTools.h"
#include "u_Json.h"
#include "u_Png.h"

#include <algorithm>
#include <exception>
#include <unistd.h>

const char* const ProgramVersion = LUMITRA_VERSION;

const char* const UsageText =
    "Usage: lumitra [--lat TEXT] [--lon TEXT] [--date YYYY-MM-DD] [--time HH:MM[:SS[.mmm]]]\n"
    "               [--offset TEXT] [--picture FILE.png] [--json]\n"
    "       lumitra --help | --version\n"
    "\n"
    "Prints the Moon and Sun reports of Lumitra Demo for one place and local moment.\n"
    "\n"
    "  --lat TEXT         latitude in degrees, north positive (default 53.0)\n"
    "  --lon TEXT         longitude in degrees, east positive (default 28.0)\n"
    "  --date YYYY-MM-DD  local date, years 1 to 9999 (default today)\n"
    "  --time HH:MM[:SS[.mmm]]\n"
    "                     local time of day (default now)\n"
    "  --offset TEXT      UTC offset such as +03:00 or -05:30 (default the machine's\n"
    "                     offset at that local moment)\n"
    "  --picture FILE.png also write the Moon phase picture, 100 x 100, white transparent\n"
    "  --json             print one JSON object with every value as numbers\n"
    "  -h, --help         show this text\n"
    "  --version          show the program's version\n"
    "\n"
    "Each option may also be written --name=value; a value may begin with \"-\".\n"
    "The picture may not be the file that standard output goes to.\n"
    "Exit status: 0 done, 1 a value that does not convert or a picture that cannot be\n"
    "written, 2 a bad command line.\n";

namespace {

// One option: its name, whether it takes a value, and how the value is kept; Short, where
// not empty, is another name for it.
struct TOptionRule {
    const char* Name;
    bool TakesValue;
    void (*Apply)(TCliOptions& options, const std::string& value);
    const char* Short = "";
};

const TOptionRule OptionRules[] = {
    {"--lat", true, [](TCliOptions& o, const std::string& v) { o.Lat = v; }},
    {"--lon", true, [](TCliOptions& o, const std::string& v) { o.Lon = v; }},
    {"--date", true, [](TCliOptions& o, const std::string& v) { o.Date = ParseDateText(v); }},
    {"--time", true, [](TCliOptions& o, const std::string& v) { o.Time = ParseTimeText(v); }},
    {"--offset", true, [](TCliOptions& o, const std::string& v) { o.Offset = v; }},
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

const TOptionRule* FindRule(const std::string& name) {
    for (const TOptionRule& rule : OptionRules)
        if (name == rule.Name || name == rule.Short)
            return &rule;
    return nullptr;
}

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

// Applies one "--name" or "--name=value" at args[i]; moves i past a separate value.
void ApplyOption(const std::vector<std::string>& args, std::size_t& i, TCliOptions& options,
                 std::vector<std::string>& seen) {
    const std::string& arg = args[i];
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const TOptionRule* rule = arg.starts_with("-") ? FindRule(name) : nullptr;
    if (rule == nullptr)
        throw ECommandLineError(arg.starts_with("-")
                                    ? "unknown option '" + name + "'; see lumitra --help"
                                    : "unexpected argument '" + arg + "'; see lumitra --help");
    if (std::find(seen.begin(), seen.end(), rule->Name) != seen.end())
        throw ECommandLineError("option '" + name + "' is given more than once");
    seen.push_back(rule->Name);
    if (!rule->TakesValue) {
        if (equals != std::string::npos)
            throw ECommandLineError("option '" + name + "' takes no value: '" + arg + "'");
        rule->Apply(options, std::string());
        return;
    }
    if (equals != std::string::npos)
        return rule->Apply(options, arg.substr(equals + 1));
    if (i + 1 >= args.size())
        throw ECommandLineError("option '" + name + "' needs a value");
    rule->Apply(options, args[++i]);
}

} // namespace

TCliOptions ParseCommandLine(const std::vector<std::string>& args) {
    TCliOptions options;
    std::vector<std::string> seen;
    for (std::size_t i = 0; i < args.size(); ++i)
        ApplyOption(args, i, options, seen);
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

TCliInput ReadInputs(const TCliOptions& options, TDateTime now) {
    const TDateTime date = options.Date.value_or(DayStart(now));
    const TDateTime time = options.Time.value_or(TimeOfDayPart(now));
    const TDateTime local = DayStart(date) + TimeOfDayPart(time);
    // The machine's zone rules are read only when the offset is left out.
    const std::string offset =
        options.Offset ? *options.Offset : UtcOffsetToText(SystemUtcOffset(local));
    return {ReadPassInputs(options.Lat, options.Lon, date, time, offset), local};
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
    try {
        options = ParseCommandLine(args);
        if (!options.Help && !options.Version)
            CheckPictureIsNotStandardOutput(options.Picture);
    } catch (const ECommandLineError& e) {
        err = OneLine(e.what()) + "\n";
        return ExitCommandLineError;
    }
    if (options.Help || options.Version) {
        out = options.Help ? UsageText : std::string("lumitra ") + ProgramVersion + "\n";
        return ExitOk;
    }
    try {
        // The clock, and with it the machine's zone, only when the date or time is left out.
        const TDateTime now = options.Date && options.Time ? 0 : Now();
        const TCliInput in = ReadInputs(options, now);
        const TPassResult result = RunPass(in.Pass, !options.Picture.empty());
        std::string text = options.Json ? ReportJson(in.Pass, in.Local, result.Moon, result.Sun)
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
