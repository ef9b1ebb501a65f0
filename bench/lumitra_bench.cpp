// How fast the engine, the reports, the phase picture and one whole calculation pass are,
// beside the floor: the bare sine, cosine, arctangent and square-root calls a pass needs.
#include "astronomy/Lumitra.h"
#include "reports/u_Moon.h"
#include "reports/u_Pass.h"
#include "reports/u_Sun.h"
#include "platform/IniFile.h"
#include "tools/u_PassInputs.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

// Every call of these functions from the library goes through a counting wrapper.
// A sincos call, which the compiler makes of a sine and a cosine of one angle, counts once.
enum TCounted {
    Sin,
    Cos,
    SinCos,
    Tan,
    Asin,
    Acos,
    Atan2,
    Sqrt,
    SinL,
    CosL,
    SinCosL,
    SqrtL,
    // Stays last, so that its value is the number of kinds: it sizes callCounts and bounds the
    // loop that names the counters. A new kind goes before it and needs its own wrapper, its loop
    // call in BM_PassFloor and its name at the same position there.
    CountedKinds
};
// Indexed by TCounted. The wrappers add to these from the start of the process, whichever
// benchmark is running, so a count for one pass has to start from a reset.
static std::array<std::int64_t, CountedKinds> callCounts{};

extern "C" {
// The names follow the linker's --wrap convention: with that option for sin, a call to sin lands
// in __wrap_sin, and __real_sin is the library's own. C linkage keeps the names unmangled, without
// which the linker could not match them. A call that the compiler replaces by an instruction or a
// constant never gets here and is not counted.
double __real_sin(double);
double __real_cos(double);
void __real_sincos(double, double*, double*);
void __real_sincosl(long double, long double*, long double*);
double __real_tan(double);
double __real_asin(double);
double __real_acos(double);
double __real_atan2(double, double);
double __real_sqrt(double);
long double __real_sinl(long double);
long double __real_cosl(long double);
long double __real_sqrtl(long double);
double __wrap_sin(double x) {
    return ++callCounts[Sin], __real_sin(x);
}
double __wrap_cos(double x) {
    return ++callCounts[Cos], __real_cos(x);
}
// Adds to SinCos alone and leaves Sin and Cos as they are, so the floor replays it as one joint
// call and not as two.
void __wrap_sincos(double x, double* s, double* c) {
    ++callCounts[SinCos];
    __real_sincos(x, s, c);
}
void __wrap_sincosl(long double x, long double* s, long double* c) {
    ++callCounts[SinCosL];
    __real_sincosl(x, s, c);
}
double __wrap_tan(double x) {
    return ++callCounts[Tan], __real_tan(x);
}
double __wrap_asin(double x) {
    return ++callCounts[Asin], __real_asin(x);
}
double __wrap_acos(double x) {
    return ++callCounts[Acos], __real_acos(x);
}
double __wrap_atan2(double y, double x) {
    return ++callCounts[Atan2], __real_atan2(y, x);
}
double __wrap_sqrt(double x) {
    return ++callCounts[Sqrt], __real_sqrt(x);
}
long double __wrap_sinl(long double x) {
    return ++callCounts[SinL], __real_sinl(x);
}
long double __wrap_cosl(long double x) {
    return ++callCounts[CosL], __real_cosl(x);
}
long double __wrap_sqrtl(long double x) {
    return ++callCounts[SqrtL], __real_sqrtl(x);
}
}

namespace {

const TDateTime Moment = 45464.520833333336; // 2024-06-21 12:30 UTC
const double Lat = 52.52, Lng = 13.405;

// Varies the moment a little from one iteration to the next, so nothing is folded away.
TDateTime MomentAt(std::int64_t i) {
    // Runs through 1000 moments 8.64 seconds apart and then repeats: i = 0 gives 12:30 UTC, i =
    // 999 adds 0.0999 day and gives about 14:54. All of them stay on one date, so long and short
    // runs measure the same kind of work.
    return Moment + double(i % 1000) * 1e-4;
}

void BM_ComputeSunPosition(benchmark::State& state) {
    std::int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeSunPosition(MomentAt(i++), Lat, Lng));
}
BENCHMARK(BM_ComputeSunPosition);

