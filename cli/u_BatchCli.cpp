/*
 * Turns the arguments after "batch" into settings, hands the input to RunBatchRequests and gives
 * its status back. A table of rules fills a TBatchOptions, and a value that a rule refuses raises
 * ECommandLineError, which RunBatch turns into one line in err and the status of a bad command
 * line before the input is touched. The progress function put into the settings shares a flag with
 * RunBatch, so that a line kept on a terminal can be wiped once the run is over.
 */
#include "u_BatchCli.h"

#include "../options/u_OptionValues.h"

#include <cstdio>

const char* const BatchUsageText =
    "Usage: lumitra batch [--format json|csv] [--fields LIST] [--jobs N]\n"
    "                     [--model precise|classic] [--height METRES] [--progress]\n"
    "       lumitra batch --help\n"
    "\n"
    "Reads requests from standard input, one a line, and writes the almanac's rows of\n"
    "each (the same rows as lumitra almanac) to standard output, in the order of the\n"
    "requests. A request is a JSON object\n"
    "  {\"id\": \"greenwich\", \"lat\": 51.48, \"lon\": -0.01, \"date\": \"2025-06-01\",\n"
    "   \"days\": 30, \"tz\": \"Europe/London\"}\n"
    "(\"offset\": \"+01:00\" in place of \"tz\"; \"days\" 1 by default; \"date\" and one\n"
    "of \"tz\" and \"offset\" needed), or a CSV line under a header naming the same\n"
    "fields; the first character that is not blank tells which. The place and the\n"
    "offset are read as lumitra almanac reads --lat, --lon and --offset (\"51\u00B030'N\",\n"
    "\"+0530\"); the date is YYYY-MM-DD. Each row carries the request's id (its line\n"
    "number when it has none) and its line; a request that fails gives one error\n"
    "row, whose message names the key at fault.\n"
    "\n"
    "  --format FORMAT    json (JSON Lines, the default) or csv (RFC 4180 with a\n"
    "                     header)\n"
    "  --fields LIST      only these fields of the rows, as lumitra almanac --help\n"
    "                     names them (default all); id, line and date always come\n"
    "  --jobs N           threads, 1 to 1024 (default the machine's cores); any\n"
    "                     number gives the same bytes\n"
    "  --model MODEL      precise (the IAU's routines: the real sky to the second,\n"
    "                     the default) or classic (the window's formulas)\n"
    "  --height METRES    the places' height above the WGS84 ellipsoid (precise\n"
    "                     model)\n"
    "  --progress         a line on standard error kept up to date: requests read,\n"
    "                     rows written, failures, rate, time (unasked on a terminal\n"
    "                     the rows do not go to, where it is cleared at the end)\n"
    "  -h, --help         show this text\n"
    "\n"
    "Exit status: 0 every request gave its rows, 1 one or more failed (a summary on\n"
    "standard error says how many), the input could not be read or the output could\n"
    "not be written, 2 a bad command line.\n";

