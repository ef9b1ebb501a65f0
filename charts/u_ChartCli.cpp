/*
 * Turns the arguments of the chart command into a picture file and an exit status. The option
 * rules fill a TChartOptions, which is checked before anything is computed; the place, zone and
 * first day are then settled, the chart's data computed, laid out and drawn, and the picture
 * written. Errors travel as exceptions up to RunChartWithWindow, where the stage that raised them
 * decides the status. Texts for the user are returned in out and err, and nothing is printed here.
 */
#include "u_ChartCli.h"

#include "../options/u_OptionValues.h"
#include "../options/u_SavedPlace.h"
#include "../platform/FileWrite.h"
#include "../platform/Program.h"
#include "u_ChartData.h"
#include "u_ChartDraw.h"
#include "u_ChartLayout.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <unistd.h>

const char* const ChartUsageText =
    "Usage: lumitra chart [--lat DEGREES --lon DEGREES] --output FILE.svg|FILE.png\n"
    "                     [--tz ZONE | --offset OFFSET] [--date DATE]\n"
    "                     [--days N] [--time HH:MM] [--model precise|classic]\n"
    "                     [--width PX] [--height PX] [--place NAME] [--quiet]\n"
    "       lumitra chart --help\n"
    "\n"
    "Draws a chart of the Sun and the Moon as an SVG or PNG picture. One day (the\n"
    "default): the Sun's and the Moon's altitude through the local day over bands of\n"
    "night, twilight, blue and golden hour and day, with sunrise, noon, sunset,\n"
    "moonrise and moonset marked at their local times. Several days (--days 2 to\n"
    "3660): night, the twilights and day for every date by the local clock, moonrise\n"
    "and moonset as triangles pointing up and down, the Moon's quarters on top.\n"
    "\n"
    "  --lat DEGREES      latitude, -90 to 90, north positive: 51.5, 51,5, 51.5N,\n"
    "                     N51.5, 51\u00B030'N, 51 30 0 N, 51:30:00N\n"
    "  --lon DEGREES      longitude, -180 to 180, east positive: -0.5, 0.5W,\n"
    "                     -0\u00B030', 0 30 0 W; without --lat and --lon the place the\n"
    "                     window keeps, else both are needed (see -q)\n"
    "  --tz ZONE          time zone by its IANA name, such as Europe/London, in any\n"
    "                     case (default the machine's zone); --tz list prints the\n"
    "                     zones' names\n"
    "  --offset OFFSET    a fixed offset from UTC instead of a zone: +03:00, -05:30,\n"
    "                     +0530, +5, 5 (east), Z, UTC, UTC+5:30; at most 18 hours\n"
    "  --date DATE        the (first) local day: YYYY-MM-DD, today, tomorrow or\n"
    "                     yesterday in the zone (default today)\n"
    "  --days N           1 (a day chart, the default) or 2 to 3660 (a span chart)\n"
    "  --time HH:MM       also a line at that local time (HH:MM[:SS[.mmm]])\n"
    "  --model MODEL      precise (the IAU's routines: the real sky to the second,\n"
    "                     the default) or classic (the window's formulas)\n"
    "  --output FILE      the picture to write: its name ends in .svg or .png\n"
    "  --width PX         the picture's width in pixels, 200 to 10000 (default 1200)\n"
    "  --height PX        the picture's height in pixels, 200 to 10000 (default 600)\n"
    "  --place NAME       the place's name in the title (default its coordinates\n"
    "                     alone)\n"
    "  -q, --quiet        no line on standard error saying where a place left out\n"
    "                     came from\n"
    "  -h, --help         show this text\n"
    "\n"
    "The picture may not be the file that standard error goes to.\n"
    "Exit status: 0 done, 1 a chart that cannot be computed (a local time that the\n"
    "zone skips) or a picture that cannot be written, 2 a bad command line, also days\n"
    "past the calendar's ends (the message names the first or last day shown).\n";

