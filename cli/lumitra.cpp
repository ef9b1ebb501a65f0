// The command-line program: the window's calculation pass (the report, also by the name
// "report"), printed on standard output; the almanac, the batch, the names of the time zones,
// and the charts by the chart program beside it.
#include "../options/u_SavedPlace.h"
#include "../platform/FileWrite.h"
#include "../platform/LineSink.h"
#include "../platform/Locale.h"
#include "../platform/Program.h"
#include "u_AlmanacCli.h"
#include "u_BatchCli.h"
#include "u_Cli.h"
#include "u_NextCli.h"
#include "u_PollCli.h"
#include "u_WaitCli.h"
#include "u_ZonesCli.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool WriteAll(std::FILE* stream, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
}

// "lumitra chart": the chart program beside this one (lumitra-chart) in this process's place,
// with the arguments after "chart", so that this program never loads the drawing library.
int RunChartProgram(const std::vector<std::string>& args) {
    const std::string self = ExecutablePath();
    if (self.empty()) {
        WriteAll(stderr, "Unable to find the folder of lumitra, where the chart program is.\n");
        return ExitConversionError;
    }
    const std::string chart = DirectoryOf(self) + "/lumitra-chart";
    std::vector<std::string> words = {chart};
    words.insert(words.end(), args.begin() + 1, args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    ::execv(chart.c_str(), argv.data());
    const int error = errno;
    WriteAll(stderr, "Unable to run the chart program " + chart + ": " + std::strerror(error) +
                         (error == ENOENT ? " (it is installed beside lumitra)" : "") + ".\n");
    return ExitConversionError;
}

// The rows through the line sink, whole rows at a time; the usage as one whole, so that a file
// never holds part of it. A write that fails is marked in failed.
TCommandWriters SinkWriters(TLineSink& sink, bool& failed) {
    return {.Rows =
                [&sink, &failed](const std::string& text) {
                    return (failed = !WriteLines(sink, text), !failed);
                },
            .Document =
                [&sink, &failed](const std::string& text) {
                    return (failed = !WriteDocument(sink, text), !failed);
                }};
}

int RunBatchCommand(const std::vector<std::string>& args) {
    TLineSink sink = LineSinkOf(STDOUT_FILENO);
    std::string err;
    bool failed = false;
    TCommandWriters writers = SinkWriters(sink, failed);
    writers.Progress = [](const std::string& text) { WriteAll(stderr, text); };
    // Rows on the same terminal would be written over the line.
    writers.ProgressToTerminal = isatty(STDERR_FILENO) == 1 && isatty(STDOUT_FILENO) != 1;
    writers.RowsToFile = sink.Regular;
    const int status = RunBatch(args, stdin, writers, err);
    WriteAll(stderr, err);
    if (status == ExitConversionError && failed)
        WriteAll(stderr, UnableToWriteStandardOutput(sink.Error));
    return status;
}

// The wait on the system's clock; what it says goes to standard error at once.
int RunWaitCommand(const std::vector<std::string>& args) {
    TLineSink sink = LineSinkOf(STDOUT_FILENO);
    std::string err;
    bool failed = false;
    TCommandWriters writers = SinkWriters(sink, failed);
    writers.Progress = [](const std::string& text) { WriteAll(stderr, text); };
    const int status =
        RunWaitWithWindow(args, writers, err, WindowProgramOfThisProcess(), SystemWaitClock());
    WriteAll(stderr, err);
    if (status == ExitConversionError && failed)
        WriteAll(stderr, UnableToWriteStandardOutput(sink.Error));
    return status;
}

// The events as one document through the line sink.
int RunNextCommand(const std::vector<std::string>& args) {
    TLineSink sink = LineSinkOf(STDOUT_FILENO);
    std::string err;
    bool failed = false;
    const int status =
        RunNextWithWindow(args, SinkWriters(sink, failed), err, WindowProgramOfThisProcess());
    WriteAll(stderr, err);
    if (status == ExitConversionError && failed)
        WriteAll(stderr, UnableToWriteStandardOutput(sink.Error));
    return status;
}

// Rows go out as they are made, a block of days at a time, through the line sink; a failed
// write is the one failure that leaves no message of the command's own.
int RunAlmanacCommand(const std::vector<std::string>& args) {
    TLineSink sink = LineSinkOf(STDOUT_FILENO);
    std::string err;
    bool failed = false;
    const int status =
        RunAlmanacWithWindow(args, SinkWriters(sink, failed), err, WindowProgramOfThisProcess());
    WriteAll(stderr, err);
    if (status == ExitConversionError && failed)
        WriteAll(stderr, UnableToWriteStandardOutput(sink.Error));
    return status;
}

// A command whose output is one piece (the report, the usage, the version, the zones' names),
// written whole, so that a file never holds half of it.
int RunTextCommand(int (*command)(const std::vector<std::string>&, std::string&, std::string&),
                   const std::vector<std::string>& args) {
    std::string out, err;
    const int status = command(args, out, err);
    TLineSink sink = LineSinkOf(STDOUT_FILENO);
    if (!WriteDocument(sink, out)) {
        WriteAll(stderr, err + UnableToWriteStandardOutput(sink.Error));
        return ExitConversionError;
    }
    WriteAll(stderr, err);
    return status;
}

// The report, with the place the window keeps where --lat and --lon are left out.
int RunPoll(const std::vector<std::string>& args, std::string& out, std::string& err) {
    return RunPollWithWindow(args, out, err, WindowProgramOfThisProcess());
}

int RunReport(const std::vector<std::string>& args, std::string& out, std::string& err) {
    return RunCliWithWindow(args, out, err, WindowProgramOfThisProcess());
}

} // namespace

int main(int argc, char* argv[]) {
    // Output that cannot be written is a failed write that the command reports, not the end
    // of the process: a closed pipe (SIGPIPE), a file at the size limit (SIGXFSZ).
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    SetRegionalSettings(RegionalSettingsOfEnvironment());
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const std::vector<std::string> rest(args.begin() + (args.empty() ? 0 : 1), args.end());
    if (!args.empty() && args[0] == "chart")
        return RunChartProgram(args);
    if (!args.empty() && args[0] == "batch")
        return RunBatchCommand(rest);
    if (!args.empty() && args[0] == "almanac")
        return RunAlmanacCommand(rest);
    if (!args.empty() && args[0] == "zones")
        return RunTextCommand(RunZones, rest);
    if (!args.empty() && args[0] == "next")
        return RunNextCommand(rest);
    if (!args.empty() && args[0] == "wait")
        return RunWaitCommand(rest);
    if (!args.empty() && args[0] == "poll")
        return RunTextCommand(RunPoll, rest);
    if (!args.empty() && args[0] == "report")
        return RunTextCommand(RunReport, rest);
    return RunTextCommand(RunReport, args);
}
