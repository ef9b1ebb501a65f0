// The almanac's writers: one local day's row as a line of an aligned text table, a CSV
// record (RFC 4180) or a JSON object on one line, each with its header where it has one.
// They only format: the row's values are decided by ComputeAlmanacDay, and every local time
// is the event's UTC moment at the offset the zone puts in force at that moment.
#pragma once

#include "u_AlmanacFields.h"

#include "../almanac/u_AlmanacRows.h"
#include "../almanac/u_NextEvents.h"
#include "../platform/Zone.h"

#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the writers keep from one row to the next, owned by one caller at a time: a named
// zone's offset span and its text while the rows start within it (the next change is the same
// from any moment before it), and the texts of the last two dates written. A new cache and one
// used before give the same bytes.
struct TKeptOffsetSpan {
    cctz::time_zone Rules;
    TOffsetSpan Day{0, 0, 0}; // holds no moment
    std::string Text;
};

struct TKeptDate {
    std::int64_t Day = INT64_MIN; // whole days from the origin
    char Text[10];                // "YYYY-MM-DD"
};

struct TKeptDates {
    std::array<TKeptDate, 2> Dates;
    std::size_t Next = 0;
};

struct TRowWriterCache {
    TKeptOffsetSpan OffsetSpan;
    TKeptDates Dates;
};

// A request of a batch as its rows name it: its id as a JSON value (a string or a number)
// and as a CSV field, and its line in the input.
struct TBatchId {
    std::string Json;
    std::string Csv;
    long Line = 0;
};

// The lines before the first row, each ending in "\n": for text the lines naming the place,
// the zone and the model and telling how times are shown, then the column heads; for CSV the
// header record; nothing for JSON Lines. The columns are the date's and the fields', in the
// order of the selection.
std::string AlmanacHeader(const TAlmanacTable& table, TAlmanacFormat format,
                          const TAlmanacFields& fields);

// The row with the fields, ending in "\n" (CSV records end in "\r\n", as RFC 4180 has them),
// using and refilling the cache. Only the fields chosen are formatted. A row of a batch (batch
// not null) begins with the request's "id" and "line", and a CSV record ends with an empty
// "error".
std::string AlmanacRowText(const TAlmanacTable& table, const TAlmanacRow& row,
                           const TAlmanacFields& fields, TRowWriterCache& cache);
std::string AlmanacRowCsv(const TAlmanacTable& table, const TAlmanacRow& row,
                          const TAlmanacFields& fields, TRowWriterCache& cache,
                          const TBatchId* batch = nullptr);
std::string AlmanacRow(const TAlmanacTable& table, const TAlmanacRow& row, TAlmanacFormat format,
                       const TAlmanacFields& fields, TRowWriterCache& cache,
                       const TBatchId* batch = nullptr);
// The row appended to out.
void AppendAlmanacRowCsv(std::string& out, const TAlmanacTable& table, const TAlmanacRow& row,
                         const TAlmanacFields& fields, TRowWriterCache& cache,
                         const TBatchId* batch = nullptr);
void AppendAlmanacRowJson(std::string& out, const TAlmanacTable& table, const TAlmanacRow& row,
                          const TAlmanacFields& fields, TRowWriterCache& cache,
                          const TBatchId* batch = nullptr);
void AppendAlmanacRow(std::string& out, const TAlmanacTable& table, const TAlmanacRow& row,
                      TAlmanacFormat format, const TAlmanacFields& fields, TRowWriterCache& cache,
                      const TBatchId* batch = nullptr);

// The row with every field (AllAlmanacFields: in text the full table), using the cache.
std::string AlmanacRow(const TAlmanacTable& table, const TAlmanacRow& row, TAlmanacFormat format,
                       TRowWriterCache& cache);
// The same rows with every field, on a cache of their own.
std::string AlmanacRowText(const TAlmanacTable& table, const TAlmanacRow& row);
std::string AlmanacRowCsv(const TAlmanacTable& table, const TAlmanacRow& row);
std::string AlmanacRowJson(const TAlmanacTable& table, const TAlmanacRow& row);
std::string AlmanacRow(const TAlmanacTable& table, const TAlmanacRow& row, TAlmanacFormat format);

// A batch's header: the CSV header record of its rows (id, line, the date and the fields'
// columns, error), nothing for JSON Lines.
std::string BatchHeader(TAlmanacFormat format, const TAlmanacFields& fields);
// The row in place of a request that failed: {"id": ..., "line": N, "model": ..., "error":
// "..."}, or a CSV record with the id, the line and the error and every other field of the
// header empty.
std::string BatchErrorRow(const TBatchId& id, const std::string& error, TAlmanacFormat format,
                          const TAlmanacFields& fields, TModel model = TModel::Classic);

// ---- the events found (lumitra next)

// The CSV header of the events ("event,utc,local,azimuth_deg" and CRLF); empty for the
// other formats.
std::string FoundEventsHeader(TAlmanacFormat format);
// One event, with its line end: in text its key and its local time to the second
// ("sunset 2025-06-21T21:21:26+01:00"); in CSV its key, its UTC and local times to the second
// and the azimuth (empty for none); in JSON {"event", "utc", "local" (to the millisecond),
// "azimuth_deg" (null for none)}.
std::string FoundEventText(const TZone& zone, const TFoundEvent& event, TAlmanacFormat format);

// A date (its midnight as a day count) as "YYYY-MM-DD".
std::string DateText(TDateTime date);

// "always_up", "always_down" or "crosses".
const char* PairStateName(TPairState state);
// The phase names of the four quarters, as the rows print them: "new moon", "first
// quarter", "full moon", "last quarter".
extern const char* const QuarterNames[4];
// The seasons' names in words ("March equinox", ...; their keys are SeasonKeys).
extern const char* const SeasonNames[4];