namespace {

using TRule = TOptionRule<TChartOptions>;

// The option's name is passed in only for the message, which width and height share. The bounds in
// that message are written out and have to follow the two constants.
int PixelsOf(const std::string& text, const char* option) {
    const std::optional<long> n = WholeNumber(text, MinChartPixels, MaxChartPixels);
    if (!n)
        throw ECommandLineError("invalid size '" + OneLine(text) + "' for " + option +
                                ": expected pixels from 200 to 10000");
    return int(*n);
}

// Each rule gives the option's name, whether it takes a value, how to store it, and a short form
// if there is one. Options named in the usage but not listed here, such as --lat, --tz and --days,
// come with WithPlaceRules. A value is parsed as it is stored, so a bad one raises its error
// during parsing.
const std::vector<TRule> ChartRules = WithPlaceRules<TChartOptions, MaxChartDays>({
    {"--time", true, [](TChartOptions& o, const std::string& v) { o.Time = ParseTimeText(v); }},
    {"--model", true, [](TChartOptions& o, const std::string& v) { o.Model = ParseModel(v); }},
    {"--quiet", false, [](TChartOptions& o, const std::string&) { o.Quiet = true; }, "-q"},
    {"--output", true, [](TChartOptions& o, const std::string& v) { o.Output = v; }},
    {"--width", true,
     [](TChartOptions& o, const std::string& v) { o.Width = PixelsOf(v, "--width"); }},
    {"--height", true,
     [](TChartOptions& o, const std::string& v) { o.Height = PixelsOf(v, "--height"); }},
    {"--place", true, [](TChartOptions& o, const std::string& v) { o.Place = OneLine(v); }},
    {"--help", false, [](TChartOptions& o, const std::string&) { o.Help = true; }, "-h"},
});

// A picture written into the file that standard error goes to would replace the messages
// there or be mixed into them. Standard output carries nothing but the text of --help and
// of --tz list.
const TStandardStream ChartStreams[] = {{STDERR_FILENO, "standard error", "the messages go"}};

// The format by the output name's extension, in either case.
std::optional<TChartFormat> FormatOfName(const std::string& path) {
    // A lower-case copy, used only for the comparison; the file is written under the name as it
    // was given.
    std::string lower = path;
    // The parameter is an unsigned char because tolower is undefined for negative values, which
    // the bytes of a UTF-8 name can be where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    // Without a slash find_last_of gives npos, and npos + 1 wraps round to 0, so the whole path is
    // the name.
    const std::string name = lower.substr(lower.find_last_of('/') + 1);
    // More than four characters means that something stands before the extension: a.svg is
    // accepted, while .svg or pictures/.svg has no format.
    if (name.size() > 4 && name.ends_with(".svg"))
        return TChartFormat::Svg;
    if (name.size() > 4 && name.ends_with(".png"))
        return TChartFormat::Png;
    return std::nullopt;
}

} // namespace

// A request for help or for the zones' names returns before the checks, so it needs neither a
// place nor an output file. Past that point the options returned have an output name with a known
// format, which RunChartWithWindow relies on.
TChartOptions ParseChartCommandLine(const std::vector<std::string>& args) {
    TChartOptions options =
        ParseOptions<TChartOptions>(args, std::span(ChartRules), "lumitra chart --help");
    if (options.Help || AsksZoneList(options.Tz))
        return options;
    CheckPlaceOptions(options);
    if (options.Output.empty())
        throw ECommandLineError("option '--output' is needed: the picture file, .svg or .png");
    if (!FormatOfName(options.Output))
        throw ECommandLineError("unknown picture format of '" + OneLine(options.Output) +
                                "' for --output: expected a name ending in .svg or .png");
    return options;
}

// The empty path stands for no window program to take a place from.
int RunChart(const std::vector<std::string>& args, std::string& out, std::string& err) {
    return RunChartWithWindow(args, out, err, "");
}

// The two try blocks separate the exit statuses: what fails while the command line is read and the
// place settled gives ExitCommandLineError, what fails while the chart is computed, drawn or
// written gives ExitConversionError. Moving a step from one block to the other changes the status
// that a caller sees.
int RunChartWithWindow(const std::vector<std::string>& args, std::string& out, std::string& err,
                       const std::string& windowPath) {
    TChartOptions options;
    TChartPlace place{};
    TDateTime first = 0;
    std::string note;
    try {
        options = ParseChartCommandLine(args);
        if (options.Help) {
            out = ChartUsageText;
            return ExitOk;
        }
        if (AsksZoneList(options.Tz))
            return ZoneList(out, err);
        // Comes before the place is looked up and well before the file is written, so a refused
        // output leaves the messages' file untouched.
        CheckPictureIsNoStream(options.Output, ChartStreams);
        TPlacedSpan span = PlacedSpanOf(options, windowPath);
        place = {span.Lat, span.Lon, std::move(span.Zone), options.Model, options.Place};
        first = span.First;
        note = std::move(span.Note);
    } catch (const std::exception& e) {
        err = OneLine(e.what()) + "\n";
        return ExitCommandLineError;
    }
    // Set only once the first stage has succeeded, so a command line error stands alone in err. A
    // later error is appended after the note.
    err = note;
    try {
        // The number of days alone chooses the kind of chart: 1 gives the day chart, 2 or more the
        // span chart. Both layouts are given MeasureChartText, so they can fit their texts without
        // drawing them.
        const TChartLayout layout =
            options.Days == 1
                ? LayoutDayChart(ComputeDayChart(place, first, options.Time), options.Width,
                                 options.Height, MeasureChartText)
                : LayoutSpanChart(ComputeSpanChart(place, first, options.Days, options.Time),
                                  options.Width, options.Height, MeasureChartText);
        // The format cannot be missing here, since ParseChartCommandLine has refused other names.
        // The picture is complete in memory before WriteWholeFile is called, so an error in
        // drawing leaves an existing file as it was.
        WriteWholeFile(options.Output, DrawChart(layout, *FormatOfName(options.Output)));
    } catch (const std::exception& e) {
        err += OneLine(ErrorReportText(e.what())) + "\n";
        return ExitConversionError;
    }
    return ExitOk;
}
