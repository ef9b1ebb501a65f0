// The batch's scheduler: requests read from a stream, one a line, their rows computed on
// every core (a long request in chunks of days side by side) and written in the order of the
// requests, with the same bytes whatever the number of threads.
#pragma once

#include "../almanac/u_Model.h"
#include "../output/u_AlmanacOut.h"

#include <cstdio>
#include <functional>
#include <string>

// A request of many days is computed in chunks of this many days, side by side.
constexpr int BatchChunkDays = 100;

// Rows are handed on in blocks of up to this many bytes, or sooner when no request waits.
constexpr std::size_t BatchWriteBlock = std::size_t(1) << 20;

// Where a run is: the requests read, the rows written (error rows among them), the requests
// that failed, and the seconds since it began; told at most every BatchProgressSeconds.
struct TBatchProgress {
    long Requests;
    long Rows;
    long Failed;
    double Seconds;
};
constexpr double BatchProgressSeconds = 0.25;

// How a batch runs: the rows' format and fields, the threads, the model and the places' height.
struct TBatchSettings {
    TAlmanacFormat Format = TAlmanacFormat::Json; // text is not a batch format
    TAlmanacFields Fields = AllAlmanacFields({}, TAlmanacFormat::Json); // no extra altitudes
    int Jobs = 0;                                                       // 0: the machine's cores
    TModel Model = TModel::Precise;
    double Height = 0; // metres above the WGS84 ellipsoid, for every request (precise model)
    std::function<void(const TBatchProgress&)> Progress; // none: nothing told
    // Whether handing the rows to write takes a core's time (a regular file's page cache): with
    // as many jobs as the machine has cores, one worker fewer leaves the writing thread its own.
    bool WritesTakeACore = false;
};

// Requests read from in, rows handed to write in the order of the requests (a whole number
// of rows at a time, the CSV header first), the summary line in err. Returns 0 when every
// request gave its rows, 1 when any failed or the output could not be written.
int RunBatchRequests(std::FILE* in, const TBatchSettings& settings,
                     const std::function<bool(const std::string&)>& write, std::string& err);
