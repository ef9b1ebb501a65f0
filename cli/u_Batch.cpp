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

bool ClassifyLine(TRequestReader& reader, const std::string& line) {
    ++reader.Line;
    const std::string text = Trimmed(line);
    if (text.empty())
        return false;
    if (!reader.Kind) {
        reader.Kind = text.front() == '{' ? TRequestKind::Json : TRequestKind::Csv;
        if (reader.Kind == TRequestKind::Csv) {
            reader.Columns = HeaderColumns(text);
            return false;
        }
    }
    return true;
}

TBatchRequest ParseRequest(const TRequestReader& reader, const std::string& line, long number,
                           bool truncated) {
    const TBatchId byLine{std::to_string(number), std::to_string(number), number};
    if (truncated)
        return Failure(byLine, "the line is longer than " + std::to_string(MaxRequestLine) +
                                   " bytes");
    if (!IsValidUtf8(line))
        return Failure(byLine, "the line is not valid UTF-8");
    const bool json = reader.Kind == TRequestKind::Json;
    TFields fields;
    try {
        fields = json ? JsonFields(Trimmed(line)) : CsvRequestFields(reader, line);
        return RequestOf(fields, IdOf(fields, number));
    } catch (const std::exception& e) {
        return Failure(fields.Id ? IdOf(fields, number) : byLine, OneLine(e.what()));
    }
}

