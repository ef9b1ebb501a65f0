/*
 * Turns the arguments after "almanac" into a table of daily rows and passes it to the caller's
 * writers. A table of option rules fills one options record, which is checked, then resolved into
 * the fields to show, a place, a zone and a first day. Until that is settled no row is computed,
 * and a failure ends with the command-line status. After that the days are computed and written
 * block by block, with two caches carried from one block to the next, and a failure ends with the
 * conversion status. Help and the list of zones leave early, before a place is needed.
 */
#include "u_AlmanacCli.h"

#include "../options/u_SavedPlace.h"

#include "../platform/Program.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <exception>

// The limits, defaults and option names are typed out by hand here, so a change to MaxAlmanacDays,
// to the rules below or to a default in TAlmanacOptions has to be repeated in this text.
const char* const AlmanacUsageText =
    "Usage: lumitra almanac [--lat DEGREES --lon DEGREES]\n"
    "                       [--tz ZONE | --offset OFFSET] [--date DATE] [--days N]\n"
    "                       [--format text|csv|json] [--fields LIST]\n"
    "                       [--altitude DEG]... [--model precise|classic]\n"
    "                       [--height METRES] [--quiet]\n"
    "       lumitra almanac --help\n"
    "\n"
    "Prints one row per local calendar day: the dawns, sunrise, golden and blue\n"
    "hours, noon, sunset and dusks, day length, moonrise and moonset within the day,\n"
    "the Moon's phase at local noon and any new moon, first quarter, full moon or\n"
    "last quarter in the day.\n"
    "\n"
    "  --lat DEGREES      latitude, -90 to 90, north positive: 51.5, 51,5, 51.5N,\n"
    "                     N51.5, 51\u00B030'N, 51 30 0 N, 51:30:00N\n"
    "  --lon DEGREES      longitude, -180 to 180, east positive: -0.5, 0.5W,\n"
    "                     -0\u00B030', 0 30 0 W; without --lat and --lon the place the\n"
    "                     window keeps, else both are needed (see -q)\n"
    "  --tz ZONE          time zone by its IANA name, such as Europe/London, in any\n"
    "                     case (default the machine's zone); each time in the offset\n"
    "                     in force at its moment; --tz list prints the zones' names\n"
    "  --offset OFFSET    a fixed offset from UTC instead of a zone: +03:00, -05:30,\n"
    "                     +0530, +5, 5 (east), Z, UTC, UTC+5:30; at most 18 hours\n"
    "  --date DATE        the first local day: YYYY-MM-DD, today, tomorrow or\n"
    "                     yesterday in the zone (default today)\n"
    "  --days N           how many days, 1 to 36600 (default 1)\n"
    "  --format FORMAT    text (an aligned table, the default), csv (RFC 4180 with a\n"
    "                     header) or json (JSON Lines, one object per day)\n"
    "  --fields LIST      only these fields, in this order, separated by commas: CSV\n"
    "                     column names (an event brings its azimuth, noon its\n"
    "                     altitude too) or groups: everyday (the default for text),\n"
    "                     sun, twilights, golden_hour, blue_hour, altitudes, moon,\n"
    "                     phases, seasons, states, all (the default for csv and\n"
    "                     json; in text the full table); the date always comes\n"
    "  --altitude DEG     also the morning and evening moments of the Sun at that\n"
    "                     altitude, -90 to 90; may be given more than once (in text\n"
    "                     with --fields altitudes or all)\n"
    "  --model MODEL      precise (the IAU's routines: the real sky to the second,\n"
    "                     the default) or classic (the window's formulas)\n"
    "  --height METRES    the place's height above the WGS84 ellipsoid (precise\n"
    "                     model)\n"
    "  -q, --quiet        no line on standard error saying where a place left out\n"
    "                     came from\n"
    "  -h, --help         show this text\n"
    "\n"
    "Exit status: 0 done, 1 output that cannot be written, 2 a bad command line, also\n"
    "days past the calendar's ends (the message names the first or last day shown).\n";

namespace {

// Text typed by the user goes through OneLine before it enters a message, because callers expect
// the error as a single line.
std::string Quoted(const std::string& text) {
    return "'" + OneLine(text) + "'";
}

// The options, each as it is read.
using TRule = TOptionRule<TAlmanacOptions>;

} // namespace

// The comparison is exact, so "CSV" in capitals is refused like any unknown word. A new format
// needs a branch here and its name in the message at the end.
TAlmanacFormat ParseAlmanacFormat(const std::string& text) {
    if (text == "text")
        return TAlmanacFormat::Text;
    if (text == "csv")
        return TAlmanacFormat::Csv;
    if (text == "json")
        return TAlmanacFormat::Json;
    throw ECommandLineError("unknown format " + Quoted(text) +
                            " for --format: expected text, csv or json");
}

