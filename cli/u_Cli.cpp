#include "u_Cli.h"

#include "../app/QtPlatform.h"
#include "../astronomy/Lumitra.h"
#include "../platform/Program.h"
#include "../platform/TextFormat.h"
#include "../reports/u_Moon.h"
#include "../reports/u_Pass.h"
#include "../reports/u_Sun.h"
#include "../tools/u_DateTimeTools.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QSaveFile>
#include <QString>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <nlohmann/json.hpp>
#include <numbers>

const char* const UsageText =
    "Usage: lumitra [--lat TEXT] [--lon TEXT] [--date YYYY-MM-DD] [--time HH:MM[:SS[.mmm]]]\n"
    "               [--offset TEXT] [--picture FILE.png] [--json]\n"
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
    "  --help             show this text\n"
    "\n"
    "Each option may also be written --name=value; a value may begin with \"-\".\n"
    "Exit status: 0 done, 1 a value that does not convert or a picture that cannot be\n"
    "written, 2 a bad command line.\n";

namespace {

// JSON objects keep their keys in the order the reports print them.
using TJson = nlohmann::ordered_json;

// One option: its name, whether it takes a value, and how the value is kept.
struct TOptionRule {
    const char* Name;
    bool TakesValue;
    void (*Apply)(TCliOptions& options, const std::string& value);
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
    {"--help", false, [](TCliOptions& o, const std::string&) { o.Help = true; }},
};

const TOptionRule* FindRule(const std::string& name) {
    for (const TOptionRule& rule : OptionRules)
        if (name == rule.Name)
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

double AzimuthFromNorth(double azimuth) {
    return (azimuth + std::numbers::pi) * RadToDeg;
}

// The shadow of a one-metre stick in metres, null while the body is down.
TJson ShadowLength(double altitude) {
    return altitude > 0 ? TJson(1 / std::tan(altitude)) : TJson(nullptr);
}

// Where a body stands at a moment, in degrees: azimuth from the north, altitude.
struct THorizonPlace {
    double Azimuth;
    double Altitude;
};

THorizonPlace SunPlace(TDateTime time, double lat, double lng) {
    const TSunPosition p = ComputeSunPosition(time, lat, lng);
    return {AzimuthFromNorth(p.Azimuth), p.Altitude * RadToDeg};
}

THorizonPlace MoonPlace(TDateTime time, double lat, double lng) {
    const TMoonPosition p = ComputeMoonPosition(time, lat, lng);
    return {AzimuthFromNorth(p.Azimuth), p.Altitude * RadToDeg};
}

using TPlaceOf = THorizonPlace (*)(TDateTime time, double lat, double lng);

// An event of a report: its UTC and local times and the body's azimuth then, with altitude
// also its altitude; every value null when the event does not happen (a moment of 0).
TJson EventJson(TDateTime time, const TPassInputs& in, TPlaceOf placeOf, bool withAltitude) {
    TJson event = {{"utc", nullptr}, {"local", nullptr}, {"azimuth_deg", nullptr}};
    if (withAltitude)
        event["altitude_deg"] = nullptr;
    if (time == 0)
        return event;
    const THorizonPlace place = placeOf(time, in.Lat, in.Lon);
    event["utc"] = IsoTimeText(time, "Z");
    event["local"] = IsoTimeText(ShiftByHours(time, in.Offset), OffsetDesignator(in.Offset));
    event["azimuth_deg"] = place.Azimuth;
    if (withAltitude)
        event["altitude_deg"] = place.Altitude;
    return event;
}

TJson SunJson(const TPassInputs& in) {
    const TSunTimes times = ComputeSunTimes(in.Utc, in.Lat, in.Lon);
    const TSunPosition pos = ComputeSunPosition(in.Utc, in.Lat, in.Lon);
    auto event = [&](int index, bool withAltitude) {
        return EventJson(times[index].Time, in, SunPlace, withAltitude);
    };
    return {
        {"dawn", event(6, false)},
        {"rise", event(2, false)},
        {"noon", event(0, true)},
        {"set", event(3, false)},
        {"dusk", event(7, false)},
        {"azimuth_deg", AzimuthFromNorth(pos.Azimuth)},
        {"altitude_deg", pos.Altitude * RadToDeg},
        {"shadow_length_m", ShadowLength(pos.Altitude)},
    };
}

TJson MoonJson(const TPassInputs& in) {
    const TMoonTimes times = ComputeMoonTimes(in.Utc, in.Lat, in.Lon);
    const TMoonPosition pos = ComputeMoonPosition(in.Utc, in.Lat, in.Lon);
    const TMoonIllumination illum = ComputeMoonIllumination(in.Utc);
    const double nextPhase = ComputeMoonIllumination(AddDays(in.Utc, 1)).Phase;
    return {
        {"rise", EventJson(times.Rise, in, MoonPlace, false)},
        {"set", EventJson(times.Set, in, MoonPlace, false)},
        {"azimuth_deg", AzimuthFromNorth(pos.Azimuth)},
        {"altitude_deg", pos.Altitude * RadToDeg},
        {"distance_km", pos.Distance},
        {"parallactic_angle_deg", pos.ParallacticAngle * RadToDeg},
        {"fraction", illum.Fraction},
        {"phase", illum.Phase},
        {"phase_name", MoonPhaseNames[MoonPhaseIndex(illum.Phase, nextPhase)]},
        {"bright_limb_angle_deg", illum.Angle * RadToDeg},
        {"shadow_length_m", ShadowLength(pos.Altitude)},
    };
}

// Applies one "--name" or "--name=value" at args[i]; moves i past a separate value.
void ApplyOption(const std::vector<std::string>& args, std::size_t& i, TCliOptions& options,
                 std::vector<std::string>& seen) {
    const std::string& arg = args[i];
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const TOptionRule* rule = arg.starts_with("--") ? FindRule(name) : nullptr;
    if (rule == nullptr)
        throw ECommandLineError(arg.starts_with("-")
                                    ? "unknown option '" + name + "'; see lumitra --help"
                                    : "unexpected argument '" + arg + "'; see lumitra --help");
    if (std::find(seen.begin(), seen.end(), name) != seen.end())
        throw ECommandLineError("option '" + name + "' is given more than once");
    seen.push_back(name);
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
    const std::string offset = options.Offset.value_or(UtcOffsetToText(SystemUtcOffset(local)));
    return {ReadPassInputs(options.Lat, options.Lon, date, time, offset), local};
}

TPassResult RunPass(const TPassInputs& in) {
    TPassResult result;
    TMemoryImage image(PictureSize, PictureSize);
    RunCalculationPass(in,
                       {nullptr, [&](const std::string& text) { result.MoonText = text; }, image,
                        nullptr, [&](const std::string& text) { result.SunText = text; }});
    result.Picture = image.Picture;
    return result;
}

std::string ReportText(const TPassResult& result) {
    return "Moon\n\n" + WithLineEnds(result.MoonText) + "\n" + "\n" + "Sun\n\n" +
           WithLineEnds(result.SunText) + "\n";
}

std::string ReportJson(const TCliInput& input) {
    const TPassInputs& in = input.Pass;
    const TJson report = {
        {"input",
         {
             {"latitude_deg", in.Lat},
             {"longitude_deg", in.Lon},
             {"local", IsoTimeText(input.Local, OffsetDesignator(in.Offset))},
             {"offset_hours", in.Offset},
             {"utc", IsoTimeText(in.Utc, "Z")},
         }},
        {"moon", MoonJson(in)},
        {"sun", SunJson(in)},
    };
    return report.dump(2) + "\n";
}

std::string IsoTimeText(TDateTime moment, const std::string& suffix) {
    const TDateTimeFields f = DecodeDateTime(moment);
    return Format("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d%s", f.Year, f.Month, f.Day, f.Hour, f.Minute,
                  f.Second, f.Millisecond, suffix);
}

std::string OffsetDesignator(double offset) {
    const double h = std::trunc(offset);
    const auto minutes = static_cast<std::int64_t>(h * 60 + std::nearbyint((offset - h) * 60));
    const std::int64_t a = minutes < 0 ? -minutes : minutes;
    if (a >= 24 * 60)
        return ""; // a shift of a day or more has no designator: a local time without one
    return Format("%s%.2d:%.2d", OffsetSigns[minutes >= 0], a / 60, a % 60);
}

void WritePicture(const TBitmap& picture, const std::string& path) {
    // The image is encoded first and then written unbuffered, so that a short write (a full
    // disk, a size limit) is seen here and the file is not committed.
    QByteArray png;
    QBuffer buffer(&png);
    QSaveFile file(QString::fromStdString(path));
    if (!buffer.open(QIODevice::WriteOnly) || !ImageOf(picture, true).save(&buffer, "PNG") ||
        !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || file.write(png) != png.size() ||
        file.error() != QFileDevice::NoError || !file.commit())
        throw std::runtime_error("Unable to write to " + path);
}

std::string OneLine(const std::string& message) {
    std::string line = message;
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 32 || c == 127)
            c = ' ';
    return line;
}

int RunCli(const std::vector<std::string>& args, std::string& out, std::string& err) {
    TCliOptions options;
    try {
        options = ParseCommandLine(args);
    } catch (const ECommandLineError& e) {
        err = OneLine(e.what()) + "\n";
        return ExitCommandLineError;
    }
    if (options.Help) {
        out = UsageText;
        return ExitOk;
    }
    try {
        const TCliInput in = ReadInputs(options, Now());
        const TPassResult result = RunPass(in.Pass);
        std::string text = options.Json ? ReportJson(in) : ReportText(result);
        if (!options.Picture.empty())
            WritePicture(result.Picture, options.Picture);
        out = std::move(text);
        return ExitOk;
    } catch (const std::exception& e) {
        err = OneLine(ErrorReportText(e.what())) + "\n";
        return ExitConversionError;
    }
}
