/*
 * Parses the arguments of the zones command, then either gives the usage or hands over to
 * ZoneList, which fills out or err and supplies the exit status.
 */
#include "u_ZonesCli.h"

#include "../options/u_OptionValues.h"

const char* const ZonesUsageText =
    "Usage: lumitra zones\n"
    "       lumitra zones --help\n"
    "\n"
    "Prints the names of the time zones that the system's zone database has, sorted,\n"
    "one a line: each a name that --tz takes (in any case), links such as GB and UTC\n"
    "included. The database is the folder $TZDIR, else /usr/share/zoneinfo. The same\n"
    "list is --tz list of the report, the almanac and the chart.\n"
    "\n"
    "  -h, --help         show this text\n"
    "\n"
    "Exit status: 0 done, 1 a database without names or output that cannot be\n"
    "written, 2 a bad command line.\n";

namespace {

struct TZonesOptions {
    bool Help = false;
};

// The rule takes no value, hence the false, and the same handler serves the short form given last.
const TOptionRule<TZonesOptions> ZonesRules[] = {
    {"--help", false, [](TZonesOptions& o, const std::string&) { o.Help = true; }, "-h"},
};

} // namespace

int RunZones(const std::vector<std::string>& args, std::string& out, std::string& err) {
    TZonesOptions options;
    try {
        options = ParseOptions<TZonesOptions>(args, std::span(ZonesRules), "lumitra zones --help");
    } catch (const ECommandLineError& e) {
        // A bad command line ends here, before the zone database is read.
        err = OneLine(e.what()) + "\n";
        return ExitCommandLineError;
    }
    if (options.Help) {
        out = ZonesUsageText;
        return ExitOk;
    }
    // Status 1 comes from here, when the list cannot be made.
    return ZoneList(out, err);
}