namespace {

using TRule = TOptionRule<TBatchOptions>;

// WholeNumber holds the count to 1 to 1024 and gives no value otherwise, so "0" and "1025" are
// refused and the narrowing from long to int loses nothing.
int JobsOf(const std::string& text) {
    const std::optional<long> n = WholeNumber(text, 1, 1024);
    if (!n)
        throw ECommandLineError("invalid count '" + OneLine(text) +
                                "' for --jobs: expected a whole number from 1 to 1024");
    return int(*n);
}

// The flag after the name says whether the option takes a value: the rules with false ignore the
// text handed to them. A last member, where there is one, is the short name.
const TRule BatchRules[] = {
    {"--format", true,
     [](TBatchOptions& o, const std::string& v) {
         if (v == "json")
             o.Settings.Format = TAlmanacFormat::Json;
         else if (v == "csv")
             o.Settings.Format = TAlmanacFormat::Csv;
         else
             throw ECommandLineError("unknown format '" + OneLine(v) +
                                     "' for --format: expected json or csv");
     }},
    {"--fields", true,
     [](TBatchOptions& o, const std::string& v) {
         // The list is read with Json whatever --format says, so the result is the same whether
         // --fields comes before or after --format.
         o.Settings.Fields = SelectAlmanacFields(v, {}, TAlmanacFormat::Json);
     }},
    {"--jobs", true, [](TBatchOptions& o, const std::string& v) { o.Settings.Jobs = JobsOf(v); }},
    {"--model", true,
     [](TBatchOptions& o, const std::string& v) { o.Settings.Model = ParseModel(v); }},
    {"--height", true,
     [](TBatchOptions& o, const std::string& v) { o.Settings.Height = ParseHeight(v); }},
    {"--progress", false, [](TBatchOptions& o, const std::string&) { o.Progress = true; }},
    {"--help", false, [](TBatchOptions& o, const std::string&) { o.Help = true; }, "-h"},
};

// The progress told to the writer: on a terminal kept in place on one line a few times a
// second, elsewhere (asked for with --progress) a line a second; shown tells whether any was.
std::function<void(const TBatchProgress&)> ProgressShown(const TCommandWriters& write,
                                                         bool& shown) {
    // The time of the last line shown, with -1 for none yet, so that the first call gets through
    // whatever its time. The lambda keeps its own copy and changes it between calls, hence
    // mutable.
    double last = -1;
    // write and shown are held by reference, so both must outlive the function returned; in
    // RunBatch they last until the run has ended.
    return [&write, &shown, last](const TBatchProgress& p) mutable {
        // Off a terminal a call less than a second after the last line shown is dropped: after a
        // line at 0.2 s, one at 0.9 s is dropped and one at 1.3 s is written. On a terminal the
        // caller sets the pace.
        if (!write.ProgressToTerminal && last >= 0 && p.Seconds - last < 1)
            return;
        last = p.Seconds;
        shown = true;
        const std::string line = BatchProgressText(p);
        // The carriage return goes back to the line's start and the escape sequence erases to its
        // end, so that a shorter text leaves no tail of a longer one.
        write.Progress(write.ProgressToTerminal ? "\r" + line + "\x1b[K" : line + "\n");
    };
}

} // namespace

TBatchOptions ParseBatchCommandLine(const std::vector<std::string>& args) {
    return ParseOptions<TBatchOptions>(args, std::span(BatchRules), "lumitra batch --help");
}

int RunBatch(const std::vector<std::string>& args, std::FILE* in, const TCommandWriters& write,
             std::string& err) {
    TBatchOptions options;
    try {
        options = ParseBatchCommandLine(args);
    } catch (const ECommandLineError& e) {
        err = OneLine(e.what()) + "\n";
        return ExitCommandLineError;
    }
    // Reached only when the parsing raised nothing, so a bad option reported there wins over
    // --help. A usage text that cannot be written counts as a failure.
    if (options.Help)
        return write.Document(BatchUsageText) ? ExitOk : ExitConversionError;
    bool shown = false;
    // write.Progress is tested first because the function made here calls it without a test of its
    // own.
    if (write.Progress && (options.Progress || write.ProgressToTerminal))
        options.Settings.Progress = ProgressShown(write, shown);
    options.Settings.WritesTakeACore = write.RowsToFile;
    const int status = RunBatchRequests(in, options.Settings, write.Rows, err);
    // Done only if a line was shown, so a run without progress sends no escape sequence. The
    // summary is still in err at this point, for the caller to print.
    if (shown && write.ProgressToTerminal)
        write.Progress("\r\x1b[K"); // the line is gone before the summary
    return status;
}

std::string BatchProgressText(const TBatchProgress& p) {
    char text[160];
    // No time passed gives a rate of 0 instead of a division by zero.
    const double rate = p.Seconds > 0 ? double(p.Rows) / p.Seconds : 0;
    std::snprintf(text, sizeof text,
                  "lumitra batch: %ld read, %ld rows, %ld failed, %.0f rows/s, %.1f s", p.Requests,
                  p.Rows, p.Failed, rate, p.Seconds);
    return text;
}
