// The command "lumitra batch": almanac rows for many requests (places, first days, counts of
// days, zones) read from standard input, one request a line, computed on every core and
// written in the order of the requests as a stream.
#pragma once

#include "../batch/u_BatchRun.h"
#include "u_CommandWriters.h"

#include <cstdio>
#include <string>
#include <vector>

struct TBatchOptions {
    TBatchSettings Settings;
    bool Progress = false; // --progress: the progress line even where it is not a terminal
    bool Help = false;
};

// The progress line's text, within 80 columns for any run of under a day and 10^15 rows:
// "lumitra batch: 1200 read, 1150 rows, 2 failed, 460 rows/s, 2.5 s".
std::string BatchProgressText(const TBatchProgress& p);

extern const char* const BatchUsageText;

// The arguments after "batch". Raises ECommandLineError naming the option and the text.
TBatchOptions ParseBatchCommandLine(const std::vector<std::string>& args);

// The whole command: requests read from in, rows handed to write.Rows in the order of the
// requests (a whole number of rows at a time), the usage to write.Document, the summary line
// in err. Returns 0 when every request gave its rows, 1 when any failed or the output could
// not be written, 2 for a bad command line.
int RunBatch(const std::vector<std::string>& args, std::FILE* in, const TCommandWriters& write,
             std::string& err);
