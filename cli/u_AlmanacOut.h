// The almanac's writers: one local day's row as a line of an aligned text table, a CSV
// record (RFC 4180) or a JSON object on one line, each with its header where it has one.
// They only format: the row's values are decided by ComputeAlmanacDay, and every local time
// is the event's UTC moment at the offset the zone puts in force at that moment.
#pragma once

#include "../platform/Zone.h"
#include "../reports/u_Almanac.h"
#include "u_Options.h"

#include <optional>
#include <string>
#include <vector>

enum class TAlmanacFormat { Text, Csv, Json };

// A request of a batch as its rows name it: its id as a JSON value (a string or a number)
// and as a CSV field, and its line in the input.
struct TBatchId {
    std::string Json;
    std::string Csv;
    long Line = 0;
};

// What every row of one run shares.
struct TAlmanacTable {
    double Lat;                   // degrees, north positive
    double Lon;                   // degrees, east positive
    TZone Zone;                   // named, or fixed for --offset
    std::vector<double> Altitude; // the extra altitudes of the Sun, degrees, in order
    TModel Model = TModel::Classic;
    double Height = 0; // metres above the WGS84 ellipsoid, for the precise model
    // In a batch, the request's: each row then begins with "id" and "line" (and a CSV record
    // ends with an empty "error").
    std::optional<TBatchId> Batch = std::nullopt;
};

// One row: the local date (its midnight as a day count), its span and its values.
struct TAlmanacRow {
    TDateTime Date;
    TAlmanacDaySpan Span;
    TAlmanacDay Day;
};

// The lines before the first row, each ending in "\n": for text a line naming the place, the
// zone and the model with how times are shown, and the column heads; for CSV the header
// record; nothing for JSON Lines.
std::string AlmanacHeader(const TAlmanacTable& table, TAlmanacFormat format);

// The row, ending in "\n" (CSV records end in "\r\n", as RFC 4180 has them).
std::string AlmanacRowText(const TAlmanacTable& table, const TAlmanacRow& row);
std::string AlmanacRowCsv(const TAlmanacTable& table, const TAlmanacRow& row);
std::string AlmanacRowJson(const TAlmanacTable& table, const TAlmanacRow& row);
// The JSON row appended to out.
void AppendAlmanacRowJson(std::string& out, const TAlmanacTable& table, const TAlmanacRow& row);

std::string AlmanacRow(const TAlmanacTable& table, const TAlmanacRow& row,
                       TAlmanacFormat format);

// A batch's header: the CSV header record of its rows (id, line, the almanac's columns, error),
// nothing for JSON Lines.
std::string BatchHeader(TAlmanacFormat format);
// The row in place of a request that failed: {"id": ..., "line": N, "model": ..., "error":
// "..."}, or a CSV record with the id, the line and the error and every other field empty.
std::string BatchErrorRow(const TBatchId& id, const std::string& error, TAlmanacFormat format,
                          TModel model = TModel::Classic);

// A date (its midnight as a day count) as "YYYY-MM-DD".
std::string DateText(TDateTime date);

// "always_up", "always_down" or "crosses".
const char* PairStateName(TPairState state);
// The phase names of the four quarters, as the rows print them: "new moon", "first
// quarter", "full moon", "last quarter".
extern const char* const QuarterNames[4];
