// The command "lumitra chart" (the program lumitra-chart): a day's sky or a span's nights as
// an SVG or PNG picture, from the almanac's rows of the place in its own zone.
#pragma once

#include "../almanac/u_Model.h"
#include "../options/u_OptionValues.h"
#include "../platform/DateTime.h"

#include <optional>
#include <string>
#include <vector>

constexpr int MaxChartDays = 3660;
constexpr int MinChartPixels = 200;
constexpr int MaxChartPixels = 10000;

struct TChartOptions {
    std::optional<double> Lat;     // degrees, -90 to 90
    std::optional<double> Lon;     // degrees, -180 to 180
    std::optional<std::string> Tz; // the IANA name of the zone
    std::optional<long> Offset;    // seconds east of UTC
    TDateChoice Date;              // the (first) local day, today by default
    int Days = 1;                  // 1 a day chart, 2 to MaxChartDays a span chart
    std::optional<TDateTime> Time; // the local time of day, a fraction of a day
    TModel Model = TModel::Precise;
    std::string Output; // the picture file, .svg or .png
    int Width = 1200;   // pixels
    int Height = 600;
    std::string Place;  // the place's name in the title, may be empty
    bool Quiet = false; // no line on where a place left out came from
    bool Help = false;
};

extern const char* const ChartUsageText;

// The arguments after "chart". Raises ECommandLineError for an unknown or repeated option, a
// bad coordinate, offset, date, time or count of days, a size outside 200 to 10000 pixels,
// --tz with --offset, a missing --output, or an output name that does not end in .svg or
// .png. A --lat or --lon left out is the caller's to fill (ChosenPlace).
TChartOptions ParseChartCommandLine(const std::vector<std::string>& args);

// The whole command on the arguments after "chart": the picture written to its file (through
// a temporary file beside it, renamed when complete), the usage to out for --help, or the
// one-line error to err. Returns 0 done, 1 a chart that cannot be computed (a local time the
// zone skips) or a file that cannot be written, 2 a bad command line (an output file that is
// the one standard error goes to among them, and days past the calendar's ends).
int RunChartWithWindow(const std::vector<std::string>& args, std::string& out, std::string& err,
                       const std::string& windowPath);
// The same with no window's place: --lat and --lon are needed.
int RunChart(const std::vector<std::string>& args, std::string& out, std::string& err);
