#include "u_BatchRun.h"

#include "../options/u_Options.h"
#include "../platform/Program.h"
#include "u_BatchRequests.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <malloc.h>
#include <memory>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <thread>

namespace {

// What one thread keeps from the rows it computed for the next: the almanac's and the writers'
// caches.
struct TBatchCache {
    TAlmanacCache Almanac;
    TRowWriterCache Writer;
};

// The rows of count local days from first, appended to out in the settings' format with their
// fields; out is left as it was when the rows cannot be computed.
void AppendAlmanacRows(std::string& out, const TAlmanacTable& table, const TBatchId& id,
                       TDateTime first, int count, const TBatchSettings& settings,
                       TBatchCache& cache) {
    for (const TAlmanacRow& row : ComputeAlmanacRows(table, first, count, cache.Almanac))
        AppendAlmanacRow(out, table, row, settings.Format, settings.Fields, cache.Writer, &id);
}

// ---- the run
//
// The main thread reads the lines and writes the rows, and takes a piece of the work when it
// would otherwise wait; the other jobs - 1 threads, the workers, parse the requests and
// compute their chunks of days. Lines are taken in units of up to LinesPerUnit, in the order
// of the output; a worker parses a unit's requests and computes the first chunk of each, and
// the rest of a long request is handed to the workers chunk by chunk as the window allows.
// What is done is written in order.

constexpr std::size_t LinesPerUnit = 256;
// A unit is handed on once its lines reach UnitBytes, so that long lines make short units.
constexpr std::size_t UnitBytes = 4 << 20;
// Bytes of lines waiting to be parsed, at most (about: a unit may take the last over it).
constexpr std::size_t UnparsedBound = 16 << 20;

// A request's rows, or part of them: the chunk of days [From, From + Count) of Request; or,
// without a request, the error row of one that failed.
struct TPart {
    std::shared_ptr<const TBatchRequest> Request;
    int From = 0;
    int Count = 0;
    std::size_t Index = 0; // in its unit's parts
    std::string Out;
    bool Queued = false;
    bool Done = false;
    bool Failed = false; // an error row in place of rows
};

struct TLine {
    long Number = 0;
    std::string Text;
    bool Truncated = false;
};

// A line of a unit: where its bytes lie in the unit's text.
struct TUnitLine {
    long Number = 0;
    std::size_t From = 0, Size = 0;
    bool Truncated = false;
};

// The lines' bytes are kept in one text, so that the thread that reads makes one allocation a
// unit, not one a line.
struct TUnit {
    std::string Text;
    std::vector<TUnitLine> Lines;
    bool Parsed = false;
    std::vector<std::shared_ptr<TPart>> Parts; // once parsed, in the order of the output
    std::size_t Queued = 0;                    // parts looked at by the scheduler
    std::size_t Written = 0;                   // parts written
};

struct TWork {
    std::shared_ptr<TUnit> Unit;
    std::shared_ptr<TPart> Part; // none: the unit is to be parsed
};

struct TQueue {
    std::mutex Lock;
    std::condition_variable WorkAdded, Progress;
    std::deque<std::shared_ptr<TUnit>> Units; // in the order of the output
    std::deque<TWork> Work;
    std::size_t PendingDays = 0; // days of the parts queued and not yet written
    std::size_t Window = 0;      // at most this many units in flight
    std::size_t DayWindow = 0;   // and at most about this many days
    std::size_t FrontDays = 0;   // or, for the unit at the front, this many
    std::size_t Unparsed = 0;    // bytes of the lines handed on and not yet parsed
    std::size_t FullyQueued = 0; // units at the front whose parts are all queued
    std::size_t Starting = 0;    // workers started that have not yet taken a piece
    bool Closed = false;
    TSharedSkyNodes Nodes; // the precise skies' nodes, for every thread of the run
};

// The parts of one request line: its chunks, or its error row.
void AddParts(TUnit& unit, const TLine& line, const TRequestReader& reader,
              const TBatchSettings& options) {
    const TAlmanacFormat format = options.Format;
    TBatchRequest request =
        ParseRequest(reader, line.Text, line.Number, line.Truncated, options.Model, options.Height,
                     options.Format);
    if (!request.Table) {
        auto part = std::make_shared<TPart>();
        part->Index = unit.Parts.size();
        part->Out = BatchErrorRow(request.Id, request.Error, format, options.Fields, options.Model);
        part->Queued = part->Done = part->Failed = true;
        unit.Parts.push_back(part);
        return;
    }
    auto shared = std::make_shared<const TBatchRequest>(std::move(request));
    for (int from = 0; from < shared->Days; from += BatchChunkDays) {
        auto part = std::make_shared<TPart>();
        part->Index = unit.Parts.size();
        part->Request = shared;
        part->From = from;
        part->Count = std::min(BatchChunkDays, shared->Days - from);
        unit.Parts.push_back(part);
    }
}

// The room a row takes, about: a JSON row of every field is some 2.4 KB, a CSV record 1.1 KB;
// a row of fewer fields less.
std::size_t RowRoom(const TBatchSettings& settings) {
    const std::size_t perField = settings.Format == TAlmanacFormat::Json ? 85 : 36;
    return 200 + perField * settings.Fields.Columns.size();
}

// Appends the rows of the request's days [from, from + count), or in their place its error
// row, to out; whether they failed.
bool AppendRequestRows(std::string& out, const TBatchRequest& r, int from, int count,
                       const TBatchSettings& settings, TBatchCache& cache) {
    // Room for the rows at once, rather than the string growing and copying itself as they
    // come.
    const std::size_t room = std::size_t(count) * RowRoom(settings);
    if (out.capacity() - out.size() < room)
        out.reserve(std::max(2 * out.capacity(), out.size() + room));
    try {
        AppendAlmanacRows(out, *r.Table, r.Id, r.First + from, count, settings, cache);
        return false;
    } catch (const std::exception& e) {
        out += BatchErrorRow(r.Id, OneLine(ErrorReportText(e.what())), settings.Format,
                             settings.Fields, r.Table->Model);
        return true;
    }
}

// Appends the part's rows, or in their place its error row, to out.
void Compute(TPart& part, const TBatchSettings& settings, std::string& out, TBatchCache& cache) {
    part.Failed =
        AppendRequestRows(out, *part.Request, part.From, part.Count, settings, cache) ||
        part.Failed;
}

// The room for the rows of the parts next to each other in the output from parts[from] on.
std::size_t RunRoom(const std::vector<std::shared_ptr<TPart>>& parts, std::size_t from,
                    const TBatchSettings& settings) {
    std::size_t rows = std::size_t(parts[from]->Count);
    for (std::size_t i = from + 1; i < parts.size() && parts[i]->Index == parts[i - 1]->Index + 1;
         ++i)
        rows += std::size_t(parts[i]->Count);
    return rows * RowRoom(settings);
}

// Computes the parts, given in the order of the output; the rows of parts next to each other
// in it go into the first of them, so that the rows of a unit are handed to the writing
// thread, and freed there, as one string rather than one a request.
void ComputeRun(const std::vector<std::shared_ptr<TPart>>& parts, const TBatchSettings& settings,
                TBatchCache& cache) {
    TPart* first = nullptr;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        TPart& part = *parts[i];
        if (first == nullptr || part.Index != parts[i - 1]->Index + 1) {
            first = &part;
            first->Out.reserve(first->Out.size() + RunRoom(parts, i, settings));
        }
        Compute(part, settings, first->Out, cache);
    }
}

