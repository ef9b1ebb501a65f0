/*
 * Turns the arguments into options, the options into a search for one event, and then sleeps until
 * the clock reaches the event found. Everything that depends on the command line is settled in a
 * first step whose failures give status 2; the search comes after it, and its failures give 1. The
 * clock comes in as a pair of functions, so the same loop runs on the system's clock or on another
 * one. Until the sleep begins, err gathers the note about the place and the error messages.
 */
#include "u_WaitCli.h"

#include "../almanac/u_NextEvents.h"
#include "../options/u_OptionValues.h"
#include "../options/u_SavedPlace.h"
#include "../output/u_AlmanacOut.h"
#include "../platform/DateTime.h"
#include "../platform/Zone.h"
#include "u_NextCli.h"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <optional>

const char* const WaitUsageText =
    "Usage: lumitra wait EVENT [--shift DURATION] [--lat DEGREES --lon DEGREES]\n"
    "                    [--tz ZONE | --offset OFFSET] [--model precise|classic]\n"
    "                    [--height METRES] [--dry-run] [--verbose] [--quiet]\n"
    "       lumitra wait --help\n"
    "\n"
    "Sleeps until the next moment of the event at the place, moved by the shift, and\n"
    "exits 0: `lumitra wait sunset --shift -30m && lights-on`. The event is one that\n"
    "lumitra next takes (sunset, civil_dusk, full_moon, altitude:-3:setting, ...);\n"
    "a moment already past waits for the next one. The sleep is to a moment of the\n"
    "system's clock, looked at again at least once a minute, so that it ends on time\n"
    "across a suspend and a change of the clock. SIGINT and SIGTERM end it at once.\n"
    "\n"
    "  --shift DURATION   the moment moved by it: -30m, +1h15m, 90s (up to a week)\n"
    "  --lat, --lon       the place, as for lumitra almanac (left out: the window's\n"
    "                     place)\n"
    "  --tz ZONE          the zone of the times shown (default the machine's)\n"
    "  --offset OFFSET    a fixed offset from UTC instead of a zone\n"
    "  --model MODEL      precise (the default) or classic (the window's formulas)\n"
    "  --height METRES    the place's height above the WGS84 ellipsoid (precise\n"
    "                     model)\n"
    "  --dry-run          print the moment it would wait for, as lumitra next does,\n"
    "                     and exit\n"
    "  --verbose          say on standard error what it waits for\n"
    "  -q, --quiet        no line on standard error saying where a place left out\n"
    "                     came from\n"
    "  -h, --help         show this text\n"
    "\n"
    "Exit status: 0 the moment came (or --dry-run), 1 no such moment within 366 days\n"
    "or output that cannot be written, 2 a bad command line; a signal's own status\n"
    "when one ends it.\n";

namespace {

// What the command line said. The optional fields stay empty when an option is left out, so that
// the place and the zone can then be chosen by other means. Event is also empty when only help was
// asked for, so Help must be looked at before Event is dereferenced.
struct TWaitOptions {
    std::optional<TEventKind> Event;
    std::optional<double> Lat;
    std::optional<double> Lon;
    std::optional<std::string> Tz;
    std::optional<long> Offset;
    long ShiftSeconds = 0;
    TModel Model = TModel::Precise;
    double Height = 0;
    bool DryRun = false;
    bool Verbose = false;
    bool Quiet = false;
    bool Help = false;
};

const std::vector<TOptionRule<TWaitOptions>> WaitRules = WithSkyPlaceRules<TWaitOptions>({
    {"--shift", true,
     [](TWaitOptions& o, const std::string& v) { o.ShiftSeconds = ParseShift(v); }},
    {"--dry-run", false, [](TWaitOptions& o, const std::string&) { o.DryRun = true; }},
    {"--verbose", false, [](TWaitOptions& o, const std::string&) { o.Verbose = true; }},
});

// The event first, then the options.
TWaitOptions ParseWaitCommandLine(const std::vector<std::string>& args) {
    // An empty first argument counts as a name and is left to the event lookup; one with a leading
    // dash is already an option, so the options then start at index 0 instead of 1.
    const bool named = !args.empty() && !args[0].starts_with("-");
    TWaitOptions options = ParseOptions<TWaitOptions>(
        std::vector<std::string>(args.begin() + (named ? 1 : 0), args.end()), std::span(WaitRules),
        "lumitra wait --help");
    // Comes before the test for a missing event, so that --help works with no event named.
    if (options.Help)
        return options;
    if (!named)
        throw ECommandLineError("no event named; see lumitra wait --help");
    options.Event = EventNamedOrError(args[0], "lumitra wait --help");
    CheckPlaceOptions(options);
    return options;
}

// "3 h 12 min", "12 min 5 s", "5 s": how long until a moment, for --verbose.
std::string WaitText(double days) {
    // A moment that has just passed gives a negative span, shown as 0 s. For example 0.1334 days
    // is 11526 s after rounding: 11526 / 3600 = 3 h, and the remaining 726 s give 12 min. Seconds
    // are left out from one hour up.
    const long s = std::max(0L, std::lround(days * 86400));
    if (s >= 3600)
        return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
    if (s >= 60)
        return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s) + " s";
}

} // namespace

