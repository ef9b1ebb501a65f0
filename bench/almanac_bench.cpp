// The almanac over a century of days (Google Benchmark): the rows alone, and the rows with
// each writer, in a zone with daylight saving; each writer alone with every field and with
// two; the batch. Run by hand:
//   build/bench/almanac_bench
#include "almanac/u_AlmanacRows.h"
#include "cli/u_BatchCli.h"
#include "output/u_AlmanacOut.h"
#include "reports/u_PassResult.h"
#include "reports/u_Precise.h"

#include <benchmark/benchmark.h>
#include <libnova/lunar.h>
#include <libnova/solar.h>

namespace {

constexpr int CenturyDays = 36525;

const TAlmanacTable& London() {
    static const TAlmanacTable table{
        .Lat = 51.48, .Lon = -0.01, .Zone = *NamedZone("Europe/London"), .Altitude = {}};
    return table;
}

// A century of rows from 1950-01-01, each written by the writer with every field when one is
// given (in text the full table), on caches kept from day to day as the almanac keeps them;
// returns the bytes written.
std::size_t Century(const TAlmanacFormat* format) {
    const TAlmanacTable& table = London();
    const TDateTime first = EncodeDate(1950, 1, 1);
    const TAlmanacFields fields =
        format ? AllAlmanacFields(table.Altitude, *format) : TAlmanacFields{};
    TAlmanacDayCache cache;
    TRowWriterCache writerCache;
    std::size_t bytes = 0;
    for (int i = 0; i < CenturyDays; ++i) {
        const TAlmanacDaySpan span = LocalDaySpan(table.Zone, first + i);
        const TAlmanacRow row{.Date = first + i,
                              .Span = span,
                              .Day = ComputeAlmanacDay(table.Lat, table.Lon, span, {}, cache)};
        if (format)
            bytes += AlmanacRow(table, row, *format, fields, writerCache).size();
        else
            benchmark::DoNotOptimize(row);
    }
    return bytes;
}

void BM_AlmanacCenturyRows(benchmark::State& state) {
    for (auto _ : state)
        Century(nullptr);
    state.counters["per_100_days"] =
        benchmark::Counter(double(state.iterations()) * CenturyDays / 100,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AlmanacCenturyRows)->Unit(benchmark::kMillisecond);

void BM_AlmanacCenturyWritten(benchmark::State& state) {
    const TAlmanacFormat format = TAlmanacFormat(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state)
        bytes = Century(&format);
    state.counters["bytes"] = double(bytes);
    state.counters["per_100_days"] =
        benchmark::Counter(double(state.iterations()) * CenturyDays / 100,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AlmanacCenturyWritten)
    ->Arg(int(TAlmanacFormat::Text))
    ->Arg(int(TAlmanacFormat::Csv))
    ->Arg(int(TAlmanacFormat::Json))
    ->Unit(benchmark::kMillisecond);

// ---- the writers alone: a row of every field against a row of few

constexpr int WrittenDays = 3650;

// Ten years of London's rows from 2015, computed once.
const std::vector<TAlmanacRow>& TenYears() {
    static const std::vector<TAlmanacRow> rows =
        ComputeAlmanacRows(London(), EncodeDate(2015, 1, 1), WrittenDays);
    return rows;
}

// Arguments: the format, and 0 for its default fields (every field in CSV and JSON, the
// everyday columns in text), 1 for --fields all, 2 for --fields sunrise,sunset. Gives the
// bytes and the time per row.
void BM_AlmanacRowWritten(benchmark::State& state) {
    const TAlmanacTable& table = London();
    const TAlmanacFormat format = TAlmanacFormat(state.range(0));
    const TAlmanacFields fields =
        state.range(1) == 0   ? DefaultAlmanacFields(table.Altitude, format)
        : state.range(1) == 1 ? AllAlmanacFields(table.Altitude, format)
                              : SelectAlmanacFields("sunrise,sunset", table.Altitude, format);
    const std::vector<TAlmanacRow>& rows = TenYears();
    TRowWriterCache cache;
    std::string out;
    for (auto _ : state) {
        out.clear();
        for (const TAlmanacRow& row : rows)
            AppendAlmanacRow(out, table, row, format, fields, cache);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["bytes_per_row"] = double(out.size()) / double(rows.size());
    state.counters["per_row"] =
        benchmark::Counter(double(state.iterations()) * double(rows.size()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AlmanacRowWritten)
    ->ArgNames({"format", "fields"})
    ->ArgsProduct({{int(TAlmanacFormat::Text), int(TAlmanacFormat::Csv),
                    int(TAlmanacFormat::Json)},
                   {0, 1, 2}})
    ->Unit(benchmark::kMillisecond);

// ---- one day, as the mean day of a 30-day span from 2024-06-01 in London

constexpr int SpanDays = 30;

void BM_ClassicAlmanacDay(benchmark::State& state) {
    const TAlmanacTable& table = London();
    const TDateTime first = EncodeDate(2024, 6, 1);
    TAlmanacDayCache cache; // kept from day to day, as the almanac keeps it
    for (auto _ : state)
        for (int i = 0; i < SpanDays; ++i) {
            const TAlmanacDaySpan span = LocalDaySpan(table.Zone, first + i);
            benchmark::DoNotOptimize(ComputeAlmanacDay(table.Lat, table.Lon, span, {}, cache));
        }
    state.SetItemsProcessed(state.iterations() * SpanDays);
    state.counters["per_day"] = benchmark::Counter(double(state.iterations()) * SpanDays,
                                                   benchmark::Counter::kIsRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_ClassicAlmanacDay)->Unit(benchmark::kMicrosecond);

// The same 30 days by the precise model, on the sky of the cache: the days alone, their sky
// built once.
void BM_PreciseAlmanacDay(benchmark::State& state) {
    TAlmanacTable table = London();
    table.Model = TModel::Precise;
    TAlmanacCache cache;
    for (auto _ : state)
        benchmark::DoNotOptimize(
            ComputeAlmanacRows(table, EncodeDate(2024, 6, 1), SpanDays, cache));
    state.counters["per_day"] = benchmark::Counter(double(state.iterations()) * SpanDays,
                                                   benchmark::Counter::kIsRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_PreciseAlmanacDay)->Unit(benchmark::kMillisecond);

// A span of days as the almanac makes it, from a new cache each time: the rows in blocks of
// a hundred days, each written whole as JSON Lines; the mean day of a 30-day and of a
// 3,660-day span from 2024-06-01 in London, by each model.
void BM_AlmanacSpanWritten(benchmark::State& state) {
    TAlmanacTable table = London();
    table.Model = state.range(0) == 1 ? TModel::Precise : TModel::Classic;
    const int days = int(state.range(1));
    const TAlmanacFields fields = AllAlmanacFields(table.Altitude, TAlmanacFormat::Json);
    const TDateTime first = EncodeDate(2024, 6, 1);
    for (auto _ : state) {
        TAlmanacCache cache;
        TRowWriterCache writerCache;
        std::string block;
        for (int i = 0; i < days; i += AlmanacBlockDays) {
            block.clear();
            for (const TAlmanacRow& row : ComputeAlmanacRows(
                     table, first + i, std::min(AlmanacBlockDays, days - i), cache))
                AppendAlmanacRow(block, table, row, TAlmanacFormat::Json, fields, writerCache);
            benchmark::DoNotOptimize(block.data());
        }
    }
    state.counters["per_day"] = benchmark::Counter(double(state.iterations()) * days,
                                                   benchmark::Counter::kIsRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_AlmanacSpanWritten)
    ->ArgNames({"precise", "days"})
    ->ArgsProduct({{0, 1}, {30, 3660}})
    ->Unit(benchmark::kMillisecond);

void BM_ClassicReport(benchmark::State& state) {
    const TPassInputs in{.Lat = 51.48, .Lon = -0.01, .Offset = 1, .Utc = EncodeDate(2024, 6, 1) + 0.8};
    for (auto _ : state)
        benchmark::DoNotOptimize(RunPass(in, nullptr));
}
BENCHMARK(BM_ClassicReport)->Unit(benchmark::kMicrosecond);

void BM_PreciseReport(benchmark::State& state) {
    const TPassInputs in{.Lat = 51.48, .Lon = -0.01, .Offset = 1, .Utc = EncodeDate(2024, 6, 1) + 0.8};
    for (auto _ : state)
        benchmark::DoNotOptimize(RunPrecisePass(in, 0, nullptr));
}
BENCHMARK(BM_PreciseReport)->Unit(benchmark::kMicrosecond);

// The same day's events from libnova: sunrise, sunset and transit, the twilights at -6, -12
// and -18 degrees, the golden and blue hours at +6 and -4 degrees, moonrise and moonset.
void BM_LibnovaDay(benchmark::State& state) {
    ln_lnlat_posn observer{.lng = -0.01, .lat = 51.48};
    const double first = 2415018.5 + EncodeDate(2024, 6, 1);
    const double altitudes[] = {-6, -12, -18, 6, -4};
    for (auto _ : state)
        for (int i = 0; i < SpanDays; ++i) {
            ln_rst_time rst{};
            benchmark::DoNotOptimize(ln_get_solar_rst(first + i, &observer, &rst));
            for (const double a : altitudes)
                benchmark::DoNotOptimize(ln_get_solar_rst_horizon(first + i, &observer, a, &rst));
            benchmark::DoNotOptimize(ln_get_lunar_rst(first + i, &observer, &rst));
        }
    state.counters["per_day"] = benchmark::Counter(double(state.iterations()) * SpanDays,
                                                   benchmark::Counter::kIsRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_LibnovaDay)->Unit(benchmark::kMillisecond);

// libnova's moonrise and moonset alone.
void BM_LibnovaLunarRiseSet(benchmark::State& state) {
    ln_lnlat_posn observer{.lng = -0.01, .lat = 51.48};
    const double first = 2415018.5 + EncodeDate(2024, 6, 1);
    for (auto _ : state)
        for (int i = 0; i < SpanDays; ++i) {
            ln_rst_time rst{};
            benchmark::DoNotOptimize(ln_get_lunar_rst(first + i, &observer, &rst));
        }
    state.counters["per_day"] = benchmark::Counter(double(state.iterations()) * SpanDays,
                                                   benchmark::Counter::kIsRate |
                                                       benchmark::Counter::kInvert);
}
BENCHMARK(BM_LibnovaLunarRiseSet)->Unit(benchmark::kMillisecond);

// ---- lumitra batch, reading and writing included: place-days per second

// Ten thousand places on one day, or one place over ten thousand days, as JSON Lines requests.
std::string BatchInput(bool grid) {
    std::string input;
    if (!grid)
        return "{\"id\": 1, \"lat\": 51.48, \"lon\": -0.01, \"date\": \"2000-01-01\", "
               "\"days\": 10000, \"tz\": \"Europe/London\"}\n";
    for (int i = 0; i < 10000; ++i)
        input += "{\"id\": " + std::to_string(i) + ", \"lat\": " +
                 std::to_string(-60 + (i / 100) * 1.2) + ", \"lon\": " +
                 std::to_string(-180 + (i % 100) * 3.6) +
                 ", \"date\": \"2024-06-01\", \"offset\": \"+00:00\"}\n";
    return input;
}

// Arguments: 1 for the grid (else the long request), the number of threads (0: all cores),
// 1 for the precise model, 1 for --fields sunrise,sunset (else every field), 1 for CSV rows
// (else JSON Lines).
void BM_BatchPlaceDays(benchmark::State& state) {
    const std::string input = BatchInput(state.range(0) == 1);
    std::vector<std::string> args =
        state.range(1) > 0 ? std::vector<std::string>{"--jobs", std::to_string(state.range(1))}
                           : std::vector<std::string>{};
    // The model always named: the batch's default is the precise one.
    args.insert(args.end(), {"--model", state.range(2) == 1 ? "precise" : "classic"});
    if (state.range(3) == 1)
        args.insert(args.end(), {"--fields", "sunrise,sunset"});
    if (state.range(4) == 1)
        args.insert(args.end(), {"--format", "csv"});
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::FILE* in = fmemopen(const_cast<char*>(input.data()), input.size(), "r");
        std::string err;
        bytes = 0;
        const auto count = [&](const std::string& text) {
            bytes += text.size();
            return true;
        };
        RunBatch(args, in, {.Rows = count, .Document = count}, err);
        std::fclose(in);
    }
    state.counters["bytes"] = double(bytes);
    state.counters["bytes_per_row"] = double(bytes) / 10000;
    state.counters["place_days_per_s"] =
        benchmark::Counter(double(state.iterations()) * 10000, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_BatchPlaceDays)
    ->ArgNames({"grid", "jobs", "precise", "fields", "csv"})
    ->Args({1, 1, 0, 0, 0})
    ->Args({1, 1, 0, 0, 1})
    ->Args({1, 0, 0, 0, 0})
    ->Args({0, 1, 0, 0, 0})
    ->Args({0, 0, 0, 0, 0})
    ->Args({1, 1, 1, 0, 0})
    ->Args({1, 0, 1, 0, 0})
    ->Args({0, 1, 1, 0, 0})
    ->Args({0, 0, 1, 0, 0})
    ->Args({1, 1, 0, 1, 0})
    ->Args({1, 1, 0, 1, 1})
    ->Args({0, 1, 0, 1, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