// Parses the unit and claims, within the window, the first chunk of each of its requests,
// which this worker then computes; the scheduler hands out the rest.
std::vector<std::shared_ptr<TPart>>
ParseUnit(TQueue& queue, TUnit& unit, const TRequestReader& reader, const TBatchSettings& options) {
    TLine line;
    for (const TUnitLine& l : unit.Lines) {
        line.Number = l.Number;
        line.Text.assign(unit.Text, l.From, l.Size);
        line.Truncated = l.Truncated;
        AddParts(unit, line, reader, options);
    }
    // The lines are let go once parsed: the units behind a slow one would otherwise keep them.
    const std::size_t bytes = unit.Text.size();
    std::string().swap(unit.Text);
    std::vector<TUnitLine>().swap(unit.Lines);
    std::vector<std::shared_ptr<TPart>> mine;
    const std::lock_guard<std::mutex> hold(queue.Lock);
    unit.Parsed = true;
    queue.Unparsed -= bytes;
    for (const std::shared_ptr<TPart>& part : unit.Parts)
        if (!part->Queued && part->From == 0 && queue.PendingDays < queue.DayWindow) {
            part->Queued = true;
            queue.PendingDays += std::size_t(part->Count);
            mine.push_back(part);
        }
    return mine;
}

// Does one piece of work: parses a unit and computes the first chunks it claims, or computes
// one chunk.
void Perform(TQueue& queue, const TWork& work, const TRequestReader& reader,
             const TBatchSettings& options, TBatchCache& cache) {
    std::vector<std::shared_ptr<TPart>> parts;
    if (work.Part) {
        parts.push_back(work.Part);
    } else {
        parts = ParseUnit(queue, *work.Unit, reader, options);
        queue.Progress.notify_all(); // the scheduler may hand out the rest
    }
    ComputeRun(parts, options, cache);
    {
        const std::lock_guard<std::mutex> hold(queue.Lock);
        for (const std::shared_ptr<TPart>& part : parts)
            part->Done = true;
    }
    queue.Progress.notify_all();
}

