// The command-line program: the window's calculation pass, printed on standard output; the
// almanac, the batch, and the charts by the chart program beside it.
#include "../platform/FileWrite.h"
#include "../platform/Locale.h"
#include "../platform/Program.h"
#include "u_AlmanacCli.h"
#include "u_Batch.h"
#include "u_Cli.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

bool WriteAll(std::FILE* stream, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
}

// Writes whole lines with write(2), at most a pipe's atomic size at a time where the lines
// allow, so that a reader that goes away, or a full disk, leaves no part of a line written
// after the last whole one.
bool WriteLines(const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        std::size_t end = done;
        while (end < text.size()) {
            const std::size_t next = text.find('\n', end);
            const std::size_t stop = next == std::string::npos ? text.size() : next + 1;
            if (end > done && stop - done > PIPE_BUF)
                break;
            end = stop;
        }
        while (done < end) {
            const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, end - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += std::size_t(n);
        }
    }
    return true;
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

} // namespace

int main(int argc, char* argv[]) {
    SetRegionalSettings(RegionalSettingsOfEnvironment());
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string out, err;
    if (!args.empty() && args[0] == "chart")
        return RunChartProgram(args);
    if (!args.empty() && args[0] == "batch") {
        // A closed standard output is a failed write, not the end of the process.
        std::signal(SIGPIPE, SIG_IGN);
        const int status =
            RunBatch(std::vector<std::string>(args.begin() + 1, args.end()), stdin, WriteLines, err);
        WriteAll(stderr, err);
        if (status == ExitConversionError && err.empty())
            WriteAll(stderr, "Unable to write to standard output.\n");
        return status;
    }
    if (!args.empty() && args[0] == "almanac") {
        // Rows go out as they are made.
        bool written = true;
        const int status = RunAlmanac(
            std::vector<std::string>(args.begin() + 1, args.end()),
            [&](const std::string& text) {
                written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
                return written;
            },
            err);
        if (!written || std::fflush(stdout) != 0) {
            WriteAll(stderr, "Unable to write to standard output.\n");
            return ExitConversionError;
        }
        WriteAll(stderr, err);
        return status;
    }
    const int status = RunCli(args, out, err);
    if (!WriteAll(stdout, out)) {
        WriteAll(stderr, "Unable to write to standard output.\n");
        return ExitConversionError;
    }
    WriteAll(stderr, err);
    return status;
}
