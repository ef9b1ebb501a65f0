#include "u_AlmanacCli.h"

#include "../platform/Program.h"
#include "../reports/u_Precise.h"
#include "../platform/TextConvert.h"
#include "../platform/TextFormat.h"
#include "u_Cli.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>

const char* const AlmanacUsageText =
    "Usage: lumitra almanac --lat NUMBER --lon NUMBER [--tz ZONE | --offset +HH:MM]\n"
    "                       [--date YYYY-MM-DD] [--days N] [--format text|csv|json]\n"
    "                       [--altitude DEG]... [--model classic|precise] [--height METRES]\n"
    "       lumitra almanac --help\n"
    "\n"
    "Prints one row per local calendar day: the dawns, sunrise, golden and blue hours, noon,\n"
    "sunset and dusks, day length, moonrise and moonset within the day, the Moon's phase at\n"
    "local noon and any new moon, first quarter, full moon or last quarter in the day.\n"
    "\n"
    "  --lat NUMBER       latitude in degrees, -90 to 90: north positive, or with N or S\n"
    "                     after the number (51.48N)\n"
    "  --lon NUMBER       longitude in degrees, -180 to 180: east positive, or with E or W\n"
    "                     after the number (0.01W)\n"
    "  --tz ZONE          time zone by its IANA name, such as Europe/London (default the\n"
    "                     machine's zone); each time in the offset in force at its moment\n"
    "  --offset +HH:MM    a fixed offset from UTC instead of a zone\n"
    "  --date YYYY-MM-DD  the first local day (default today)\n"
    "  --days N           how many days, 1 to 36600 (default 1)\n"
    "  --format FORMAT    text (an aligned table, the default), csv (RFC 4180 with a header)\n"
    "                     or json (JSON Lines, one object per day)\n"
    "  --altitude DEG     also the morning and evening moments of the Sun at that altitude,\n"
    "                     -90 to 90; may be given more than once\n"
    "  --model MODEL      classic (the window's formulas, the default) or precise\n"
    "  --height METRES    the place's height above the WGS84 ellipsoid (precise model)\n"
    "  -h, --help         show this text\n"
    "\n"
    "Exit status: 0 done, 1 a day that cannot be computed (at the ends of the calendar) or\n"
    "output that cannot be written, 2 a bad command line.\n";

namespace {

std::string Quoted(const std::string& text) {
    return "'" + OneLine(text) + "'";
}

// The options, each as it is read.
using TRule = TOptionRule<TAlmanacOptions>;

TAlmanacFormat ParseFormat(const std::string& text) {
    if (text == "text")
        return TAlmanacFormat::Text;
    if (text == "csv")
        return TAlmanacFormat::Csv;
    if (text == "json")
        return TAlmanacFormat::Json;
    throw ECommandLineError("unknown format " + Quoted(text) +
                            " for --format: expected text, csv or json");
}

double ParseAltitude(const std::string& text) {
    const std::optional<double> a = PlainDecimal(text, true);
    if (!a || *a < -90 || *a > 90)
        throw ECommandLineError("invalid altitude " + Quoted(text) +
                                " for --altitude: expected degrees from -90 to 90");
    return *a;
}

const TRule AlmanacRules[] = {
    {"--lat", true, [](TAlmanacOptions& o, const std::string& v) {
         o.Lat = ParseStrictCoordinate(v, true);
     }},
    {"--lon", true, [](TAlmanacOptions& o, const std::string& v) {
         o.Lon = ParseStrictCoordinate(v, false);
     }},
    {"--tz", true, [](TAlmanacOptions& o, const std::string& v) { o.Tz = v; }},
    {"--offset", true, [](TAlmanacOptions& o, const std::string& v) {
         o.Offset = ParseStrictOffset(v);
     }},
    {"--date", true, [](TAlmanacOptions& o, const std::string& v) { o.Date = ParseDateText(v); }},
    {"--days", true, [](TAlmanacOptions& o, const std::string& v) { o.Days = ParseDays(v); }},
    {"--format", true,
     [](TAlmanacOptions& o, const std::string& v) { o.Format = ParseFormat(v); }},
    {"--altitude", true,
     [](TAlmanacOptions& o, const std::string& v) {
         // Each altitude once: a repeated one would only repeat its columns.
         const double a = ParseAltitude(v);
         if (std::find(o.Altitudes.begin(), o.Altitudes.end(), a) == o.Altitudes.end())
             o.Altitudes.push_back(a);
     },
     "", true},
    {"--model", true, [](TAlmanacOptions& o, const std::string& v) { o.Model = ParseModel(v); }},
    {"--height", true,
     [](TAlmanacOptions& o, const std::string& v) { o.Height = ParseHeight(v); }},
    {"--help", false, [](TAlmanacOptions& o, const std::string&) { o.Help = true; }, "-h"},
};

TZone ZoneOf(const TAlmanacOptions& options) {
    if (options.Offset)
        return FixedZone(*options.Offset, OffsetText(*options.Offset));
    if (!options.Tz)
        return MachineZone();
    return ZoneNamed(*options.Tz);
}

// The first moment whose local reading is the local time: where the clocks skip it, the
// moment of the change.
TDateTime FirstMomentAt(const TZone& zone, TDateTime local) {
    return UtcOfLocal(zone, local).Utc;
}

} // namespace

