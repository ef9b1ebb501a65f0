// The almanac's writers: one local day's row as a line of an aligned text table, a CSV
// record (RFC 4180) or a JSON object on one line, each with its header where it has one.
// They only format: the row's values are decided by ComputeAlmanacDay, and every local time
// is the event's UTC moment at the offset the zone puts in force at that moment.
#pragma once

#include "../almanac/u_AlmanacRows.h"
#include "../platform/Zone.h"

#include <optional>
#include <string>
#include <vector>

enum class TAlmanacFormat { Text, Csv, Json };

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
