// The command "lumitra batch": almanac rows for many requests (places, first days, counts of
// days, zones) read from standard input, one request a line, computed on every core and
// written in the order of the requests as a stream.
#pragma once

#include "../almanac/u_Model.h"
#include "../output/u_AlmanacOut.h"

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The longest request line taken; a longer one is an error row.
constexpr std::size_t MaxRequestLine = 64 * 1024;
// A request of many days is computed in chunks of this many days, side by side.
constexpr int BatchChunkDays = 100;

struct TBatchOptions {
    TAlmanacFormat Format = TAlmanacFormat::Json; // text is not a batch format
    int Jobs = 0;                                 // 0: the machine's cores
    TModel Model = TModel::Classic;
    double Height = 0; // metres above the WGS84 ellipsoid, for every request (precise model)
    bool Help = false;
};

extern const char* const BatchUsageText;

// The arguments after "batch". Raises ECommandLineError naming the option and the text.
TBatchOptions ParseBatchCommandLine(const std::vector<std::string>& args);

// A request as read: what its rows need, or the error that takes their place.
struct TBatchRequest {
    TBatchId Id;
    std::optional<TAlmanacTable> Table; // none when the request failed
    TDateTime First = 0;                // the first local day
    int Days = 1;
    std::string Error;
};

// The kind of input: JSON Lines when the first character that is not blank is "{", else CSV
// whose first line is the header naming the fields.
enum class TRequestKind { Json, Csv };

// Reads requests from lines. The CSV header line is taken by the reader (it names the
// columns); JSON needs none.
struct TRequestReader {
    std::optional<TRequestKind> Kind;
    std::vector<std::string> Columns; // of the CSV header
    long Line = 0;                    // of the last line read
};

// Counts the line and tells whether it holds a request: not a blank line, nor the CSV header
// (which the reader takes: the first line that is not blank tells the kind of input). Raises
// std::runtime_error for a header that names an unknown column or one twice.
bool ClassifyLine(TRequestReader& reader, const std::string& line);

// The request on a line (without its line end) of a reader that knows its kind: its rows'
// table (computed by the model, at the height), or the error that takes their place. A line
// over MaxRequestLine bytes is given as truncated. Safe to call from several threads at once.
TBatchRequest ParseRequest(const TRequestReader& reader, const std::string& line, long number,
                           bool truncated, TModel model = TModel::Classic, double height = 0);

// The whole command: requests read from in, rows handed to write in the order of the
// requests (a whole number of rows at a time), the summary line in err. Returns 0 when every
// request gave its rows, 1 when any failed or the output could not be written, 2 for a bad
// command line.
int RunBatch(const std::vector<std::string>& args, std::FILE* in,
             const std::function<bool(const std::string&)>& write, std::string& err);
