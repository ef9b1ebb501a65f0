// The command-line program: the window's calculation pass, printed on standard output.
#include "../platform/Locale.h"
#include "u_AlmanacCli.h"
#include "u_Cli.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

bool WriteAll(std::FILE* stream, const std::string& text) {
    return std::fwrite(text.data(), 1, text.size(), stream) == text.size() &&
           std::fflush(stream) == 0;
}

} // namespace

int main(int argc, char* argv[]) {
    SetRegionalSettings(RegionalSettingsOfEnvironment());
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string out, err;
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