int ParseDays(const std::string& text, int most) {
    const std::optional<long> n = WholeNumber(text, 1, most);
    if (!n)
        throw ECommandLineError("invalid count " + Quoted(text) +
                                " for --days: expected a whole number from 1 to " +
                                std::to_string(most));
    return int(*n);
}

TZone ZoneNamed(const std::string& name) {
    std::optional<TZone> zone = NamedZone(name);
    if (!zone)
        throw ECommandLineError("unknown time zone " + Quoted(name) + " for --tz");
    return *zone;
}

std::vector<TAlmanacRow> ComputeAlmanacRows(const TAlmanacTable& table, TDateTime first,
                                            int count) {
    std::vector<TAlmanacRow> rows;
    TAlmanacDaySpan span = LocalDaySpan(table.Zone, first);
    for (int i = 0; i < count; ++i) {
        const TDateTime date = first + i;
        // A date the clocks skip whole (Samoa's 2011-12-30) has no moment and no row.
        if (span.End > span.Start)
            rows.push_back({.Date = date, .Span = span, .Day = {}});
        span = {.Start = span.End,
                .End = FirstMomentAt(table.Zone, date + 2),
                .Noon = FirstMomentAt(table.Zone, date + 1.5)};
    }
    if (rows.empty())
        return rows;
    if (table.Model == TModel::Classic) {
        for (TAlmanacRow& row : rows)
            row.Day = ComputeAlmanacDay(table.Lat, table.Lon, row.Span, table.Altitude);
        return rows;
    }
    // One sky for all the days, kept on this thread for further places of the same days: its
    // nodes lie on fixed multiples of their steps, so any sky that covers a moment gives the
    // same state there, and the rows are the same, bit for bit.
    thread_local std::optional<TPreciseSky> kept;
    const TPreciseObserver place = PreciseObserverAt(table.Lat, table.Lon, table.Height);
    const TUtcSpan need =
        PreciseAlmanacSkySpan(rows.front().Span, rows.back().Span, table.Lat, table.Lon);
    if (!kept || need.Start < kept->Covered.Start || need.End > kept->Covered.End)
        kept = PreciseSkyOver({need.Start - 2, need.End + 2}); // room for every longitude
    const TPreciseSky& sky = *kept;
    for (TAlmanacRow& row : rows)
        row.Day = ComputePreciseAlmanacDay(sky, place, row.Span, table.Altitude);
    return rows;
}

void AppendAlmanacRows(std::string& out, const TAlmanacTable& table, TDateTime first, int count,
                       TAlmanacFormat format) {
    for (const TAlmanacRow& row : ComputeAlmanacRows(table, first, count)) {
        if (format == TAlmanacFormat::Json)
            AppendAlmanacRowJson(out, table, row);
        else
            out += AlmanacRow(table, row, format);
    }
}

std::string AlmanacRows(const TAlmanacTable& table, TDateTime first, int count,
                        TAlmanacFormat format) {
    std::string out;
    AppendAlmanacRows(out, table, first, count, format);
    return out;
}

double ParseStrictCoordinate(const std::string& text, bool latitude) {
    const char* option = latitude ? "--lat" : "--lon";
    const char* letters = latitude ? "NnSs" : "EeWw";
    std::string number = text;
    double sign = 1;
    if (!number.empty() && std::string(letters).find(number.back()) != std::string::npos) {
        const char letter = char(number.back() & ~0x20);
        sign = letter == 'S' || letter == 'W' ? -1 : 1;
        number.pop_back();
    }
    const bool lettered = number.size() != text.size();
    const std::optional<double> value = PlainDecimal(number, !lettered);
    if (!value)
        throw ECommandLineError(
            "invalid " + std::string(latitude ? "latitude " : "longitude ") + Quoted(text) +
            " for " + option + ": expected a decimal number" +
            (latitude ? ", north positive, or with N or S after it"
                      : ", east positive, or with E or W after it"));
    return sign * CoordinateInRange(*value, text, latitude);
}

