// The chart program, lumitra-chart: "lumitra chart" hands its arguments over to it, so that
// the report's program never loads the drawing library.
#include "../platform/LineSink.h"
#include "u_ChartCli.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    // A picture that reaches the size limit for files is a write that fails (its temporary
    // file removed), not the end of the process.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string out, err;
    const int status = RunChart(args, out, err);
    int error = 0;
    if (!WriteStandardOutput(out, error) || !FlushStandardOutput(error)) {
        std::fputs(UnableToWriteStandardOutput(error).c_str(), stderr);
        return 1;
    }
    std::fputs(err.c_str(), stderr);
    return status;
}