// The next piece of work, taken off the queue. Called with the lock held, the queue not empty.
TWork Take(TQueue& queue) {
    TWork work = std::move(queue.Work.front());
    queue.Work.pop_front();
    return work;
}

void Worker(TQueue& queue, const TRequestReader& reader, const TBatchSettings& options) {
    TBatchCache cache;
    cache.Almanac.Shared = &queue.Nodes;
    for (bool first = true;; first = false) {
        TWork work;
        {
            std::unique_lock<std::mutex> hold(queue.Lock);
            queue.WorkAdded.wait(hold, [&] { return queue.Closed || !queue.Work.empty(); });
            if (first)
                --queue.Starting;
            if (queue.Work.empty())
                return;
            work = Take(queue);
        }
        Perform(queue, work, reader, options, cache);
    }
}

// The error of a read of the input that fails: the run ends there, its requests so far
// answered, with status 1.
struct EInputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The message of a CSV header that names what is not a field, with its line.
std::string HeaderFailure(const TRequestReader& reader, const std::exception& e) {
    return "line " + std::to_string(reader.Line) + ": " + OneLine(e.what()) + "\n";
}

// Keeps the bytes of a line up to MaxRequestLine, noting whether any were dropped.
void Keep(std::string& line, bool& truncated, const char* bytes, std::size_t count) {
    const std::size_t room = line.size() < MaxRequestLine ? MaxRequestLine - line.size() : 0;
    line.append(bytes, std::min(room, count));
    truncated = truncated || count > room;
}

// One line of the input appended to line, at most MaxRequestLine bytes kept in all; false at
// the end of the input. The line end is looked for in the stream's buffer, refilled by reading
// one byte. A line's "\r\n" end is taken as its end; cr tells whether it had one. Where scan is
// given, every byte of the line passes through it, kept or not.
bool AppendLine(std::FILE* in, std::string& line, bool& truncated, bool& cr, TCsvScan* scan) {
    cr = false;
    bool any = false;
    const auto take = [&](const char* bytes, std::size_t count) {
        if (scan != nullptr)
            ScanCsv(*scan, bytes, count);
        Keep(line, truncated, bytes, count);
    };
    for (;;) {
        if (in->_IO_read_ptr >= in->_IO_read_end) {
            const int c = getc_unlocked(in);
            if (c == EOF)
                break;
            any = true;
            if (c == '\n')
                break;
            const char byte = char(c);
            take(&byte, 1);
            continue;
        }
        any = true;
        char* const begin = in->_IO_read_ptr;
        const std::size_t available = std::size_t(in->_IO_read_end - begin);
        char* const end = static_cast<char*>(std::memchr(begin, '\n', available));
        take(begin, end != nullptr ? std::size_t(end - begin) : available);
        in->_IO_read_ptr = end != nullptr ? end + 1 : begin + available;
        if (end != nullptr)
            break;
    }
    if (scan != nullptr)
        EndCsvLine(*scan);
    if (!line.empty() && line.back() == '\r' && !truncated) {
        line.pop_back();
        cr = true;
    }
    return any;
}

// The same on an input that may have been made not to block: a read that would block waits
// for the input and goes on with the line. Raises EInputError for a read that fails.
bool AppendLineWaiting(std::FILE* in, std::string& line, bool& truncated, bool& cr,
                       TCsvScan* scan) {
    bool any = AppendLine(in, line, truncated, cr, scan);
    while (std::ferror(in) && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        std::clearerr(in);
        pollfd p{fileno(in), POLLIN, 0};
        (void)poll(&p, 1, -1);
        any = AppendLine(in, line, truncated, cr, scan) || any;
    }
    if (std::ferror(in))
        throw EInputError(std::string("Unable to read standard input: ") + std::strerror(errno) +
                          ".\n");
    return any;
}

