/*
 * Turns event names and options into one search and hands the moments found to the writer as a
 * single text. The leading names and the options are parsed first, then place, zone and starting
 * moment are settled into a TEventSearch, which FindEvents runs. The work has two guarded stages:
 * an exception while the command line is read ends in ExitCommandLineError, one from the search in
 * ExitConversionError. The err text is assigned in the first stage and appended to afterwards, so
 * the note on the place stays in front of later messages.
 */
#include "u_NextCli.h"

#include "../almanac/u_NextEvents.h"
#include "../options/u_OptionValues.h"
#include "../options/u_SavedPlace.h"
#include "../output/u_AlmanacOut.h"
#include "../platform/DateTime.h"
#include "../platform/Zone.h"
#include "u_AlmanacCli.h"

#include <optional>

// Several numbers here are repeated in code and have to change together: the 1000 of --count
// stands in NextRules, the defaults in TNextOptions, and the 366 days is typed out here while the
// shortfall message takes its figure from EventSearchDays.
const char* const NextUsageText =
    "Usage: lumitra next EVENT... [--lat DEGREES --lon DEGREES]\n"
    "                    [--tz ZONE | --offset OFFSET] [--count N]\n"
    "                    [--after MOMENT | --before MOMENT] [--shift DURATION]\n"
    "                    [--format text|csv|json] [--model precise|classic]\n"
    "                    [--height METRES] [--quiet]\n"
    "       lumitra next --help\n"
    "\n"
    "Prints the next moments of the events named, in time order, found on the\n"
    "almanac's rows from now across days (a year for the seasons). An EVENT is an\n"
    "almanac key: sunrise, sunset, solar_noon, civil_dawn, nautical_dawn,\n"
    "astronomical_dawn, civil_dusk, nautical_dusk, astronomical_dusk,\n"
    "end_of_morning_blue_hour, start_of_evening_blue_hour, end_of_golden_hour,\n"
    "start_of_golden_hour, moonrise, moonset, new_moon, first_quarter, full_moon,\n"
    "last_quarter, march_equinox, june_solstice, september_equinox,\n"
    "december_solstice; or altitude:DEG:rising or altitude:DEG:setting, the Sun's\n"
    "centre crossing DEG (-90 to 90). The events come before the options.\n"
    "\n"
    "  --lat, --lon       the place, as for lumitra almanac (left out: the window's\n"
    "                     place)\n"
    "  --tz ZONE          the zone of the local times and of --after and --before\n"
    "                     (default the machine's)\n"
    "  --offset OFFSET    a fixed offset from UTC instead of a zone\n"
    "  --count N          how many moments, 1 to 1000 (default 1)\n"
    "  --after MOMENT     look from that moment on (default now): now, or\n"
    "                     YYYY-MM-DDTHH:MM[:SS[.mmm]] on the zone's clock, or with Z\n"
    "                     or an offset after it\n"
    "  --before MOMENT    look back from that moment instead, the nearest first\n"
    "  --shift DURATION   each moment moved by it, before it is compared with the\n"
    "                     moment looked from: -30m, +1h15m, 90s (up to a week)\n"
    "  --format FORMAT    text (the event and its local time, the default), csv or\n"
    "                     json (JSON Lines, with the UTC time and the azimuth)\n"
    "  --model MODEL      precise (the default) or classic (the window's formulas)\n"
    "  --height METRES    the place's height above the WGS84 ellipsoid (precise\n"
    "                     model)\n"
    "  -q, --quiet        no line on standard error saying where a place left out\n"
    "                     came from\n"
    "  -h, --help         show this text\n"
    "\n"
    "Exit status: 0 every moment found, 1 fewer within 366 days either way (those\n"
    "found are printed) or output that cannot be written, 2 a bad command line (an\n"
    "unknown event among them).\n";

namespace {

// ParseOptions starts from a default-made object and changes only what is given, so these
// initialisers are the command's defaults.
struct TNextOptions {
    std::vector<TEventKind> Events;
    std::optional<double> Lat;
    std::optional<double> Lon;
    std::optional<std::string> Tz;
    std::optional<long> Offset;
    int Count = 1;
    // At most one of the two is set once ParseNextCommandLine has returned; with both empty the
    // search starts from a default TMomentChoice.
    std::optional<TMomentChoice> After, Before;
    // Signed whole seconds: -30m is kept as -1800.
    long ShiftSeconds = 0;
    TAlmanacFormat Format = TAlmanacFormat::Text;
    TModel Model = TModel::Precise;
    double Height = 0;
    bool Quiet = false;
    bool Help = false;
};

// The command's own five options, joined with the place options it shares with poll. The lambdas
// capture nothing because Apply is a plain function pointer, and the option's name is passed on to
// parsers that serve more than one option.
const std::vector<TOptionRule<TNextOptions>> NextRules = WithSkyPlaceRules<TNextOptions>({
    {"--count", true,
     [](TNextOptions& o, const std::string& v) { o.Count = ParseDays(v, 1000, "--count"); }},
    {"--after", true,
     [](TNextOptions& o, const std::string& v) { o.After = ParseMomentChoice(v, "--after"); }},
    {"--before", true,
     [](TNextOptions& o, const std::string& v) { o.Before = ParseMomentChoice(v, "--before"); }},
    {"--shift", true,
     [](TNextOptions& o, const std::string& v) { o.ShiftSeconds = ParseShift(v); }},
    {"--format", true,
     [](TNextOptions& o, const std::string& v) { o.Format = ParseAlmanacFormat(v); }},
});

// The events named before the first option, then the options.
TNextOptions ParseNextCommandLine(const std::vector<std::string>& args) {
    // Index of the first argument that starts with "-", which is also the number of event names.
    // For "sunrise sunset --count 2" it is 2. An event such as altitude:-6:rising still counts as
    // a name, since its minus sign is not the first character.
    std::size_t first = 0;
    while (first < args.size() && !args[first].starts_with("-"))
        ++first;
    // Only the tail goes to ParseOptions, so a name placed after the options is refused there as
    // an unexpected argument.
    TNextOptions options =
        ParseOptions<TNextOptions>(std::vector<std::string>(args.begin() + long(first), args.end()),
                                   std::span(NextRules), "lumitra next --help");
    // Help returns before the names are looked at, so "lumitra next --help" works with no event,
    // and even next to a misspelt one.
    if (options.Help)
        return options;
    // Names keep the order given, and one named twice is entered twice.
    for (std::size_t i = 0; i < first; ++i)
        options.Events.push_back(EventNamedOrError(args[i], "lumitra next --help"));
    if (options.Events.empty())
        throw ECommandLineError("no event named; see lumitra next --help");
    // ParseOptions judges each option by itself, so a clash between two different options has to
    // be caught here.
    if (options.After && options.Before)
        throw ECommandLineError("options '--after' and '--before' cannot be given together");
    CheckPlaceOptions(options);
    return options;
}

} // namespace

