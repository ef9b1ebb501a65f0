// The requests of a batch: each line of its input, JSON Lines or CSV under a header naming
// the fields, read as what its rows need (the place, the first day, the count of days, the
// zone) or as the error that takes their place.
#pragma once

#include "../almanac/u_AlmanacRows.h"
#include "../almanac/u_Model.h"
#include "../output/u_AlmanacOut.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// The longest request line taken (for CSV, the longest record); a longer one is an error row.
constexpr std::size_t MaxRequestLine = 64 * 1024;

// The longest id written back, in bytes as a row writes it (a JSON value, a CSV field), and
// the longest value of any other key: the longest row, an id of MaxIdBytes with every field
// of the longest place, zone and date, stays well within the 4,096 bytes that a pipe takes
// in one write, so that the rows of several runs writing into one pipe never mix. A request
// over either bound is an error row.
constexpr std::size_t MaxIdBytes = 1024;
constexpr std::size_t MaxValueBytes = 256;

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

// Drops the UTF-8 byte-order mark at the start of the input, which editors may write: on the
// first line, before it is classified.
void SkipByteOrderMark(const TRequestReader& reader, std::string& line);

// Where a CSV record stands as its bytes come, as CsvRecordOf reads them: inside a quoted
// field (the record goes on over the line's end), just after a closing quote, at a field's
// start; Broken once the record has a fault, which ends it at its line's end. A carriage
// return outside a quoted field waits to be seen until the next byte, since before the line's
// end it is part of the line end.
struct TCsvScan {
    bool Quoted = false;
    bool JustClosed = false;
    bool FieldStart = true;
    bool Broken = false;
    bool PendingCr = false;
};

// Scans the bytes of a record's line; EndCsvLine at the line's end.
void ScanCsv(TCsvScan& scan, const char* bytes, std::size_t count);
void EndCsvLine(TCsvScan& scan);

// The request on a line (without its line end) of a reader that knows its kind, for rows of
// that format (a CSV row cannot carry an id that holds a line break whole): its rows'
// table (computed by the model, at the height), or the error that takes their place. A line
// over MaxRequestLine bytes is given as truncated. Safe to call from several threads at once.
TBatchRequest ParseRequest(const TRequestReader& reader, const std::string& line, long number,
                           bool truncated, TModel model = TModel::Classic, double height = 0,
                           TAlmanacFormat rows = TAlmanacFormat::Json);
