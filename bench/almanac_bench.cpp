// The almanac over a century of days (Google Benchmark): the rows alone, and the rows with
// each writer, in a zone with daylight saving. Run by hand:
//   build/bench/almanac_bench
#include "cli/u_AlmanacCli.h"
#include "cli/u_AlmanacOut.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int CenturyDays = 36525;

const TAlmanacTable& London() {
    static const TAlmanacTable table{
        .Lat = 51.48, .Lon = -0.01, .Zone = *NamedZone("Europe/London"), .Altitude = {}};
    return table;
}

// A century of rows from 1950-01-01, each written by the writer when one is given; returns the
// bytes written.
std::size_t Century(const TAlmanacFormat* format) {
    const TAlmanacTable& table = London();
    const TDateTime first = EncodeDate(1950, 1, 1);
    std::size_t bytes = 0;
    for (int i = 0; i < CenturyDays; ++i) {
        const TAlmanacDaySpan span = LocalDaySpan(table.Zone, first + i);
        const TAlmanacRow row{.Date = first + i,
                              .Span = span,
                              .Day = ComputeAlmanacDay(table.Lat, table.Lon, span, {})};
        if (format)
            bytes += AlmanacRow(table, row, *format).size();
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

} // namespace

BENCHMARK_MAIN();
