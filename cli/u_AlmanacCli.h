// The command "lumitra almanac": one row per local calendar day of a place, over a span of
// days, in the place's own zone, written a hundred days at a time as the rows are made.
#pragma once

#include "../platform/DateTime.h"
#include "../platform/Zone.h"
#include "../reports/u_Almanac.h"
#include "u_AlmanacOut.h"
#include "u_Options.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

constexpr int MaxAlmanacDays = 36600;

struct TAlmanacOptions {
    std::optional<double> Lat;         // degrees, -90 to 90
    std::optional<double> Lon;         // degrees, -180 to 180
    std::optional<std::string> Tz;     // the IANA name of the zone
    std::optional<long> Offset;        // seconds east of UTC
    std::optional<TDateTime> Date;     // the first local day's midnight
    int Days = 1;                      // 1 to MaxAlmanacDays
    TAlmanacFormat Format = TAlmanacFormat::Text;
    std::vector<double> Altitudes;     // extra altitudes of the Sun, degrees, in order
    TModel Model = TModel::Classic;
    double Height = 0;                 // metres above the WGS84 ellipsoid (precise model)
    bool Help = false;
};

extern const char* const AlmanacUsageText;

// The arguments after "almanac". Raises ECommandLineError naming the option and the text for
// every value that is not one: a coordinate out of its range or not a plain decimal number
// (with an optional N, S, E or W after it), a date, a count of days outside 1 to 36,600, a
// format, an offset, an altitude; and for --tz with --offset, or a missing --lat or --lon.
TAlmanacOptions ParseAlmanacCommandLine(const std::vector<std::string>& args);

// A coordinate as scripts write it: a plain decimal number ("51.48", "-0.5", ".5") with an
// optional letter right after it that sets the sign (N or S for a latitude, E or W for a
// longitude, either case; not together with a sign). Raises ECommandLineError naming the
// option and the text, also for a value outside -90..90 or -180..180.
double ParseStrictCoordinate(const std::string& text, bool latitude);

// The coordinate's value, within -90..90 for a latitude or -180..180 for a longitude. Raises
// ECommandLineError naming the option and the text it was read from.
double CoordinateInRange(double value, const std::string& text, bool latitude);

// "+HH:MM", "-HH:MM", "+HH" or "-HH", at most 18 hours, as seconds east of UTC. Raises
// ECommandLineError naming the text.
long ParseStrictOffset(const std::string& text);

// "1" to most ("36600" by default) as a count of days. Raises ECommandLineError naming --days
// and the text.
int ParseDays(const std::string& text, int most = MaxAlmanacDays);

// The zone of an IANA name. Raises ECommandLineError naming --tz and the text.
TZone ZoneNamed(const std::string& name);

// The almanac computes and writes its rows in blocks of this many days.
constexpr int AlmanacBlockDays = 100;

// The rows of count local days from first, by the table's model (a date the clocks skip whole
// has none); the precise model builds one sky for them all. Raises the engine's errors at the
// ends of the calendar.
std::vector<TAlmanacRow> ComputeAlmanacRows(const TAlmanacTable& table, TDateTime first,
                                            int count);

// The same rows written in the format.
std::string AlmanacRows(const TAlmanacTable& table, TDateTime first, int count,
                        TAlmanacFormat format);
// The same rows appended to out; out is left as it was when the rows cannot be computed.
void AppendAlmanacRows(std::string& out, const TAlmanacTable& table, TDateTime first, int count,
                       TAlmanacFormat format);

// The local day of the date (its midnight as a day count) in the zone, as UTC moments: from
// its first moment (midnight, or where the clocks skip midnight the moment of the change) to
// the next day's first, and its noon.
TAlmanacDaySpan LocalDaySpan(const TZone& zone, TDateTime date);

// The whole command on the arguments after "almanac": every row handed to write as it is made
// (the header first), or the one-line error in err. Returns the exit status; stops with 1
// when write returns false.
int RunAlmanac(const std::vector<std::string>& args,
               const std::function<bool(const std::string&)>& write, std::string& err);