// The next line of the input, with the CSV record's further lines where a quoted field holds
// line breaks (each kept as it was written), counted in the reader; whether it holds a request
// (ClassifyLine). False at the end of the input; raises EInputError for a read that fails,
// and ClassifyLine's error for a header that cannot be read.
bool ReadRequestLine(std::FILE* in, TRequestReader& reader, TLine& line, bool& request) {
    line.Text.clear();
    line.Truncated = false;
    bool cr = false;
    TCsvScan scan;
    TCsvScan* const csv = reader.Kind == TRequestKind::Csv ? &scan : nullptr;
    if (!AppendLineWaiting(in, line.Text, line.Truncated, cr, csv))
        return false;
    SkipByteOrderMark(reader, line.Text);
    request = ClassifyLine(reader, line.Text);
    line.Number = reader.Line;
    // A quoted field open at the line's end goes on over the next lines: kept up to the
    // record's bound but read to its end, so that the lines after it begin the next record.
    while (request && csv != nullptr && scan.Quoted) {
        const std::size_t end = line.Text.size();
        Keep(line.Text, line.Truncated, cr ? "\r\n" : "\n", cr ? 2 : 1);
        if (!AppendLineWaiting(in, line.Text, line.Truncated, cr, csv)) {
            line.Text.resize(std::min(end, line.Text.size()));
            break;
        }
        ++reader.Line;
    }
    return true;
}

struct TCounts {
    long Requests = 0;
    long Failed = 0;
    long LastFailedLine = 0; // a request counted once however many of its chunks fail
};

// Counts the part's failure once for its request (known by its line: a request's memory may
// be taken by the next one).
void Count(TCounts& counts, const TPart& part) {
    if (!part.Failed || (part.Request && part.Request->Id.Line == counts.LastFailedLine))
        return;
    ++counts.Failed;
    counts.LastFailedLine = part.Request ? part.Request->Id.Line : 0;
}

// Hands the parts of parsed units to the workers, in the order of the output, while fewer
// than the window's days wait to be written. Called with the lock held.
void Schedule(TQueue& queue) {
    while (queue.FullyQueued < queue.Units.size()) {
        TUnit& unit = *queue.Units[queue.FullyQueued];
        if (!unit.Parsed)
            return; // later parts wait, so that the output keeps its order
        for (; unit.Queued < unit.Parts.size(); ++unit.Queued) {
            const std::shared_ptr<TPart>& part = unit.Parts[unit.Queued];
            if (part->Queued)
                continue;
            // The window holds back the parts of later units. The front unit's are handed out
            // within twice its days, and its next part to write whatever the window, so that
            // the output always moves on and a long request keeps every thread busy, while a
            // slow reader of the rows still bounds what waits to be written.
            const bool front = queue.FullyQueued == 0;
            if (front ? queue.PendingDays >= queue.FrontDays && unit.Queued > unit.Written
                      : queue.PendingDays >= queue.DayWindow)
                return;
            part->Queued = true;
            queue.PendingDays += std::size_t(part->Count);
            queue.Work.push_back({queue.Units[queue.FullyQueued], part});
            queue.WorkAdded.notify_one();
        }
        ++queue.FullyQueued;
    }
}

// Whether no more lines are to be read for now: the window holds as many units as it may, or
// lines of as many bytes waiting to be parsed (lines of up to 64 KiB would otherwise hold 32
// MiB a thread). Called with the lock held.
bool WindowFull(const TQueue& queue) {
    return queue.Units.size() >= queue.Window || queue.Unparsed >= UnparsedBound;
}

void PopFront(TQueue& queue) {
    queue.Units.pop_front();
    if (queue.FullyQueued > 0)
        --queue.FullyQueued;
}

// The parts ready at the front, in order. Called with the lock held; counts failures.
std::vector<std::shared_ptr<TPart>> ReadyOutput(TQueue& queue, TCounts& counts) {
    std::vector<std::shared_ptr<TPart>> out;
    while (!queue.Units.empty() && queue.Units.front()->Parsed) {
        TUnit& unit = *queue.Units.front();
        for (; unit.Written < unit.Parts.size(); ++unit.Written) {
            TPart& part = *unit.Parts[unit.Written];
            if (!part.Done)
                return out;
            Count(counts, part);
            out.push_back(unit.Parts[unit.Written]);
            if (part.Request)
                queue.PendingDays -= std::size_t(part.Count);
        }
        PopFront(queue);
    }
    return out;
}

