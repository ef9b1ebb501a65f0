// The command-line front end: the window's calculation pass from a terminal.
//
// The arguments become a plain record of texts and moments; the pass converts the texts as
// the window does and produces the two report texts and the phase picture; the output is the
// two memo texts, or one JSON object with every value of both reports as numbers.
#pragma once

#include "../platform/Bitmap.h"
#include "../platform/DateTime.h"
#include "../tools/u_PassInputs.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A command line that cannot be read; what() names the text at fault.
class ECommandLineError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Exit statuses.
constexpr int ExitOk = 0;
constexpr int ExitConversionError = 1; // also a picture file that cannot be written
constexpr int ExitCommandLineError = 2;

// The options as given; the texts are converted by the pass.
struct TCliOptions {
    std::string Lat = "53.0";
    std::string Lon = "28.0";
    std::optional<TDateTime> Date;     // the local date's midnight
    std::optional<TDateTime> Time;     // the local time of day, 0 <= value < 1
    std::optional<std::string> Offset; // the UTC offset text, untrimmed
    std::string Picture;               // the PNG file to write, empty for none
    bool Json = false;
    bool Help = false;
};

// The usage text shown by --help, with a final line end.
extern const char* const UsageText;

// The arguments after the program name. Each option is "--name value" or "--name=value"; a
// value may begin with "-". Raises ECommandLineError for an unknown or repeated option, a
// missing value, a value given to a flag, a stray argument, or a bad date or time.
TCliOptions ParseCommandLine(const std::vector<std::string>& args);

// "YYYY-MM-DD", a real day of the years 1 to 9999, as the day count of its midnight.
// Raises ECommandLineError naming the text.
TDateTime ParseDateText(const std::string& text);
// "HH:MM", "HH:MM:SS" or "HH:MM:SS.mmm", two digits each and three for the milliseconds, as
// a fraction of a day. Raises ECommandLineError naming the text.
TDateTime ParseTimeText(const std::string& text);

// The pass's inputs as converted, with the local moment they were read from.
struct TCliInput {
    TPassInputs Pass;
    TDateTime Local;
};

// The window's conversions of the five inputs. A missing date or time is taken from now, a
// missing offset is the machine's offset at the local moment, as the window's offset edit
// shows it. Raises EConvertError with the window's messages.
TCliInput ReadInputs(const TCliOptions& options, TDateTime now);

// What the pass produces: the two report texts (lines joined by "\r\n") and the phase
// picture of the window's 100 x 100 image control.
struct TPassResult {
    std::string MoonText;
    std::string SunText;
    TBitmap Picture;
};

constexpr int PictureSize = 100;

// The Moon report, the phase picture and the Sun report, in the window's order. Raises
// EConvertError as the reports do.
TPassResult RunPass(const TPassInputs& in);

// The two memo texts, Moon first, with "\n" line ends and a blank line between them.
std::string ReportText(const TPassResult& result);

// One JSON object, with a final line end, holding the inputs as understood and every value
// of both reports as numbers: times in ISO 8601 (null when the event does not happen),
// angles in degrees (azimuths from the north through the east), distance in kilometres,
// shadow lengths in metres (null while the body is down).
std::string ReportJson(const TCliInput& input);

// A moment as "YYYY-MM-DDTHH:MM:SS.mmm", rounded to the millisecond, followed by the suffix.
std::string IsoTimeText(TDateTime moment, const std::string& suffix);

// The ISO 8601 designator of the shift the program applies for an offset: the whole hours
// and the rounded minutes, as "+HH:MM" or "-HH:MM"; empty for a shift of a day or more,
// which the designator cannot express.
std::string OffsetDesignator(double offset);

// Writes the picture as the window shows it, white left out, as a PNG file: into a
// temporary file beside the path, renamed over it when complete. Raises std::runtime_error
// "Unable to write to <path>" when that fails; no temporary file is left.
void WritePicture(const TBitmap& picture, const std::string& path);

// A message as one line: every control character becomes a blank.
std::string OneLine(const std::string& message);

// The whole program on an argument list: writes the output to out or the one-line error to
// err, and returns the exit status.
int RunCli(const std::vector<std::string>& args, std::string& out, std::string& err);
