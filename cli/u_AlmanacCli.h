// The command "lumitra almanac": one row per local calendar day of a place, over a span of
// days, in the place's own zone, written a hundred days at a time as the rows are made.
#pragma once

#include "../almanac/u_AlmanacRows.h"
#include "../options/u_OptionValues.h"
#include "../output/u_AlmanacOut.h"
#include "../platform/DateTime.h"
#include "../platform/Zone.h"
#include "u_CommandWriters.h"

#include <optional>
#include <string>
#include <vector>

struct TAlmanacOptions {
    std::optional<double> Lat;     // degrees, -90 to 90
    std::optional<double> Lon;     // degrees, -180 to 180
    std::optional<std::string> Tz; // the IANA name of the zone
    std::optional<long> Offset;    // seconds east of UTC
    TDateChoice Date;              // the first local day, today by default
    int Days = 1;                  // 1 to MaxAlmanacDays
    TAlmanacFormat Format = TAlmanacFormat::Text;
    std::optional<std::string> Fields; // the --fields list
    std::vector<double> Altitudes;     // extra altitudes of the Sun, degrees, in order
    TModel Model = TModel::Precise;
    double Height = 0;  // metres above the WGS84 ellipsoid (precise model)
    bool Quiet = false; // no line on where a place left out came from
    bool Help = false;
};

extern const char* const AlmanacUsageText;

// "text", "csv" or "json", as --format names it. Raises ECommandLineError naming the text.
TAlmanacFormat ParseAlmanacFormat(const std::string& text);

// The arguments after "almanac". Raises ECommandLineError naming the option and the text for
// every value that is not one: a coordinate outside the command line's grammar or its range,
// a date, a count of days outside 1 to 36,600, a format, an offset, an altitude; and for --tz
// with --offset. A --lat or --lon left out is the caller's to fill (ChosenPlace).
// The --fields list is read by AlmanacFieldsOf, once the altitudes are known.
TAlmanacOptions ParseAlmanacCommandLine(const std::vector<std::string>& args);

// The fields of the options' rows: the --fields list read for the format and the altitudes,
// else the format's default. Raises ECommandLineError for a list that names an unknown field.
TAlmanacFields AlmanacFieldsOf(const TAlmanacOptions& options);

// The whole command on the arguments after "almanac": the rows handed to write.Rows a block
// of days at a time as they are made, whole rows each time (the header with the first
// block), the usage to write.Document, or the one-line error in err. Returns the exit status;
// stops with 1 when a writer returns false.
int RunAlmanacWithWindow(const std::vector<std::string>& args, const TCommandWriters& write,
                         std::string& err, const std::string& windowPath);
// The same with no window's place: --lat and --lon are needed.
int RunAlmanac(const std::vector<std::string>& args, const TCommandWriters& write,
               std::string& err);