// The summary, and the exit status it gives.
int Summary(const TCounts& counts, std::string& err) {
    err = "lumitra batch: " + std::to_string(counts.Requests) + " requests, " +
          std::to_string(counts.Failed) + " failed\n";
    return counts.Failed > 0 ? ExitConversionError : ExitOk;
}

// Whether a line can be read without waiting, about: a whole one in the stream's buffer, or
// bytes on its descriptor.
bool LineIsWaiting(std::FILE* in) {
    const std::size_t buffered = std::size_t(in->_IO_read_end - in->_IO_read_ptr);
    if (in->_IO_read_ptr < in->_IO_read_end && std::memchr(in->_IO_read_ptr, '\n', buffered))
        return true;
    const int fd = fileno(in);
    if (fd < 0)
        return true; // a stream in memory: everything is there
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
}

// A thread of its own that hands the rows' blocks to write, so that the threads that read and
// compute go on while the system copies the blocks into a file: up to WriterBlocks blocks wait
// to be written, so that a slow write now and then holds no one up. Failed turns true with the
// first write that fails.
constexpr std::size_t WriterBlocks = 8;

struct TBlockWriter {
    std::mutex Lock;
    std::condition_variable Changed;
    std::deque<std::string> Blocks; // handed over, the front one being written
    std::vector<std::string> Spare; // written blocks, whose room the next ones take
    bool Closed = false;
    bool Failed = false;
    std::thread Thread;
};

void WriteBlocks(TBlockWriter& writer, const std::function<bool(const std::string&)>& write) {
    std::unique_lock<std::mutex> hold(writer.Lock);
    for (;;) {
        writer.Changed.wait(hold, [&] { return !writer.Blocks.empty() || writer.Closed; });
        if (writer.Blocks.empty())
            return;
        hold.unlock();
        const bool written = !writer.Failed && write(writer.Blocks.front());
        hold.lock();
        writer.Failed = writer.Failed || !written;
        writer.Spare.push_back(std::move(writer.Blocks.front()));
        writer.Blocks.pop_front();
        writer.Changed.notify_all();
    }
}

// Rows on their way out: handed to write in blocks of up to BatchWriteBlock bytes (the line
// sink cuts a block to what the output takes, a pipe's atomic size at line ends), and sooner
// when the input has nothing waiting, so that a slow stream of requests is answered at once;
// through the block writer where there is one. Rows counts the rows handed on, where
// CountRows asks for it (for the progress line: a count of line ends costs a twelfth of a
// row); Written turns false with the first write that fails.
struct TRowOutput {
    const std::function<bool(const std::string&)>* Write = nullptr;
    std::string Pending = {};
    bool CountRows = false;
    long Rows = 0;
    bool Written = true;
    TBlockWriter* Writer = nullptr;
};

// Hands the pending rows to the block writer, once fewer than WriterBlocks wait there; the
// pending text takes the room of a block written before.
bool HandOver(TRowOutput& output) {
    TBlockWriter& writer = *output.Writer;
    std::unique_lock<std::mutex> hold(writer.Lock);
    writer.Changed.wait(hold, [&] { return writer.Blocks.size() < WriterBlocks; });
    output.Written = !writer.Failed;
    if (output.Written) {
        writer.Blocks.push_back(std::move(output.Pending));
        output.Pending.clear();
        if (!writer.Spare.empty()) {
            output.Pending.swap(writer.Spare.back());
            output.Pending.clear();
            writer.Spare.pop_back();
        }
        writer.Changed.notify_all();
    }
    return output.Written;
}

bool Flush(TRowOutput& output) {
    if (output.Written && !output.Pending.empty())
        output.Written = output.Writer ? HandOver(output) : (*output.Write)(output.Pending);
    output.Pending.clear();
    return output.Written;
}

bool Put(TRowOutput& output, const std::string& text) {
    if (output.CountRows)
        output.Rows += std::count(text.begin(), text.end(), '\n');
    if (output.Pending.size() + text.size() > BatchWriteBlock && !Flush(output))
        return false;
    if (output.Pending.capacity() < BatchWriteBlock)
        output.Pending.reserve(BatchWriteBlock);
    output.Pending += text;
    return text.size() < BatchWriteBlock || Flush(output);
}

// Starts the block writer of the output.
void StartWriter(TRowOutput& output, TBlockWriter& writer) {
    output.Writer = &writer;
    writer.Thread = std::thread(WriteBlocks, std::ref(writer), std::cref(*output.Write));
}

