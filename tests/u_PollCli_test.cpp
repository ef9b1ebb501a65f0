// lumitra poll: the light of the sky as a word and an exit status, against the Sun's altitude
// that each model gives at the moment; the moments --at reads; and the program's status in a
// shell's test.
#include "RunProgram.h"
#include "almanac/u_Model.h"
#include "astronomy/Lumitra.h"
#include "astronomy/Precise.h"
#include "cli/u_PollCli.h"
#include "platform/DateTime.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

int PollHere(const std::vector<std::string>& args, std::string& out, std::string& err) {
    return RunPollWithWindow(args, out, err, "");
}

TRun Poll(std::vector<std::string> args) {
    return RunCommand(PollHere, args);
}

// The light the Sun's centre at that altitude (degrees) makes, by the bounds: the model's
// sunrise altitude, -6, -12, -18; each bound on the darker side.
struct TExpected {
    const char* Word;
    int Status;
};

TExpected ExpectedAt(double altitude, double sunrise) {
    if (altitude > sunrise)
        return {"day", 0};
    if (altitude > -6)
        return {"civil_twilight", 10};
    if (altitude > -12)
        return {"nautical_twilight", 11};
    if (altitude > -18)
        return {"astronomical_twilight", 12};
    return {"night", 13};
}

std::string UtcText(TDateTime t) {
    const TDateTimeFields f = DecodeDateTime(t);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", f.Year, f.Month, f.Day,
                  f.Hour, f.Minute, f.Second, f.Millisecond);
    return text;
}

} // namespace

// Every ten minutes of a day, at places from the tropics to the poles, both models: the word
// and the status are those of the Sun's altitude then, every light reached somewhere.
TEST(Poll, TheLightOfTheSunsAltitudeAtTheMoment) {
    const struct {
        double Lat, Lon;
        int Year, Month, Day;
    } places[] = {{51.48, -0.01, 2024, 6, 21}, {51.48, -0.01, 2024, 12, 21},
                  {-33.9, 18.4, 2025, 3, 20},  {69.65, 18.96, 2024, 12, 21},
                  {78.2, 15.6, 2024, 6, 21},   {0.5, -78.5, 2026, 9, 23}};
    std::vector<int> seen(14, 0);
    for (const auto& p : places)
        for (const TModel model : {TModel::Precise, TModel::Classic})
            for (int step = 0; step < 144; ++step) {
                const TDateTime utc = EncodeDate(p.Year, p.Month, p.Day) + step / 144.0 + 0.003;
                const double altitude =
                    model == TModel::Precise
                        ? PreciseSunPosition(utc, p.Lat, p.Lon, 0).Altitude
                        : ComputeSunPosition(utc, p.Lat, p.Lon).Altitude / DegToRad;
                const TExpected e =
                    ExpectedAt(altitude, model == TModel::Precise ? -50.0 / 60 : -0.833);
                const TRun run = Poll({"--lat", std::to_string(p.Lat), "--lon",
                                       std::to_string(p.Lon), "--at", UtcText(utc), "--model",
                                       model == TModel::Precise ? "precise" : "classic"});
                ASSERT_EQ(run.Status, e.Status) << p.Lat << " " << UtcText(utc) << " " << altitude;
                EXPECT_EQ(run.Out, std::string(e.Word) + "\n");
                EXPECT_EQ(run.Err, "");
                ++seen[std::size_t(run.Status)];
            }
    for (const int status : {0, 10, 11, 12, 13})
        EXPECT_GT(seen[std::size_t(status)], 10) << status;
}

// --at reads the zone's clock, or a UTC moment given with Z or an offset; a reading the
// clocks skip, or what is no moment, is a bad command line.
TEST(Poll, TheMomentsOfAt) {
    const std::vector<std::string> london = {"--lat", "51.48", "--lon",
                                             "-0.01", "--tz",  "Europe/London"};
    const struct {
        const char* At;
        int Status;
    } cases[] = {
        {"2024-06-21T12:00", 0},        {"2024-06-21 21:40", 10},
        {"2024-06-21T22:30:00", 11},    {"2024-06-22T00:30:00.000", 12},
        {"2024-12-21T23:00", 13},       {"2024-06-21T20:59Z", 10},
        {"2024-06-21T22:59+02:00", 10}, {"2024-06-21T15:59-05", 10},
        {"2024-03-31T01:30", 2},        {"2024-06-21", 2},
        {"2024-06-21T25:00", 2},        {"2024-06-21T12:00+25:00", 2},
        {"2024-06-21T12:00 Z", 0},      {"noon", 2},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = london;
        args.insert(args.end(), {"--at", c.At});
        const TRun run = Poll(args);
        EXPECT_EQ(run.Status, c.Status) << c.At << ": " << run.Err;
        if (c.Status == 2) {
            EXPECT_NE(run.Err, "") << c.At;
        }
    }
    const TRun skipped =
        Poll({"--lat", "51.48", "--lon", "0", "--tz", "Europe/London", "--at", "2024-03-31T01:30"});
    EXPECT_EQ(skipped.Err, "the local time 2024-03-31 01:30:00 does not exist in Europe/London: "
                           "the clocks go from 01:00 to 02:00 that day\n");
    const TRun both = Poll({"--lat", "1", "--lon", "2", "--tz", "UTC", "--offset", "+01:00"});
    EXPECT_EQ(both.Status, 2);
    EXPECT_EQ(Poll({"--lat", "1"}).Status, 2); // no longitude, and no window to ask
}

// The program's status is what a shell tests: `if lumitra poll ...; then` is "if it is day".
TEST(Poll, TheProgramsStatusInAShell) {
    const std::string poll = std::string(LUMITRA_CLI_PATH) + " poll --lat 51.48 --lon -0.01 --at ";
    const TRun run = RunProgram(
        "/bin/sh", {"-c", "if " + poll + "2024-06-21T12:00Z >/dev/null; then echo day; fi; " +
                              poll + "2024-12-21T23:00Z; echo $?"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, "day\nnight\n13\n");
}
