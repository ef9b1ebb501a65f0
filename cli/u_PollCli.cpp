/*
 * Finds the light of the sky for one place and one moment and reports it twice, as a word in out
 * and as the returned status. Options are parsed and reduced to a place and a UTC moment,
 * SkyLightAt judges the light, and StatusOf maps it to the exit status. Nothing is printed here:
 * both strings are left for the caller to write.
 */
#include "u_PollCli.h"

#include "../almanac/u_SkyLight.h"
#include "../options/u_OptionValues.h"
#include "../options/u_SavedPlace.h"
#include "../platform/DateTime.h"
#include "../platform/Zone.h"

#include <optional>

// The statuses listed at the end are typed out by hand and have to match the ExitCivilTwilight to
// ExitNight constants and the mapping in StatusOf.
const char* const PollUsageText =
    "Usage: lumitra poll [--lat DEGREES --lon DEGREES] [--tz ZONE | --offset OFFSET]\n"
    "                    [--at MOMENT] [--model precise|classic] [--height METRES]\n"
    "                    [--quiet]\n"
    "       lumitra poll --help\n"
    "\n"
    "Prints the light of the sky at the place now, by the Sun's centre: day while it\n"
    "stands above the model's sunrise altitude (-50' in the precise model, -0.833 deg\n"
    "in the classic one), civil_twilight down to -6 deg, nautical_twilight to -12,\n"
    "astronomical_twilight to -18, night below; and exits with the status of that\n"
    "light, so that `if lumitra poll ...; then` means \"if it is day\".\n"
    "\n"
    "  --lat, --lon       the place, as for lumitra almanac (left out: the window's\n"
    "                     place)\n"
    "  --tz ZONE          the zone that reads --at (default the machine's)\n"
    "  --offset OFFSET    a fixed offset from UTC instead of a zone\n"
    "  --at MOMENT        another moment: YYYY-MM-DDTHH:MM[:SS[.mmm]] on the zone's\n"
    "                     clock, or with Z or an offset after it (default now)\n"
    "  --model MODEL      precise (the default) or classic (the window's formulas)\n"
    "  --height METRES    the place's height above the WGS84 ellipsoid (precise\n"
    "                     model)\n"
    "  -q, --quiet        no line on standard error saying where a place left out\n"
    "                     came from\n"
    "  -h, --help         show this text\n"
    "\n"
    "Exit status: 0 day, 10 civil twilight, 11 nautical twilight, 12 astronomical\n"
    "twilight, 13 night; 1 output that cannot be written, 2 a bad command line.\n";

namespace {

struct TPollOptions {
    std::optional<double> Lat;
    std::optional<double> Lon;
    std::optional<std::string> Tz;
    std::optional<long> Offset;
    // Not optional, unlike the place and zone: a default-made choice already stands for the moment
    // used when --at is left out.
    TMomentChoice At;
    TModel Model = TModel::Precise;
    double Height = 0;
    bool Quiet = false;
    bool Help = false;
};

// Only --at is the command's own; the remaining options come from the rules shared with next.
const std::vector<TOptionRule<TPollOptions>> PollRules = WithSkyPlaceRules<TPollOptions>({
    {"--at", true,
     [](TPollOptions& o, const std::string& v) { o.At = ParseMomentChoice(v, "--at"); }},
});

// Day maps to ExitOk, which is what lets a shell's "if" read the command as "is it day". The
// switch has no default label, so a compiler can warn when a light is added without a status; the
// return after it covers a value outside the enumerators.
int StatusOf(TSkyLight light) {
    switch (light) {
    case TSkyLight::Day:
        return ExitOk;
    case TSkyLight::CivilTwilight:
        return ExitCivilTwilight;
    case TSkyLight::NauticalTwilight:
        return ExitNauticalTwilight;
    case TSkyLight::AstronomicalTwilight:
        return ExitAstronomicalTwilight;
    case TSkyLight::Night:
        return ExitNight;
    }
    return ExitNight;
}

} // namespace

int RunPollWithWindow(const std::vector<std::string>& args, std::string& out, std::string& err,
                      const std::string& windowPath) {
    TPollOptions options;
    // Optional because it can be filled only inside the try block. The catch returns, so past it
    // the place is set and may be dereferenced.
    std::optional<TChosenPlace> place;
    TDateTime utc = 0;
    try {
        options = ParseOptions<TPollOptions>(args, std::span(PollRules), "lumitra poll --help");
        // Help is answered before the place options are checked, so it works beside an incomplete
        // place.
        if (options.Help) {
            out = PollUsageText;
            return ExitOk;
        }
        CheckPlaceOptions(options);
        place = ChosenPlace(options.Lat, options.Lon, windowPath, false);
        // The zone serves only to read --at; from here on the moment is UTC and the zone is
        // dropped.
        utc = ChosenMoment(options.At, ZoneOfChoice(options.Offset, options.Tz), UtcNow());
    } catch (const std::exception& e) {
        err = OneLine(e.what()) + "\n";
        return ExitCommandLineError;
    }
    // Assigned once the command line has proved readable and before the calculation, whose error
    // message is then added after it.
    err = options.Quiet ? "" : PlaceNote(*place);
    try {
        const TSkyLightNow now =
            SkyLightAt(place->Lat, place->Lon, options.Height, options.Model, utc);
        // The word and the status come from the same result, so they cannot disagree.
        out = std::string(SkyLightName(now.Light)) + "\n";
        return StatusOf(now.Light);
    } catch (const std::exception& e) {
        err += OneLine(e.what()) + "\n";
        return ExitConversionError;
    }
}