TWaitClock SystemWaitClock() {
    return {.Now = [] { return UtcNow(); },
            .SleepUntil =
                [](TDateTime utc) {
                    // A minute at most, then the caller looks at the clock again.
                    const double seconds =
                        (std::min(utc, UtcNow() + 60.0 / 86400) - 25569.0) * 86400;
                    // CLOCK_REALTIME counts seconds from 1970, which is why the day number of that
                    // date was taken off above. Rounding down, not towards zero, keeps the
                    // nanoseconds from being negative.
                    timespec until{};
                    until.tv_sec = time_t(std::floor(seconds));
                    until.tv_nsec = long((seconds - std::floor(seconds)) * 1e9);
                    // The result is not looked at: after a signal or a full sleep alike, the
                    // caller reads the clock again. The moment is absolute, so one already past
                    // returns at once.
                    clock_nanosleep(CLOCK_REALTIME, TIMER_ABSTIME, &until, nullptr);
                }};
}

int RunWaitWithWindow(const std::vector<std::string>& args, const TCommandWriters& write,
                      std::string& err, const std::string& windowPath, const TWaitClock& clock) {
    // Declared outside the try because the search, the messages and the wait below still use them.
    TWaitOptions options;
    TEventSearch search;
    try {
        options = ParseWaitCommandLine(args);
        if (options.Help)
            return write.Document(WaitUsageText) ? ExitOk : ExitConversionError;
        const TChosenPlace place = ChosenPlace(options.Lat, options.Lon, windowPath, false);
        // The shift goes into the search instead of being added to its result, so -30m is passed
        // as -1800 / 86400, about -0.0208 days. Count is 1 because only the first moment is waited
        // for.
        search = {.Table = {.Lat = place.Lat,
                            .Lon = place.Lon,
                            .Zone = ZoneOfChoice(options.Offset, options.Tz),
                            .Altitude = {},
                            .Model = options.Model,
                            .Height = options.Height},
                  .Kinds = {*options.Event},
                  .From = clock.Now(),
                  .Forward = true,
                  .Count = 1,
                  .ShiftDays = options.ShiftSeconds / 86400.0};
        err = options.Quiet ? "" : PlaceNote(place);
    } catch (const std::exception& e) {
        // Replaces err, whereas the later failures append to it and so keep the note about the
        // place.
        err = OneLine(e.what()) + "\n";
        return ExitCommandLineError;
    }
    TFoundEvents found;
    try {
        // The command line was good by now, so an exception here gives the status of a failed
        // conversion, not that of a bad command line.
        found = FindEvents(search);
    } catch (const std::exception& e) {
        err += OneLine(e.what()) + "\n";
        return ExitConversionError;
    }
    if (found.Events.empty()) {
        err += "lumitra wait: no " + options.Event->Key +
               (found.CalendarEnds ? std::string(" up to the calendar's last day at this place")
                                   : " within " + std::to_string(EventSearchDays) + " days") +
               "\n";
        return ExitConversionError;
    }
    // A reference into found, which must therefore live until the wait is over.
    const TFoundEvent& moment = found.Events.front();
    const std::string line = FoundEventText(search.Table.Zone, moment, TAlmanacFormat::Text);
    // Returns with the place's note still in err, for the caller to show; Progress is not used on
    // this path.
    if (options.DryRun)
        return write.Document(line) ? ExitOk : ExitConversionError;
    // The note and the message go out in one call. The last character of the line is cut off so
    // that the remaining time follows on the same line. Progress may be an empty function and is
    // tested before each call.
    if (options.Verbose && write.Progress)
        write.Progress(err + "lumitra wait: until " + line.substr(0, line.size() - 1) + ", in " +
                       WaitText(moment.Utc - clock.Now()) + "\n");
    else if (write.Progress)
        write.Progress(err);
    // The note was for before the sleep; left in err it would reach the caller a second time.
    err.clear();
    // The clock alone decides when the wait is over, since SleepUntil may return early. With the
    // system's clock, a moment 150 s away takes sleeps of about 60, 60 and 30 s. If the clock is
    // set back, the loop just goes on longer.
    while (clock.Now() < moment.Utc)
        clock.SleepUntil(moment.Utc);
    return ExitOk;
}