void BM_ComputeSunTimes(benchmark::State& state) {
    std::int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeSunTimes(MomentAt(i++), Lat, Lng));
}
BENCHMARK(BM_ComputeSunTimes);

void BM_ComputeMoonPosition(benchmark::State& state) {
    std::int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeMoonPosition(MomentAt(i++), Lat, Lng));
}
BENCHMARK(BM_ComputeMoonPosition);

void BM_ComputeMoonIllumination(benchmark::State& state) {
    std::int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeMoonIllumination(MomentAt(i++)));
}
BENCHMARK(BM_ComputeMoonIllumination);

void BM_ComputeMoonTimes(benchmark::State& state) {
    std::int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(ComputeMoonTimes(MomentAt(i++), Lat, Lng));
}
BENCHMARK(BM_ComputeMoonTimes);

void BM_SunReport(benchmark::State& state) {
    std::int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(SunReport(MomentAt(i++), 2, Lat, Lng));
}
BENCHMARK(BM_SunReport);

void BM_MoonReport(benchmark::State& state) {
    std::int64_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(MoonReport(MomentAt(i++), 2, Lat, Lng));
}
BENCHMARK(BM_MoonReport);

void BM_DrawMoonPhase(benchmark::State& state) {
    std::int64_t i = 0;
    // Made once, outside the timed loop, so that its allocation is not measured; each iteration
    // draws over the same picture.
    TMemoryImage picture(100, 100);
    for (auto _ : state) {
        DrawMoonPhase(picture, MomentAt(i++), Lat, Lng);
        // Passes on the address of the pixels, which makes the drawing count as used.
        benchmark::DoNotOptimize(picture.Picture.Pixels().data());
    }
}
BENCHMARK(BM_DrawMoonPhase);

// One pass as the window makes it, from the five input texts to the three results.
void WholePass(std::int64_t i, TMemoryImage& picture) {
    // The date and the time of day go in apart: 0.5 is noon, and the varying part moves it up to
    // about 14:24. Reading the texts is part of the measured pass.
    const TPassInputs in =
        ReadPassInputs("52.52", "13.405", 45464, 0.5 + double(i % 1000) * 1e-4, "+02:00");
    RunCalculationPass(in, {
                               .BeginMoon = nullptr,
                               .Moon =
                                   [&](const TMoonRecord& moon) {
                                       // The report is a temporary that lives to the end of the
                                       // statement, so the pointer into its text is still valid
                                       // here.
                                       benchmark::DoNotOptimize(MoonReport(moon, in.Offset).data());
                                   },
                               .Picture = &picture,
                               .BeginSun = nullptr,
                               .Sun =
                                   [&](const TSunRecord& sun) {
                                       benchmark::DoNotOptimize(SunReport(sun, in.Offset).data());
                                   },
                           });
}

void BM_WholePass(benchmark::State& state) {
    std::int64_t i = 0;
    TMemoryImage picture(100, 100);
    for (auto _ : state)
        WholePass(i++, picture);
}
BENCHMARK(BM_WholePass);

