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
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

bool WriteAll(std::FILE* stream, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
}

// How standard output takes the batch's rows: a pipe or a socket in writes of at most its
// atomic size, ending at a line end where the lines allow, so that a reader that goes away
// leaves no part of a line written after the last whole one; anything else (a file, a
// device) in blocks of a mebibyte, and a file that cannot take a whole block (a full disk, a
// size limit) is cut back to its last whole line.
struct TRowOutput {
    std::size_t Block;
    bool Regular;
};

TRowOutput RowOutputOf(int fd) {
    struct stat st {};
    const bool known = fstat(fd, &st) == 0;
    if (known && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)))
        return {PIPE_BUF, false};
    return {std::size_t(1) << 20, known && S_ISREG(st.st_mode)};
}

// The end of the next write from done: the last line end within the block, or the end of a
// line longer than the block.
std::size_t WriteEnd(const std::string& text, std::size_t done, std::size_t block) {
    if (text.size() - done <= block)
        return text.size();
    const void* last = memrchr(text.data() + done, '\n', block);
    if (last != nullptr)
        return std::size_t(static_cast<const char*>(last) - text.data()) + 1;
    const std::size_t next = text.find('\n', done + block);
    return next == std::string::npos ? text.size() : next + 1;
}

// Cuts standard output, a file, back to the end of its last whole line, after a write that
// stopped at done within text (which began at a line end).
void DropPartialLine(const std::string& text, std::size_t done) {
    const void* last = memrchr(text.data(), '\n', done);
    const std::size_t whole = last == nullptr
                                  ? 0
                                  : std::size_t(static_cast<const char*>(last) - text.data()) + 1;
    const off_t at = lseek(STDOUT_FILENO, 0, SEEK_CUR);
    if (done > whole && at >= off_t(done - whole))
        (void)!ftruncate(STDOUT_FILENO, at - off_t(done - whole));
}

// Writes whole lines with write(2) as the output takes them (see TRowOutput).
bool WriteLines(const std::string& text) {
    static const TRowOutput output = RowOutputOf(STDOUT_FILENO);
    std::size_t done = 0;
    while (done < text.size()) {
        const std::size_t end = WriteEnd(text, done, output.Block);
        while (done < end) {
            const ssize_t n = ::write(STDOUT_FILENO, text.data() + done, end - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (output.Regular)
                    DropPartialLine(text, done);
                return false;
            }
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
        // So is a file that reaches the size limit: the rows are cut back to the last whole one.
        std::signal(SIGXFSZ, SIG_IGN);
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
