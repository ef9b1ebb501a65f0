#include "u_Batch.h"

#include "../platform/Program.h"
#include "u_AlmanacCli.h"
#include "u_Cli.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

const char* const BatchUsageText =
    "Usage: lumitra batch [--format json|csv] [--jobs N]\n"
    "       lumitra batch --help\n"
    "\n"
    "Reads requests from standard input, one a line, and writes the almanac's rows of each\n"
    "(the same rows as lumitra almanac) to standard output, in the order of the requests.\n"
    "A request is a JSON object\n"
    "  {\"id\": \"greenwich\", \"lat\": 51.48, \"lon\": -0.01, \"date\": \"2025-06-01\", \"days\": 30,\n"
    "   \"tz\": \"Europe/London\"}\n"
    "(\"offset\": \"+01:00\" in place of \"tz\"; \"days\" 1 by default; \"date\" and one of \"tz\"\n"
    "and \"offset\" needed), or a CSV line under a header naming the same fields; the first\n"
    "character that is not blank tells which. Each row carries the request's id (its line\n"
    "number when it has none) and its line; a request that fails gives one error row.\n"
    "\n"
    "  --format FORMAT    json (JSON Lines, the default) or csv (RFC 4180 with a header)\n"
    "  --jobs N           threads, 1 to 1024 (default the machine's cores); any number\n"
    "                     gives the same bytes\n"
    "  -h, --help         show this text\n"
    "\n"
    "Exit status: 0 every request gave its rows, 1 one or more failed (a summary on\n"
    "standard error says how many) or the output could not be written, 2 a bad command line.\n";

namespace {

using TRule = TOptionRule<TBatchOptions>;

int JobsOf(const std::string& text) {
    const bool digits = !text.empty() && text.size() <= 4 &&
                        text.find_first_not_of("0123456789") == std::string::npos;
    const int n = digits ? std::stoi(text) : 0;
    if (n < 1 || n > 1024)
        throw ECommandLineError("invalid count '" + OneLine(text) +
                                "' for --jobs: expected a whole number from 1 to 1024");
    return n;
}

const TRule BatchRules[] = {
    {"--format", true,
     [](TBatchOptions& o, const std::string& v) {
         if (v == "json")
             o.Format = TAlmanacFormat::Json;
         else if (v == "csv")
             o.Format = TAlmanacFormat::Csv;
         else
             throw ECommandLineError("unknown format '" + OneLine(v) +
                                     "' for --format: expected json or csv");
     }},
    {"--jobs", true, [](TBatchOptions& o, const std::string& v) { o.Jobs = JobsOf(v); }},
    {"--help", false, [](TBatchOptions& o, const std::string&) { o.Help = true; }, "-h"},
};

// ---- the requests

// The fields of a request, as texts, each once; a number of JSON kept as its text.
struct TFields {
    std::optional<std::string> Id, Lat, Lon, Date, Days, Tz, Offset;
    bool IdIsNumber = false, LatIsNumber = false, LonIsNumber = false;
};

const char* const FieldNames[] = {"id", "lat", "lon", "date", "days", "tz", "offset"};

std::optional<std::string>* FieldNamed(TFields& f, const std::string& name) {
    std::optional<std::string>* const slots[] = {&f.Id,   &f.Lat, &f.Lon,   &f.Date,
                                                 &f.Days, &f.Tz,  &f.Offset};
    for (std::size_t i = 0; i < std::size(FieldNames); ++i)
        if (name == FieldNames[i])
            return slots[i];
    return nullptr;
}

// The length of the UTF-8 sequence that starts with byte c, 0 for a byte no sequence starts
// with.
int SequenceLength(unsigned char c) {
    return c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
}

bool IsValidUtf8(const std::string& text) {
    constexpr unsigned long Least[] = {0, 0, 0x80, 0x800, 0x10000};
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const int n = SequenceLength(c);
        if (n == 0 || i + std::size_t(n) > text.size())
            return false;
        unsigned long code = n == 1 ? c : c & (0x7F >> n);
        for (int k = 1; k < n; ++k) {
            const unsigned char d = static_cast<unsigned char>(text[i + std::size_t(k)]);
            if ((d >> 6) != 2)
                return false;
            code = code << 6 | (d & 0x3F);
        }
        // No overlong form, no surrogate, nothing past U+10FFFF.
        if (code < Least[n] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
            return false;
        i += std::size_t(n);
    }
    return true;
}

// A JSON request's fields: strings as they are, numbers as their JSON text.
TFields JsonFields(const std::string& line) {
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object())
        throw ECommandLineError("the request is not a JSON object");
    TFields fields;
    for (const auto& [key, value] : j.items()) {
        std::optional<std::string>* slot = FieldNamed(fields, key);
        if (slot == nullptr)
            throw ECommandLineError("unknown key '" + OneLine(key) + "' in the request");
        if (value.is_null())
            continue;
        if (value.is_string())
            *slot = value.get<std::string>();
        else if (value.is_number())
            *slot = value.dump();
        else
            throw ECommandLineError("the value of '" + key + "' is neither a string nor a number");
        fields.IdIsNumber = fields.IdIsNumber || (slot == &fields.Id && value.is_number());
        fields.LatIsNumber = fields.LatIsNumber || (slot == &fields.Lat && value.is_number());
        fields.LonIsNumber = fields.LonIsNumber || (slot == &fields.Lon && value.is_number());
    }
    return fields;
}