// The floor of a pass: just the calls of the counted functions that one pass makes, as bare
// calls on varying arguments.
void BM_PassFloor(benchmark::State& state) {
    TMemoryImage picture(100, 100);
    // Clears what other benchmarks and the start-up have counted, then runs exactly one pass and
    // copies its counts. The pass is made here, before the timed loop, so this benchmark also
    // works when a filter runs it alone.
    callCounts = {};
    WholePass(0, picture);
    const auto counts = callCounts;
    std::int64_t total = 0;
    for (std::int64_t n : counts)
        total += n;
    // Carries on through all the loops and iterations, so that hardly any call repeats the
    // argument before it.
    double x = 0.1;
    for (auto _ : state) {
        double sum = 0;
        // Makes as many calls of one kind as the pass did, none where the count is zero. The sum
        // keeps every result in use.
        auto loop = [&](int kind, auto call) {
            for (std::int64_t k = 0; k < counts[kind]; ++k) {
                sum += call(x);
                x += 1e-3;
            }
        };
        // The __real_ functions are called directly here, so the floor does not pay for the
        // counting.
        loop(Sin, [](double v) { return __real_sin(v); });
        loop(Cos, [](double v) { return __real_cos(v); });
        loop(SinCos, [](double v) {
            double sv, cv;
            __real_sincos(v, &sv, &cv);
            return sv + cv;
        });
        loop(SinCosL, [](double v) {
            long double sv, cv;
            __real_sincosl(v, &sv, &cv);
            return double(sv + cv);
        });
        loop(Tan, [](double v) { return __real_tan(v); });
        // The remainder keeps the argument from 0 up to 1, inside the domain of the arcsine and
        // the arccosine: 2.3 becomes 0.3.
        loop(Asin, [](double v) { return __real_asin(std::fmod(v, 1.0)); });
        loop(Acos, [](double v) { return __real_acos(std::fmod(v, 1.0)); });
        // The second argument turns negative once v passes 1.5, so the calls cover both
        // half-planes: (0.1, 1.4) at first, (2, -0.5) later.
        loop(Atan2, [](double v) { return __real_atan2(v, 1.5 - v); });
        loop(Sqrt, [](double v) { return __real_sqrt(v); });
        loop(SinL, [](double v) { return double(__real_sinl(v)); });
        loop(CosL, [](double v) { return double(__real_cosl(v)); });
        loop(SqrtL, [](double v) { return double(__real_sqrtl(v)); });
        benchmark::DoNotOptimize(sum);
        // Tested once per iteration, so x may run past 100 within one; from 0.1 it takes about
        // 99,900 calls to get there.
        if (x > 100)
            x = 0.1;
    }
    state.counters["calls"] = double(total);
    // In the order of TCounted, since the loop below pairs names[k] with counts[k].
    const char* names[] = {"sin",   "cos",  "sincos", "tan",  "asin",    "acos",
                           "atan2", "sqrt", "sinl",   "cosl", "sincosl", "sqrtl"};
    for (int k = 0; k < CountedKinds; ++k)
        state.counters[names[k]] = double(counts[k]);
}
BENCHMARK(BM_PassFloor);

// The window's start and close with a settings file of 100 MB: the two keys read in one read,
// and written in one update.
void BM_SettingsOf100MB(benchmark::State& state) {
    const std::string path = "/tmp/lumitra-bench-" + std::to_string(getpid()) + ".ini";
    {
        // The block closes the stream, so the whole file is written out before the first TIniFile
        // opens it.
        std::ofstream out(path, std::ios::binary);
        // Lon is left out at first, so the first read has one key that is there and one that is
        // not.
        out << "[Main]\nLat=1\n[Junk]\n";
        // 2 + 13 + 1 = 16 bytes a line, so 104,857,600 bytes take 6,553,600 lines.
        const std::string line = "k=" + std::string(13, 'v') + "\n";
        for (std::size_t n = 0; n < (100u << 20); n += line.size())
            out << line;
    }
    for (auto _ : state) {
        TIniFile ini(path);
        benchmark::DoNotOptimize(ini.ReadStrings("Main", {{"Lat", ""}, {"Lon", ""}}));
        ini.WriteStrings("Main", {{"Lat", "2"}, {"Lon", "3"}});
    }
    std::remove(path.c_str());
    // The lock file's name is the settings file's with a dot before and .lock after. The results
    // are ignored, so a file that is not there does no harm.
    std::remove(("/tmp/.lumitra-bench-" + std::to_string(getpid()) + ".ini.lock").c_str());
}
// A fixed count of five, in place of the library's own choice of how often to repeat.
BENCHMARK(BM_SettingsOf100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