// Writes what is pending, waits for the block writer to finish and ends it: whether every
// write went through.
bool FinishWriter(TRowOutput& output) {
    Flush(output);
    TBlockWriter& writer = *output.Writer;
    {
        std::unique_lock<std::mutex> hold(writer.Lock);
        writer.Changed.wait(hold, [&] { return writer.Blocks.empty(); });
        writer.Closed = true;
        writer.Changed.notify_all();
    }
    writer.Thread.join();
    return output.Written = output.Written && !writer.Failed;
}

std::chrono::steady_clock::duration ProgressInterval() {
    return std::chrono::milliseconds(int(BatchProgressSeconds * 1000));
}

// Where a run is, for its progress: told to the settings' Progress at most every
// BatchProgressSeconds, the first time after that long.
struct TProgressClock {
    std::chrono::steady_clock::time_point Start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point Next = Start + ProgressInterval();
};

void TellProgress(const TBatchSettings& options, TProgressClock& clock, const TCounts& counts,
                  const TRowOutput& output) {
    if (!options.Progress)
        return;
    const auto now = std::chrono::steady_clock::now();
    if (now < clock.Next)
        return;
    clock.Next = now + ProgressInterval();
    options.Progress({counts.Requests, output.Rows, counts.Failed,
                      std::chrono::duration<double>(now - clock.Start).count()});
}

// The rows of the request on the line, or its error row, computed straight into the output's
// pending rows, chunk by chunk as the workers would (a chunk that fails gives its error row,
// the others their rows), its failure counted once; false when a write fails.
bool PutRequestRows(TRowOutput& output, const TLine& line, const TRequestReader& reader,
                    const TBatchSettings& options, TBatchCache& cache, TCounts& counts) {
    const TBatchRequest r =
        ParseRequest(reader, line.Text, line.Number, line.Truncated, options.Model, options.Height,
                     options.Format);
    if (!r.Table) {
        ++counts.Failed;
        return Put(output, BatchErrorRow(r.Id, r.Error, options.Format, options.Fields,
                                         options.Model));
    }
    bool failed = false;
    for (int from = 0; from < r.Days; from += BatchChunkDays) {
        const std::size_t before = output.Pending.size();
        failed = AppendRequestRows(output.Pending, r, from, std::min(BatchChunkDays, r.Days - from),
                                   options, cache) ||
                 failed;
        if (output.CountRows)
            output.Rows += std::count(output.Pending.begin() + long(before), output.Pending.end(),
                                      '\n');
        if (output.Pending.size() >= BatchWriteBlock && !Flush(output))
            return false;
    }
    counts.Failed += failed;
    return true;
}

// One job: every request read, computed and written in turn on this thread; the same bytes
// as any number of workers give.
int RunBatchHere(std::FILE* in, const TBatchSettings& options,
                 const std::function<bool(const std::string&)>& write, std::string& err) {
    TRequestReader reader;
    TBatchCache cache;
    TCounts counts;
    TRowOutput output{&write, {}, bool(options.Progress)};
    TProgressClock clock;
    if (!Put(output, BatchHeader(options.Format, options.Fields)))
        return ExitConversionError;
    TLine line;
    std::string readError;
    for (;;) {
        bool request = false;
        try {
            if (!ReadRequestLine(in, reader, line, request))
                break;
        } catch (const EInputError& e) {
            readError = e.what();
            break;
        } catch (const std::exception& e) {
            err = HeaderFailure(reader, e);
            return ExitConversionError;
        }
        if (!request)
            continue;
        ++counts.Requests;
        if (!PutRequestRows(output, line, reader, options, cache, counts))
            return ExitConversionError;
        if (!LineIsWaiting(in) && !Flush(output))
            return ExitConversionError;
        TellProgress(options, clock, counts, output);
    }
    if (!Flush(output))
        return ExitConversionError;
    const int status = Summary(counts, err);
    err = readError + err;
    return readError.empty() ? status : ExitConversionError;
}


// The state of a run on several threads: what the main thread reads, hands on and writes, and
// the workers it has started.
struct TBatchRun {
    std::FILE* In = nullptr;
    TBatchSettings Options;
    int Jobs = 0;
    int MostWorkers = 0; // the workers that may be started
    TQueue Queue;
    TRequestReader Reader;
    TCounts Counts;
    std::vector<std::thread> Workers;
    TBatchCache Cache; // for the work this thread does itself
    TLine Line;
    std::shared_ptr<TUnit> Filling; // the unit taking lines
    std::string Fatal;              // what stops the run early: a CSV header that cannot be read
    std::string ReadError;          // a read of the input that failed, which ended it
    TRowOutput Output;              // the rows written, through it
    bool Written = false;           // every write so far went through
    bool Ended = false;             // the input has ended
};