// The fields of one CSV record (RFC 4180, on one line): commas between fields, a field in
// double quotes may hold commas and doubled quotes.
std::vector<std::string> CsvFields(const std::string& line) {
    std::vector<std::string> fields(1);
    bool quoted = false, wasQuoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == ',') {
            fields.emplace_back();
            wasQuoted = false;
        } else if (c == '"' && fields.back().empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else {
            fields.back() += c;
        }
    }
    if (quoted)
        throw ECommandLineError("a quoted field is not closed on its line");
    return fields;
}

TFields CsvRequestFields(const TRequestReader& reader, const std::string& line) {
    const std::vector<std::string> values = CsvFields(line);
    if (values.size() != reader.Columns.size())
        throw ECommandLineError("the record has " + std::to_string(values.size()) +
                                " fields, the header " + std::to_string(reader.Columns.size()));
    TFields fields;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (!values[i].empty())
            *FieldNamed(fields, reader.Columns[i]) = values[i];
    return fields;
}

std::string JsonStringValue(const std::string& text) {
    return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The id as rows carry it: the request's own, or its line number.
TBatchId IdOf(const TFields& fields, long line) {
    if (!fields.Id)
        return {std::to_string(line), std::to_string(line), line};
    return {fields.IdIsNumber ? *fields.Id : JsonStringValue(*fields.Id), *fields.Id, line};
}

// A coordinate of a request: a JSON number as it is (within its range), a text as the
// almanac reads --lat and --lon.
double CoordinateOf(const std::string& text, bool latitude, bool isNumber) {
    if (!isNumber)
        return ParseStrictCoordinate(text, latitude);
    const double value = std::stod(text);
    const double limit = latitude ? 90 : 180;
    if (!(std::fabs(value) <= limit))
        throw ECommandLineError(std::string(latitude ? "latitude '" : "longitude '") + text +
                                "' for " + (latitude ? "--lat" : "--lon") + " is outside " +
                                (latitude ? "-90 to 90" : "-180 to 180"));
    return value;
}

TBatchRequest Failure(TBatchId id, std::string error) {
    TBatchRequest request;
    request.Id = std::move(id);
    request.Error = std::move(error);
    return request;
}

TBatchRequest RequestOf(const TFields& f, TBatchId id) {
    TBatchRequest request;
    request.Id = std::move(id);
    const auto need = [](const std::optional<std::string>& v, const char* name) {
        if (!v)
            throw ECommandLineError(std::string("the request needs '") + name + "'");
        return *v;
    };
    const double lat = CoordinateOf(need(f.Lat, "lat"), true, f.LatIsNumber);
    const double lon = CoordinateOf(need(f.Lon, "lon"), false, f.LonIsNumber);
    request.First = ParseDateText(need(f.Date, "date"));
    request.Days = f.Days ? ParseDays(*f.Days) : 1;
    if (f.Tz && f.Offset)
        throw ECommandLineError("options '--tz' and '--offset' cannot be given together");
    if (!f.Tz && !f.Offset)
        throw ECommandLineError("the request needs 'tz' or 'offset'");
    const TZone zone = f.Tz ? ZoneNamed(*f.Tz)
                            : FixedZone(ParseStrictOffset(*f.Offset),
                                        OffsetText(ParseStrictOffset(*f.Offset)));
    if (request.First + request.Days - 1 > EncodeDate(9999, 12, 31))
        throw ECommandLineError("invalid count '" + std::to_string(request.Days) +
                                "' for --days: the days would run past 9999-12-31");
    request.Table = TAlmanacTable{.Lat = lat,
                                  .Lon = lon,
                                  .Zone = zone,
                                  .Altitude = {},
                                  .Model = "classic",
                                  .Batch = request.Id};
    return request;
}

std::string Trimmed(const std::string& text) {
    const std::size_t a = text.find_first_not_of(" \t");
    if (a == std::string::npos)
        return "";
    return text.substr(a, text.find_last_not_of(" \t") - a + 1);
}

// The header's columns, each a known field, each once.
std::vector<std::string> HeaderColumns(const std::string& line) {
    std::vector<std::string> columns = CsvFields(line);
    TFields seen;
    for (std::string& c : columns) {
        c = Trimmed(c);
        std::optional<std::string>* slot = FieldNamed(seen, c);
        if (slot == nullptr)
            throw std::runtime_error("unknown column '" + OneLine(c) + "' in the CSV header");
        if (*slot)
            throw std::runtime_error("column '" + c + "' twice in the CSV header");
        *slot = "";
    }
    return columns;
}

} // namespace

