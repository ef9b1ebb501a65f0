// The command-line front end: the window's calculation pass from a terminal.
//
// The arguments become a plain record of texts and moments; the texts are converted as the
// window does; the pass makes the Moon and Sun records (and the phase picture when one is
// asked for); the output is written from the records: the two memo texts, or one JSON
// object with every value of both records as numbers.
#pragma once

#include "../almanac/u_Model.h"
#include "../options/u_OptionValues.h"
#include "../platform/DateTime.h"
#include "../platform/Zone.h"
#include "../reports/u_PassResult.h"
#include "../tools/u_PassInputs.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// The project's version, as "lumitra <version>" prints it.
extern const char* const ProgramVersion;

// The options as read. Coordinates and offsets are read in the command line's grammar; a text
// the window would refuse is refused with the window's message after the option's name.
struct TCliOptions {
    std::optional<double> Lat;       // degrees, -90 to 90; the window's place where left out
    std::optional<double> Lon;       // degrees, -180 to 180
    std::optional<TDateChoice> Date; // the local date
    std::optional<TDateTime> Time;   // the local time of day, 0 <= value < 1
    std::optional<long> Offset;      // seconds east of UTC
    std::optional<std::string> Tz;   // the IANA name of the zone
    TModel Model = TModel::Classic;
    double Height = 0;   // metres above the WGS84 ellipsoid, for the precise model
    std::string Picture; // the PNG file to write, empty for none
    bool Json = false;
    bool Quiet = false; // no line on where a place left out came from
    bool Help = false;
    bool Version = false;
};

// The usage text shown by --help, with a final line end.
extern const char* const UsageText;

// The arguments after the program name. Each option is "--name value" or "--name=value"; a
// value may begin with "-"; "-h" is "--help". Raises ECommandLineError for an unknown or
// repeated option, a missing value, a value given to a flag, a stray argument, or a bad date
// or time.
TCliOptions ParseCommandLine(const std::vector<std::string>& args);

// The pass's inputs as converted, with the local moment they were read from and the name of
// the zone whose offset was taken (empty for an offset given).
struct TCliInput {
    TPassInputs Pass;
    TDateTime Local;
    std::string Zone;
};

// The zone the offset comes from: none for --offset, the named zone for --tz, else the
// machine's. Raises ECommandLineError for a name that is no zone.
std::optional<TZone> ZoneOfOptions(const TCliOptions& options);

// The pass's inputs, converted as the window converts its five: a missing date or time is
// taken from now (in the zone, where one is given), and without --offset the offset is the
// zone's at the local moment; now is read only when the date or the time is missing or counted
// from today. A coordinate left out is the window's default. Raises std::runtime_error for a
// local time the zone skips.
TCliInput ReadInputs(const TCliOptions& options, TDateTime utcNow,
                     const std::optional<TZone>& zone);

// The pass the options ask for on the converted inputs: the model's engine, and the phase
// picture painted on picture only when --picture names a file.
TPassResult RunCliPass(const TCliOptions& options, const TPassInputs& in, TImageControl& picture);

// The whole program on an argument list: writes the output to out and the one-line error to
// err, and returns the exit status. A place left out is the one the window at windowPath
// keeps (none for an empty path), else the window's default, with a line in err saying so
// unless --quiet is given.
int RunCliWithWindow(const std::vector<std::string>& args, std::string& out, std::string& err,
                     const std::string& windowPath);
// The same with no window's place: a place left out is the window's default.
int RunCli(const std::vector<std::string>& args, std::string& out, std::string& err);