// Eight units of up to LinesPerUnit lines, and eight chunks of days, for each thread in flight, so that
// a thread slower than the others at the front holds the rest up less; the unit at the front
// sixteen chunks a thread.
void SetUpWindow(TQueue& queue, int jobs) {
    queue.Window = std::size_t(jobs) * 8;
    queue.DayWindow = queue.Window * std::size_t(BatchChunkDays);
    queue.FrontDays = 2 * queue.DayWindow;
}

// Hands the filling unit, if any, to the workers to be parsed.
void HandFilling(TBatchRun& run) {
    if (!run.Filling)
        return;
    {
        const std::lock_guard<std::mutex> hold(run.Queue.Lock);
        run.Queue.Units.push_back(run.Filling);
        run.Queue.Work.push_back({run.Filling, nullptr});
        run.Queue.Unparsed += run.Filling->Text.size();
    }
    run.Queue.WorkAdded.notify_one();
    run.Filling.reset();
}

// Whether no unit is to be started now: the window is full, or units are in flight and no
// line waits. A read that would wait is made only when nothing is left to write.
bool HoldReading(TBatchRun& run) {
    bool full = false, busy = false;
    {
        const std::lock_guard<std::mutex> hold(run.Queue.Lock);
        full = WindowFull(run.Queue);
        busy = !run.Queue.Units.empty();
    }
    return full || (busy && !LineIsWaiting(run.In));
}

// Adds the line just read to the filling unit, starting one when there is none.
void AddLine(TBatchRun& run) {
    if (!run.Filling) {
        run.Filling = std::make_shared<TUnit>();
        run.Filling->Lines.reserve(LinesPerUnit);
        run.Filling->Text.reserve(LinesPerUnit * 128);
    }
    const TLine& line = run.Line;
    run.Filling->Lines.push_back(
        {line.Number, run.Filling->Text.size(), line.Text.size(), line.Truncated});
    run.Filling->Text += line.Text;
}

// Reads lines into the filling unit while the window has room; the unit is handed on when
// full, or when no line waits, so that a slow stream of requests is answered at once.
void ReadLines(TBatchRun& run) {
    while (!run.Ended) {
        if (!run.Filling && HoldReading(run))
            return;
        bool request = false;
        try {
            if (!ReadRequestLine(run.In, run.Reader, run.Line, request)) {
                run.Ended = true;
                return;
            }
        } catch (const EInputError& e) {
            run.ReadError = e.what();
            run.Ended = true;
            return;
        } catch (const std::exception& e) {
            run.Fatal = HeaderFailure(run.Reader, e);
            return;
        }
        if (!request)
            continue;
        ++run.Counts.Requests;
        AddLine(run);
        if (run.Filling->Lines.size() >= LinesPerUnit || run.Filling->Text.size() >= UnitBytes ||
            !LineIsWaiting(run.In)) {
            HandFilling(run);
            return;
        }
    }
}

// Reads what it may, and hands on the last unit once the input has ended.
void Read(TBatchRun& run) {
    ReadLines(run);
    if (run.Ended)
        HandFilling(run);
}

// Hands the parts that may go to the workers, and starts a worker for each piece of work that
// no worker about to start will take, up to the number asked for, so that the first pieces
// are worked on before the last threads have started. (Workers read the kind of input: it is
// known once a unit has been handed.) Called with the lock held; true when workers were
// started, the lock then let go.
bool Dispatch(TBatchRun& run, std::unique_lock<std::mutex>& hold) {
    TQueue& queue = run.Queue;
    Schedule(queue);
    const std::size_t room = std::size_t(run.MostWorkers) - run.Workers.size();
    const std::size_t start =
        std::min(room, queue.Work.size() - std::min(queue.Work.size(), queue.Starting));
    if (start == 0)
        return false;
    queue.Starting += start;
    hold.unlock();
    for (std::size_t i = 0; i < start; ++i)
        run.Workers.emplace_back(Worker, std::ref(queue), std::cref(run.Reader),
                                 std::cref(run.Options));
    return true;
}

