// The chart program, lumitra-chart: "lumitra chart" hands its arguments over to it, so that
// the report's program never loads the drawing library.
#include "../options/u_SavedPlace.h"
#include "../platform/LineSink.h"
#include "u_ChartCli.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char* argv[]) {
    // Output that cannot be written is a failed write that the program reports, not the end
    // of the process: a picture that reaches the size limit for files (its temporary file
    // removed), a closed pipe.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    std::string out, err;
    // The place the window beside the programs keeps, for --lat and --lon left out.
    const int status = RunChartWithWindow(args, out, err, WindowProgramOfThisProcess());
    TLineSink sink = LineSinkOf(STDOUT_FILENO);
    if (!WriteDocument(sink, out)) {
        std::fputs((err + UnableToWriteStandardOutput(sink.Error)).c_str(), stderr);
        return 1;
    }
    std::fputs(err.c_str(), stderr);
    return status;
}