namespace {

double ParseAltitude(const std::string& text) {
    const std::optional<double> a = PlainDecimal(text, true);
    // Both ends are allowed: 90 and -90 pass, 90.5 is refused with the same message as text that
    // is no number.
    if (!a || *a < -90 || *a > 90)
        throw ECommandLineError("invalid altitude " + Quoted(text) +
                                " for --altitude: expected degrees from -90 to 90");
    return *a;
}

// Each rule's function writes straight into the options record. --fields is only stored as text,
// since an --altitude later on the command line can still add to what the list may name. The
// closing true is set for --altitude alone, the one option here that the usage lets be repeated.
const std::vector<TRule> AlmanacRules = WithPlaceRules<TAlmanacOptions, MaxAlmanacDays>({
    {"--format", true,
     [](TAlmanacOptions& o, const std::string& v) { o.Format = ParseAlmanacFormat(v); }},
    {"--altitude", true,
     [](TAlmanacOptions& o, const std::string& v) {
         // Each altitude once: a repeated one would only repeat its columns.
         const double a = ParseAltitude(v);
         // Values are compared as numbers and keep the order of their first appearance: 6, -4, 6
         // leaves 6, -4.
         if (std::find(o.Altitudes.begin(), o.Altitudes.end(), a) == o.Altitudes.end())
             o.Altitudes.push_back(a);
     },
     "", true},
    {"--fields", true, [](TAlmanacOptions& o, const std::string& v) { o.Fields = v; }},
    {"--model", true, [](TAlmanacOptions& o, const std::string& v) { o.Model = ParseModel(v); }},
    {"--height", true, [](TAlmanacOptions& o, const std::string& v) { o.Height = ParseHeight(v); }},
    {"--quiet", false, [](TAlmanacOptions& o, const std::string&) { o.Quiet = true; }, "-q"},
    {"--help", false, [](TAlmanacOptions& o, const std::string&) { o.Help = true; }, "-h"},
});

// The names of the zones for --tz list, as one document.
int WriteZoneList(const TCommandWriters& write, std::string& err) {
    std::string list;
    // When the list cannot be made, its status and its message in err go back unchanged and
    // nothing is written.
    const int status = ZoneList(list, err);
    if (status != ExitOk)
        return status;
    return write.Document(list) ? ExitOk : ExitConversionError;
}

} // namespace

TAlmanacOptions ParseAlmanacCommandLine(const std::vector<std::string>& args) {
    TAlmanacOptions options =
        ParseOptions<TAlmanacOptions>(args, std::span(AlmanacRules), "lumitra almanac --help");
    // These two requests return before the place is checked, so they work without coordinates. The
    // options returned may then lack Lat and Lon, and a caller has to test for both requests
    // before using them.
    if (options.Help || AsksZoneList(options.Tz))
        return options;
    CheckPlaceOptions(options);
    return options;
}

TAlmanacFields AlmanacFieldsOf(const TAlmanacOptions& options) {
    // The test is whether --fields was given at all; a list that is given but empty still goes to
    // SelectAlmanacFields instead of taking the default.
    if (!options.Fields)
        return DefaultAlmanacFields(options.Altitudes, options.Format);
    return SelectAlmanacFields(*options.Fields, options.Altitudes, options.Format);
}

int RunAlmanac(const std::vector<std::string>& args, const TCommandWriters& write,
               std::string& err) {
    return RunAlmanacWithWindow(args, write, err, "");
}

int RunAlmanacWithWindow(const std::vector<std::string>& args, const TCommandWriters& write,
                         std::string& err, const std::string& windowPath) {
    TAlmanacOptions options;
    TAlmanacFields fields;
    TZone zone;
    TDateTime first = 0;
    std::string note;
    // Anything thrown in this block counts as a bad command line, whatever its type, including
    // failures while the place and zone are worked out. No row has been written at this point.
    try {
        options = ParseAlmanacCommandLine(args);
        if (options.Help)
            return write.Document(AlmanacUsageText) ? ExitOk : ExitConversionError;
        if (AsksZoneList(options.Tz))
            return WriteZoneList(write, err);
        // The field list is read before the place is looked up, so a misspelt field is reported
        // first.
        fields = AlmanacFieldsOf(options);
        TPlacedSpan span = PlacedSpanOf(options, windowPath);
        // Lat and Lon may still be empty here when the user left them out. The table below
        // dereferences both, so they must be filled from the span first.
        options.Lat = span.Lat;
        options.Lon = span.Lon;
        zone = std::move(span.Zone);
        first = span.First;
        note = std::move(span.Note);
    } catch (const std::exception& e) {
        err = OneLine(e.what()) + "\n";
        return ExitCommandLineError;
    }
    // The note is set before any row is made, so it reaches the caller even when the run fails
    // later; the handler below appends to err for that reason.
    err = note;
    const TAlmanacTable table{.Lat = *options.Lat,
                              .Lon = *options.Lon,
                              .Zone = zone,
                              .Altitude = options.Altitudes,
                              .Model = options.Model,
                              .Height = options.Height};
    try {
        // The rows in blocks of days (one sky each for the precise model), each block written
        // as it is made; the header with the first, so that a failure writes nothing.
        TAlmanacCache cache = SequentialAlmanacCache();
        // Both caches are declared outside the loop so that what one block leaves in them is there
        // for the next.
        TRowWriterCache writerCache;
        std::string block; // one buffer for every block, kept at its size
        // The last block is cut to the days left: with blocks of 100, 250 days give starts 0, 100
        // and 200 and lengths 100, 100 and 50.
        for (int i = 0; i < options.Days; i += AlmanacBlockDays) {
            const std::vector<TAlmanacRow> rows = ComputeAlmanacRows(
                table, first + i, std::min(AlmanacBlockDays, options.Days - i), cache);
            block.clear();
            if (i == 0)
                block += AlmanacHeader(table, options.Format, fields);
            for (const TAlmanacRow& row : rows)
                AppendAlmanacRow(block, table, row, options.Format, fields, writerCache);
            // A refused write stops the run at once, with no message added to err. The caller has
            // to know from its own writer that writing failed and report it.
            if (!write.Rows(block))
                return ExitConversionError;
        }
    } catch (const std::exception& e) {
        // Blocks written before the exception stay written: a failure in the third block leaves
        // the first two in the output, and the exit status tells that the table is incomplete.
        err += OneLine(ErrorReportText(e.what())) + "\n";
        return ExitConversionError;
    }
    return ExitOk;
}