// Writes what is ready at the front. Called with the lock held, which is let go to write;
// false when nothing is ready, the lock still held.
bool Drain(TBatchRun& run, std::unique_lock<std::mutex>& hold) {
    std::vector<std::shared_ptr<TPart>> out = ReadyOutput(run.Queue, run.Counts);
    if (out.empty())
        return false;
    hold.unlock();
    // Each text is let go once written, so that its room is free for the next rows.
    for (const std::shared_ptr<TPart>& part : out) {
        run.Written = run.Written && Put(run.Output, part->Out);
        std::string().swap(part->Out);
    }
    if (!run.Ended && !LineIsWaiting(run.In))
        run.Written = run.Written && Flush(run.Output);
    return true;
}

// Waits for the workers, looking at the input now and then for a line; or, where more work
// waits than half the workers could start on, does a piece of it: this thread is one of the
// jobs. (With less waiting, the workers would run dry while this thread computed instead of
// reading and writing.) A full window holds no more back: what this thread computes is
// already in it. Called with the lock held.
void WaitOrWork(TBatchRun& run, std::unique_lock<std::mutex>& hold) {
    TQueue& queue = run.Queue;
    const bool full = WindowFull(queue);
    if (run.Ended || full || !LineIsWaiting(run.In)) {
        if (queue.Work.size() > std::size_t(run.Jobs) / 2) {
            const TWork work = Take(queue);
            hold.unlock();
            Perform(queue, work, run.Reader, run.Options, run.Cache);
        } else {
            queue.Progress.wait_for(hold, std::chrono::milliseconds(20));
        }
    }
}

// Writes what is ready at the front, after handing out work and starting workers; waits for
// the workers when nothing is. False once the input has ended and everything is written.
bool Advance(TBatchRun& run) {
    std::unique_lock<std::mutex> hold(run.Queue.Lock);
    if (run.Ended && run.Queue.Units.empty())
        return false;
    if (Dispatch(run, hold))
        return true;
    if (!Drain(run, hold))
        WaitOrWork(run, hold);
    return true;
}

// Closes the queue and waits for the workers to finish.
void ShutDown(TBatchRun& run) {
    {
        const std::lock_guard<std::mutex> hold(run.Queue.Lock);
        run.Queue.Closed = true;
        run.Queue.Work.clear();
    }
    run.Queue.WorkAdded.notify_all();
    for (std::thread& t : run.Workers)
        t.join();
}

// The exit status of the run, and its summary or error in err.
int Outcome(const TBatchRun& run, std::string& err) {
    if (!run.Fatal.empty()) {
        err = run.Fatal;
        return ExitConversionError;
    }
    if (!run.Written)
        return ExitConversionError;
    const int status = Summary(run.Counts, err);
    err = run.ReadError + err;
    return run.ReadError.empty() ? status : ExitConversionError;
}

// Jobs threads: this one reads and writes, and works when it would otherwise wait; the
// others are workers, one fewer where the block writer needs a core of its own.
int RunBatchOnThreads(std::FILE* in, const TBatchSettings& options, int jobs,
                      const std::function<bool(const std::string&)>& write, std::string& err) {
    TBatchRun run;
    run.In = in;
    run.Options = options;
    run.Jobs = jobs;
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    run.MostWorkers = jobs - 1 - (options.WritesTakeACore && jobs >= cores && jobs > 2 ? 1 : 0);
    run.Output.Write = &write;
    run.Output.CountRows = bool(options.Progress);
    TBlockWriter writer;
    StartWriter(run.Output, writer);
    run.Cache.Almanac.Shared = &run.Queue.Nodes;
    SetUpWindow(run.Queue, jobs);
    TProgressClock clock;
    run.Written = Put(run.Output, BatchHeader(options.Format, options.Fields));
    while (run.Written && run.Fatal.empty()) {
        Read(run);
        if (!run.Fatal.empty())
            break;
        if (!Advance(run))
            break;
        TellProgress(options, clock, run.Counts, run.Output);
    }
    run.Written = FinishWriter(run.Output) && run.Written;
    ShutDown(run);
    return Outcome(run, err);
}

} // namespace

int RunBatchRequests(std::FILE* in, const TBatchSettings& settings,
                     const std::function<bool(const std::string&)>& write, std::string& err) {
    // The rows' buffers go back to the threads' heaps and are taken again, rather than each
    // being new memory from the system, touched page by page, and given back.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    const int jobs =
        settings.Jobs > 0 ? settings.Jobs : std::max(1, int(std::thread::hardware_concurrency()));
    if (jobs == 1)
        return RunBatchHere(in, settings, write, err);
    return RunBatchOnThreads(in, settings, jobs, write, err);
}