TBatchOptions ParseBatchCommandLine(const std::vector<std::string>& args) {
    return ParseOptions<TBatchOptions>(args, std::span(BatchRules), "lumitra batch --help");
}

std::optional<TBatchRequest> ReadRequest(TRequestReader& reader, const std::string& line,
                                         bool truncated) {
    ++reader.Line;
    const TBatchId byLine{std::to_string(reader.Line), std::to_string(reader.Line), reader.Line};
    if (truncated)
        return Failure(byLine, "the line is longer than " + std::to_string(MaxRequestLine) +
                                   " bytes");
    const std::string text = Trimmed(line);
    if (text.empty())
        return std::nullopt;
    if (!IsValidUtf8(line))
        return Failure(byLine, "the line is not valid UTF-8");
    if (!reader.Kind) {
        reader.Kind = text.front() == '{' ? TRequestKind::Json : TRequestKind::Csv;
        if (reader.Kind == TRequestKind::Csv) {
            reader.Columns = HeaderColumns(text);
            return std::nullopt;
        }
    }
    const bool json = reader.Kind == TRequestKind::Json;
    TFields fields;
    try {
        fields = json ? JsonFields(text) : CsvRequestFields(reader, line);
        return RequestOf(fields, IdOf(fields, reader.Line));
    } catch (const std::exception& e) {
        return Failure(fields.Id ? IdOf(fields, reader.Line) : byLine, OneLine(e.what()));
    }
}

namespace {

// ---- the run: requests read, cut into chunks, computed by the workers and written in order

struct TUnit {
    std::shared_ptr<const TBatchRequest> Request;
    int From = 0;  // the first day of the chunk, counted from the request's first
    int Count = 0; // days in the chunk; 0 for an error row
    std::string Out;
    bool Done = false;
    bool Failed = false; // its rows could not be computed: an error row in their place
};

struct TQueue {
    std::mutex Lock;
    std::condition_variable WorkAdded, UnitDone;
    std::deque<std::shared_ptr<TUnit>> Units; // in the order of the output
    std::deque<std::shared_ptr<TUnit>> Work;  // not yet taken by a worker
    bool Closed = false;
};

void Compute(TUnit& unit, TAlmanacFormat format) {
    const TBatchRequest& r = *unit.Request;
    try {
        unit.Out = AlmanacRows(*r.Table, r.First + unit.From, unit.Count, format);
    } catch (const std::exception& e) {
        unit.Out = BatchErrorRow(r.Id, OneLine(ErrorReportText(e.what())), format);
        unit.Failed = true;
    }
}

void Worker(TQueue& queue, TAlmanacFormat format) {
    for (;;) {
        std::shared_ptr<TUnit> unit;
        {
            std::unique_lock<std::mutex> hold(queue.Lock);
            queue.WorkAdded.wait(hold, [&] { return queue.Closed || !queue.Work.empty(); });
            if (queue.Work.empty())
                return;
            unit = queue.Work.front();
            queue.Work.pop_front();
        }
        Compute(*unit, format);
        {
            const std::lock_guard<std::mutex> hold(queue.Lock);
            unit->Done = true;
        }
        queue.UnitDone.notify_all();
    }
}

// One line of the input, at most MaxRequestLine bytes kept; false at the end of the input.
bool ReadLine(std::FILE* in, std::string& line, bool& truncated) {
    line.clear();
    truncated = false;
    int c = 0;
    bool any = false;
    while ((c = getc_unlocked(in)) != EOF) {
        any = true;
        if (c == '\n')
            break;
        if (line.size() < MaxRequestLine)
            line += char(c);
        else
            truncated = true;
    }
    if (!line.empty() && line.back() == '\r' && !truncated)
        line.pop_back();
    return any;
}

struct TCounts {
    long Requests = 0;
    long Failed = 0;
    const TBatchRequest* LastFailed = nullptr; // a request is counted once however many chunks fail
};

} // namespace