// The matcher used for zone names is run over the event keys to find a suggestion; the help
// command is mentioned only when nothing is near.
TEventKind EventNamedOrError(const std::string& name, const char* help) {
    if (const std::optional<TEventKind> kind = EventKindNamed(name))
        return *kind;
    const std::optional<std::string> near = NearZoneName(name, EventKeys());
    throw ECommandLineError(
        "unknown event '" + OneLine(name) + "'" +
        (near ? "; did you mean '" + *near + "'?" : "; see " + std::string(help)));
}

int RunNext(const std::vector<std::string>& args, const TCommandWriters& write, std::string& err) {
    return RunNextWithWindow(args, write, err, "");
}

int RunNextWithWindow(const std::vector<std::string>& args, const TCommandWriters& write,
                      std::string& err, const std::string& windowPath) {
    // Both are declared outside the try block because the steps after it still need the format,
    // the count and the zone.
    TNextOptions options;
    TEventSearch search;
    try {
        options = ParseNextCommandLine(args);
        // The usage goes out before place or zone is settled, so a failure in either cannot keep
        // help from being shown.
        if (options.Help)
            return write.Document(NextUsageText) ? ExitOk : ExitConversionError;
        const TChosenPlace place = ChosenPlace(options.Lat, options.Lon, windowPath, false);
        TZone zone = ZoneOfChoice(options.Offset, options.Tz);
        const TMomentChoice from =
            options.Before ? *options.Before : options.After.value_or(TMomentChoice{});
        // The moment is read on the clock of the same zone that later formats the results.
        // ShiftSeconds is divided by 86400.0, not 86400, to keep the fraction: -1800 seconds gives
        // about -0.0208 days, where whole-number division would give 0.
        search = {.Table = {.Lat = place.Lat,
                            .Lon = place.Lon,
                            .Zone = zone,
                            .Altitude = {},
                            .Model = options.Model,
                            .Height = options.Height},
                  .Kinds = options.Events,
                  .From = ChosenMoment(from, zone, UtcNow()),
                  .Forward = !options.Before,
                  .Count = options.Count,
                  .ShiftDays = options.ShiftSeconds / 86400.0};
        // Set last in the block, so a command line that fails leaves only its error message in
        // err, without the note.
        err = options.Quiet ? "" : PlaceNote(place);
    } catch (const std::exception& e) {
        err = OneLine(e.what()) + "\n";
        return ExitCommandLineError;
    }
    TFoundEvents result;
    try {
        result = FindEvents(search);
    } catch (const std::exception& e) {
        // Appended, unlike the assignment above, to keep the note on the place.
        err += OneLine(e.what()) + "\n";
        return ExitConversionError;
    }
    const std::vector<TFoundEvent>& found = result.Events;
    // The text is built in full before anything is written; with no event found it is just what
    // FoundEventsHeader returns.
    std::string text = FoundEventsHeader(options.Format);
    for (const TFoundEvent& e : found)
        text += FoundEventText(search.Table.Zone, e, options.Format);
    // Written before the count is checked, so a search that falls short still delivers what it
    // found.
    if (!write.Document(text))
        return ExitConversionError;
    // With 1 of 3 found the message begins "only 1 of 3 found", with nothing found "none of 3
    // found". The reason follows: the end of the calendar in the search's direction when
    // CalendarEnds is set, otherwise the limit in days.
    if (int(found.size()) < options.Count) {
        const std::string how =
            (found.empty() ? std::string("none") : "only " + std::to_string(found.size())) +
            " of " + std::to_string(options.Count) + " found ";
        err += "lumitra next: " + how +
               (result.CalendarEnds
                    ? std::string(search.Forward ? "up to the calendar's last day"
                                                 : "back to the calendar's first day") +
                          " at this place\n"
                    : "within " + std::to_string(EventSearchDays) + " days " +
                          (search.Forward ? "after" : "before") + " the moment looked from\n");
        return ExitConversionError;
    }
    return ExitOk;
}