namespace {

// ---- the run
//
// The main thread reads the lines and writes the rows; the workers parse each request and
// compute its chunks of days. A request line becomes a unit in the order of the output; once
// parsed, its chunks are handed to the workers as the window allows, and written in order as
// each is done.

struct TChunk {
    int From = 0;  // the first day, counted from the request's first
    int Count = 0; // days
    std::string Out;
    bool Queued = false;
    bool Done = false;
    bool Failed = false; // the rows could not be computed: an error row in their place
};

struct TUnit {
    long Line = 0;
    std::string Text;
    bool Truncated = false;
    bool Parsed = false;
    std::shared_ptr<const TBatchRequest> Request;
    std::string ErrorOut; // the error row of a request that failed
    std::vector<std::shared_ptr<TChunk>> Chunks;
    std::size_t Written = 0; // chunks written
};

struct TWork {
    std::shared_ptr<TUnit> Unit;
    std::shared_ptr<TChunk> Chunk; // none: the request is to be parsed
};

struct TQueue {
    std::mutex Lock;
    std::condition_variable WorkAdded, Progress;
    std::deque<std::shared_ptr<TUnit>> Units; // in the order of the output
    std::deque<TWork> Work;
    std::size_t Pending = 0; // chunks queued and not yet written
    std::size_t Window = 0;  // at most this many units, and chunks, in flight
    bool Closed = false;
};

void Parse(TUnit& unit, const TRequestReader& reader, TAlmanacFormat format) {
    TBatchRequest request = ParseRequest(reader, unit.Text, unit.Line, unit.Truncated);
    unit.Text.clear();
    if (!request.Table) {
        unit.ErrorOut = BatchErrorRow(request.Id, request.Error, format);
        return;
    }
    for (int from = 0; from < request.Days; from += BatchChunkDays) {
        auto chunk = std::make_shared<TChunk>();
        chunk->From = from;
        chunk->Count = std::min(BatchChunkDays, request.Days - from);
        unit.Chunks.push_back(chunk);
    }
    unit.Request = std::make_shared<const TBatchRequest>(std::move(request));
}

void Compute(const TBatchRequest& r, TChunk& chunk, TAlmanacFormat format) {
    try {
        chunk.Out = AlmanacRows(*r.Table, r.First + chunk.From, chunk.Count, format);
    } catch (const std::exception& e) {
        chunk.Out = BatchErrorRow(r.Id, OneLine(ErrorReportText(e.what())), format);
        chunk.Failed = true;
    }
}

void Worker(TQueue& queue, const TRequestReader& reader, TAlmanacFormat format) {
    for (;;) {
        TWork work;
        {
            std::unique_lock<std::mutex> hold(queue.Lock);
            queue.WorkAdded.wait(hold, [&] { return queue.Closed || !queue.Work.empty(); });
            if (queue.Work.empty())
                return;
            work = std::move(queue.Work.front());
            queue.Work.pop_front();
        }
        bool atFront = false;
        if (!work.Chunk) {
            // Parsed, the request's first chunk is computed here when the window has room.
            Parse(*work.Unit, reader, format);
            const std::lock_guard<std::mutex> hold(queue.Lock);
            work.Unit->Parsed = true;
            if (work.Unit->Request && queue.Pending < queue.Window) {
                work.Chunk = work.Unit->Chunks.front();
                work.Chunk->Queued = true;
                ++queue.Pending;
            }
            // The writer waits for the front; later units it schedules when it gets to them.
            atFront = !work.Chunk && queue.Units.front() == work.Unit;
        }
        if (atFront || (!work.Chunk && work.Unit->Chunks.size() > 1))
            queue.Progress.notify_all();
        if (!work.Chunk)
            continue;
        Compute(*work.Unit->Request, *work.Chunk, format);
        {
            const std::lock_guard<std::mutex> hold(queue.Lock);
            work.Chunk->Done = true;
            atFront = queue.Units.front() == work.Unit;
        }
        if (atFront || work.Unit->Chunks.size() > 1)
            queue.Progress.notify_all();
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
};

// Hands the chunks of parsed units to the workers, in the order of the output, while fewer
// than window chunks wait to be written. Called with the lock held.
void Schedule(TQueue& queue) {
    const std::size_t window = queue.Window;
    for (const std::shared_ptr<TUnit>& unit : queue.Units) {
        if (!unit->Parsed)
            return; // later chunks wait, so that the output keeps its order
        for (const std::shared_ptr<TChunk>& chunk : unit->Chunks) {
            if (chunk->Queued)
                continue;
            if (queue.Pending >= window)
                return;
            chunk->Queued = true;
            ++queue.Pending;
            queue.Work.push_back({unit, chunk});
            queue.WorkAdded.notify_one();
        }
    }
}

// The next text to write, from the unit at the front: its error row, or its next chunk once
// done; none when the front is not ready. Called with the lock held; counts failures.
std::optional<std::string> NextOutput(TQueue& queue, TCounts& counts) {
    if (queue.Units.empty() || !queue.Units.front()->Parsed)
        return std::nullopt;
    TUnit& unit = *queue.Units.front();
    if (!unit.Request) {
        ++counts.Failed;
        std::string out = std::move(unit.ErrorOut);
        queue.Units.pop_front();
        return out;
    }
    TChunk& chunk = *unit.Chunks[unit.Written];
    if (!chunk.Done)
        return std::nullopt;
    // A request is counted once however many of its chunks fail.
    bool failedBefore = false;
    for (std::size_t i = 0; i < unit.Written; ++i)
        failedBefore = failedBefore || unit.Chunks[i]->Failed;
    if (chunk.Failed && !failedBefore)
        ++counts.Failed;
    std::string out = std::move(chunk.Out);
    chunk.Out.clear();
    --queue.Pending;
    if (++unit.Written == unit.Chunks.size())
        queue.Units.pop_front();
    return out;
}

// The summary, and the exit status it gives.
int Summary(const TCounts& counts, std::string& err) {
    err = "lumitra batch: " + std::to_string(counts.Requests) + " requests, " +
          std::to_string(counts.Failed) + " failed\n";
    return counts.Failed > 0 ? ExitConversionError : ExitOk;
}

// One job: every request read, computed and written in turn on this thread; the same bytes
// as any number of workers give.
int RunBatchHere(std::FILE* in, TAlmanacFormat format,
                 const std::function<bool(const std::string&)>& write, std::string& err) {
    TRequestReader reader;
    TCounts counts;
    if (!write(BatchHeader(format)))
        return ExitConversionError;
    std::string line;
    bool truncated = false;
    while (ReadLine(in, line, truncated)) {
        try {
            if (!ClassifyLine(reader, line))
                continue;
        } catch (const std::exception& e) {
            err = "line " + std::to_string(reader.Line) + ": " + OneLine(e.what()) + "\n";
            return ExitConversionError;
        }
        ++counts.Requests;
        TUnit unit;
        unit.Line = reader.Line;
        unit.Text = std::move(line);
        unit.Truncated = truncated;
        Parse(unit, reader, format);
        if (!unit.Request) {
            ++counts.Failed;
            if (!write(unit.ErrorOut))
                return ExitConversionError;
            continue;
        }
        bool failed = false;
        for (const std::shared_ptr<TChunk>& chunk : unit.Chunks) {
            Compute(*unit.Request, *chunk, format);
            failed = failed || chunk->Failed;
            if (!write(chunk->Out))
                return ExitConversionError;
            chunk->Out.clear();
        }
        counts.Failed += failed;
    }
    return Summary(counts, err);
}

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
    const std::size_t window = std::size_t(jobs) * 16; // requests, and chunks, in flight

    if (jobs == 1)
        return RunBatchHere(in, options.Format, write, err);
    TQueue queue;
    queue.Window = window;
    TRequestReader reader;
    TCounts counts;
    std::vector<std::thread> workers;
    bool written = write(BatchHeader(options.Format));
    std::string fatal;
    bool ended = false;
    std::string line;
    bool truncated = false;
    while (written && fatal.empty()) {
        // Read while the window has room.
        while (!ended) {
            {
                const std::lock_guard<std::mutex> hold(queue.Lock);
                if (queue.Units.size() >= window)
                    break;
            }
            if (!ReadLine(in, line, truncated)) {
                ended = true;
                break;
            }
            try {
                if (!ClassifyLine(reader, line))
                    continue;
            } catch (const std::exception& e) {
                fatal = OneLine(e.what());
                break;
            }
            // The workers start once the kind of input is known: they read it.
            if (workers.empty())
                for (int i = 0; i < jobs; ++i)
                    workers.emplace_back(Worker, std::ref(queue), std::cref(reader),
                                         options.Format);
            ++counts.Requests;
            auto unit = std::make_shared<TUnit>();
            unit->Line = reader.Line;
            unit->Text = std::move(line);
            unit->Truncated = truncated;
            {
                const std::lock_guard<std::mutex> hold(queue.Lock);
                queue.Units.push_back(unit);
                queue.Work.push_back({unit, nullptr});
            }
            queue.WorkAdded.notify_one();
        }
        if (!fatal.empty())
            break;
        // Write what is ready at the front; wait for the workers when nothing is.
        std::unique_lock<std::mutex> hold(queue.Lock);
        if (ended && queue.Units.empty())
            break;
        Schedule(queue);
        std::optional<std::string> out = NextOutput(queue, counts);
        if (!out) {
            queue.Progress.wait(hold);
            continue;
        }
        hold.unlock();
        written = write(*out);
    }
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
    return Summary(counts, err);
}