int RunBatch(const std::vector<std::string>& args, std::FILE* in,
             const std::function<bool(const std::string&)>& write, std::string& err) {
    TBatchOptions options;
    try {
        options = ParseBatchCommandLine(args);
    } catch (const ECommandLineError& e) {
        err = OneLine(e.what()) + "\n";
        return ExitCommandLineError;
    }
    if (options.Help)
        return write(BatchUsageText) ? ExitOk : ExitConversionError;
    const int jobs = options.Jobs > 0 ? options.Jobs
                                      : std::max(1, int(std::thread::hardware_concurrency()));
    const std::size_t window = std::size_t(jobs) * 16; // units in flight at most

    TQueue queue;
    TCounts counts;
    std::vector<std::thread> workers;
    for (int i = 0; i < jobs; ++i)
        workers.emplace_back(Worker, std::ref(queue), options.Format);
    bool written = write(BatchHeader(options.Format));
    std::string fatal;

    // Writes the units at the front that are done; with wait, waits for the front one first.
    const auto drain = [&](bool wait) {
        for (;;) {
            std::shared_ptr<TUnit> front;
            {
                std::unique_lock<std::mutex> hold(queue.Lock);
                if (queue.Units.empty())
                    return;
                if (wait)
                    queue.UnitDone.wait(hold, [&] { return queue.Units.front()->Done; });
                if (!queue.Units.front()->Done)
                    return;
                front = queue.Units.front();
                queue.Units.pop_front();
            }
            if (front->Failed && front->Request.get() != counts.LastFailed) {
                ++counts.Failed;
                counts.LastFailed = front->Request.get();
            }
            written = written && write(front->Out);
            wait = false;
        }
    };
    const auto add = [&](std::shared_ptr<TUnit> unit, bool work) {
        {
            const std::lock_guard<std::mutex> hold(queue.Lock);
            queue.Units.push_back(unit);
            if (work)
                queue.Work.push_back(unit);
        }
        if (work)
            queue.WorkAdded.notify_one();
        while (written && queue.Units.size() >= window)
            drain(true);
        drain(false);
    };

    TRequestReader reader;
    std::string line;
    bool truncated = false;
    while (written && fatal.empty() && ReadLine(in, line, truncated)) {
        std::optional<TBatchRequest> request;
        try {
            request = ReadRequest(reader, line, truncated);
        } catch (const std::exception& e) {
            fatal = OneLine(e.what());
            break;
        }
        if (!request)
            continue;
        ++counts.Requests;
        auto shared = std::make_shared<const TBatchRequest>(std::move(*request));
        if (!shared->Table) {
            ++counts.Failed;
            auto unit = std::make_shared<TUnit>();
            unit->Request = shared;
            unit->Out = BatchErrorRow(shared->Id, shared->Error, options.Format);
            unit->Done = true;
            add(unit, false);
            continue;
        }
        for (int from = 0; from < shared->Days; from += BatchChunkDays) {
            auto unit = std::make_shared<TUnit>();
            unit->Request = shared;
            unit->From = from;
            unit->Count = std::min(BatchChunkDays, shared->Days - from);
            add(unit, true);
        }
    }
    while (written && !queue.Units.empty())
        drain(true);
    {
        const std::lock_guard<std::mutex> hold(queue.Lock);
        queue.Closed = true;
        queue.Work.clear();
    }
    queue.WorkAdded.notify_all();
    for (std::thread& t : workers)
        t.join();

    if (!fatal.empty()) {
        err = "line " + std::to_string(reader.Line) + ": " + fatal + "\n";
        return ExitConversionError;
    }
    if (!written)
        return ExitConversionError;
    err = "lumitra batch: " + std::to_string(counts.Requests) + " requests, " +
          std::to_string(counts.Failed) + " failed\n";
    return counts.Failed > 0 ? ExitConversionError : ExitOk;
}