double CoordinateInRange(double value, const std::string& text, bool latitude) {
    if (!(std::fabs(value) <= (latitude ? 90 : 180)))
        throw ECommandLineError(std::string(latitude ? "latitude " : "longitude ") +
                                Quoted(text) + " for " + (latitude ? "--lat" : "--lon") +
                                " is outside " + (latitude ? "-90 to 90" : "-180 to 180"));
    return value;
}

long ParseStrictOffset(const std::string& text) {
    const bool shaped = (text.size() == 3 || (text.size() == 6 && text[3] == ':')) &&
                        (text[0] == '+' || text[0] == '-') && std::isdigit((unsigned char)text[1]) &&
                        std::isdigit((unsigned char)text[2]) &&
                        (text.size() == 3 || (std::isdigit((unsigned char)text[4]) &&
                                              std::isdigit((unsigned char)text[5])));
    const long hours = shaped ? (text[1] - '0') * 10 + (text[2] - '0') : 0;
    const long minutes = shaped && text.size() == 6 ? (text[4] - '0') * 10 + (text[5] - '0') : 0;
    if (!shaped || minutes > 59 || hours * 60 + minutes > 18 * 60)
        throw ECommandLineError("invalid offset " + Quoted(text) +
                                " for --offset: expected +HH:MM or -HH:MM, at most 18 hours");
    const long seconds = hours * 3600 + minutes * 60;
    return text[0] == '-' ? -seconds : seconds;
}

TAlmanacOptions ParseAlmanacCommandLine(const std::vector<std::string>& args) {
    TAlmanacOptions options = ParseOptions<TAlmanacOptions>(args, std::span(AlmanacRules),
                                                            "lumitra almanac --help");
    if (options.Help)
        return options;
    if (options.Tz && options.Offset)
        throw ECommandLineError("options '--tz' and '--offset' cannot be given together");
    if (!options.Lat)
        throw ECommandLineError("option '--lat' is needed: the place's latitude");
    if (!options.Lon)
        throw ECommandLineError("option '--lon' is needed: the place's longitude");
    return options;
}

TAlmanacDaySpan LocalDaySpan(const TZone& zone, TDateTime date) {
    return {.Start = FirstMomentAt(zone, date),
            .End = FirstMomentAt(zone, date + 1),
            .Noon = FirstMomentAt(zone, date + 0.5)};
}

int RunAlmanac(const std::vector<std::string>& args,
               const std::function<bool(const std::string&)>& write, std::string& err) {
    TAlmanacOptions options;
    TZone zone;
    TDateTime first = 0;
    try {
        options = ParseAlmanacCommandLine(args);
        if (options.Help)
            return write(AlmanacUsageText) ? ExitOk : ExitConversionError;
        zone = ZoneOf(options);
        if (options.Date) {
            first = *options.Date;
        } else {
            const TDateTime now = UtcNow();
            first = DayStart(now + OffsetSecondsAt(zone, now) / 86400.0);
        }
        if (first + options.Days - 1 > EncodeDate(9999, 12, 31))
            throw ECommandLineError("invalid count '" + std::to_string(options.Days) +
                                    "' for --days: the days would run past 9999-12-31");
    } catch (const std::exception& e) {
        err = OneLine(e.what()) + "\n";
        return ExitCommandLineError;
    }
    const TAlmanacTable table{.Lat = *options.Lat,
                              .Lon = *options.Lon,
                              .Zone = zone,
                              .Altitude = options.Altitudes,
                              .Model = options.Model,
                              .Height = options.Height};
    try {
        // The rows in blocks of days (one sky each for the precise model), written as made;
        // the header once the first block is known, so that a failure writes nothing.
        for (int i = 0; i < options.Days; i += AlmanacBlockDays) {
            const std::vector<TAlmanacRow> rows = ComputeAlmanacRows(
                table, first + i, std::min(AlmanacBlockDays, options.Days - i));
            if (i == 0 && !write(AlmanacHeader(table, options.Format)))
                return ExitConversionError;
            for (const TAlmanacRow& row : rows)
                if (!write(AlmanacRow(table, row, options.Format)))
                    return ExitConversionError;
        }
    } catch (const std::exception& e) {
        err = OneLine(ErrorReportText(e.what())) + "\n";
        return ExitConversionError;
    }
    return ExitOk;
}
