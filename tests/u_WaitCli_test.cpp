// lumitra wait: it sleeps until the moment lumitra next finds, looks at the clock again on
// every waking, prints that moment with --dry-run, wakes on time as the program, and ends at
// once on SIGTERM.
#include "RunProgram.h"
#include "cli/u_NextCli.h"
#include "cli/u_WaitCli.h"

#include <chrono>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> London = {"--lat", "51.48",         "--lon", "-0.01",
                                         "--tz",  "Europe/London", "-q"};

std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A clock that stands still until the command sleeps: each sleep moves it by the steps given
// (a waking before the moment, as a signal or a change of the clock makes), then to the
// moment asked for.
struct TFakeClock {
    TDateTime Time;
    std::vector<double> EarlyWakings; // days short of the moment, one per sleep, in turn
    std::vector<TDateTime> Asked;
    TWaitClock Clock() {
        return {.Now = [this] { return Time; },
                .SleepUntil =
                    [this](TDateTime utc) {
                        Asked.push_back(utc);
                        const std::size_t n = Asked.size() - 1;
                        Time = n < EarlyWakings.size() ? utc - EarlyWakings[n] : utc;
                    }};
    }
};

TRun Wait(const std::vector<std::string>& args, TFakeClock& clock) {
    TRun run;
    TCommandWriters write{.Rows = [&](const std::string& t) { return run.Out += t, true; },
                          .Document = [&](const std::string& t) { return run.Out += t, true; },
                          .Progress = [&](const std::string& t) { run.Err += t; }};
    std::string err;
    run.Status = RunWaitWithWindow(args, write, err, "", clock.Clock());
    run.Err += err;
    return run;
}

} // namespace

// The moment slept to is the one lumitra next finds with the same shift from the same moment,
// and --dry-run prints it as next does; woken early, the command sleeps again to it.
TEST(Wait, SleepsUntilTheMomentOfNextAndLooksAgainOnWaking) {
    const struct {
        const char* Event;
        const char* Shift;
        const char* From; // UTC
        std::vector<double> Early;
    } cases[] = {
        {"sunset", "-30m", "2025-06-21T19:00:00Z", {}},
        {"sunset", "-30m", "2025-06-21T20:00:00Z", {0.1, 0.5 / 86400}}, // past today: tomorrow's
        {"civil_dusk", "+1h15m", "2025-03-30T12:00:00Z", {0.01}},
        {"full_moon", "90s", "2025-06-21T12:00:00Z", {}},
        {"altitude:-3:setting", "0s", "2025-12-21T12:00:00Z", {}},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> nextArgs = With(
            {c.Event}, With(London, {"--after", c.From, "--shift", c.Shift, "--format", "json"}));
        const TRun next = RunCommand(RunNext, nextArgs);
        ASSERT_EQ(next.Status, 0) << next.Err;
        const std::string utc = nlohmann::json::parse(next.Out).at("utc");
        const TRun text = RunCommand(
            RunNext, With({c.Event}, With(London, {"--after", c.From, "--shift", c.Shift})));
        // The command's clock reads the moment looked from.
        int y, mo, d, h, mi, sec;
        ASSERT_EQ(std::sscanf(c.From, "%d-%d-%dT%d:%d:%dZ", &y, &mo, &d, &h, &mi, &sec), 6);
        TFakeClock fake{.Time = EncodeDateTime({y, mo, d, h, mi, sec, 0}),
                        .EarlyWakings = c.Early,
                        .Asked = {}};
        const TRun dry =
            Wait(With({c.Event}, With(London, {"--shift", c.Shift, "--dry-run"})), fake);
        ASSERT_EQ(dry.Status, 0) << dry.Err;
        EXPECT_EQ(dry.Out, text.Out) << c.Event;
        EXPECT_TRUE(fake.Asked.empty());
        const TRun run =
            Wait(With({c.Event}, With(London, {"--shift", c.Shift, "--verbose"})), fake);
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out, "");
        ASSERT_EQ(fake.Asked.size(), c.Early.size() + 1) << c.Event;
        for (const TDateTime asked : fake.Asked)
            EXPECT_EQ(asked, fake.Asked.back());
        // The moment slept to is next's, to the millisecond it prints.
        int ms = 0;
        ASSERT_EQ(
            std::sscanf(utc.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &y, &mo, &d, &h, &mi, &sec, &ms), 7);
        EXPECT_NEAR(fake.Asked.back(), EncodeDateTime({y, mo, d, h, mi, sec, ms}), 0.001 / 86400)
            << c.Event << " " << utc;
        EXPECT_NE(run.Err.find("lumitra wait: until " + text.Out.substr(0, text.Out.size() - 1)),
                  std::string::npos)
            << run.Err;
    }
}

TEST(Wait, BadCommandLines) {
    TFakeClock clock{.Time = 45000, .EarlyWakings = {}, .Asked = {}};
    for (const std::vector<std::string>& args : {std::vector<std::string>{"sunsett"},
                                                 {},
                                                 {"sunset", "--shift", "8d"},
                                                 {"sunset", "--shift", "-30"},
                                                 {"sunset", "sunrise"}}) {
        const TRun run = Wait(With(args, London), clock);
        EXPECT_EQ(run.Status, 2) << run.Err;
        EXPECT_NE(run.Err, "");
    }
    EXPECT_TRUE(clock.Asked.empty());
    const TRun never =
        Wait(With({"altitude:80:rising"}, {"--lat", "60", "--lon", "10", "-q"}), clock);
    EXPECT_EQ(never.Status, 1);
    EXPECT_EQ(never.Err, "lumitra wait: no altitude:80:rising within 366 days\n");
}

// As the program: a moment three seconds ahead (next's solar noon, shifted to it) wakes it
// within a second of that moment; SIGTERM ends a long wait at once with its own status.
TEST(Wait, TheProgramWakesOnTimeAndEndsOnASignal) {
    const std::string lumitra = LUMITRA_CLI_PATH;
    const TRun noon =
        RunProgram(lumitra, With({"next", "solar_noon"}, With(London, {"--format", "json"})));
    ASSERT_EQ(noon.Status, 0) << noon.Err;
    const std::string utc = nlohmann::json::parse(noon.Out).at("utc");
    int y, mo, d, h, mi, s, ms;
    ASSERT_EQ(std::sscanf(utc.c_str(), "%d-%d-%dT%d:%d:%d.%dZ", &y, &mo, &d, &h, &mi, &s, &ms), 7);
    const TDateTime moment = EncodeDateTime({y, mo, d, h, mi, s, ms});
    const long shift = std::lround((UtcNow() + 3.0 / 86400 - moment) * 86400);
    std::string shiftText(shift < 0 ? "-" : "+");
    shiftText.append(std::to_string(std::labs(shift))).append("s");
    const auto start = std::chrono::steady_clock::now();
    const TRun run =
        RunProgram(lumitra, With({"wait", "solar_noon", "--shift", shiftText}, London));
    const TDateTime woke = UtcNow();
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_NEAR(woke, moment + shift / 86400.0, 1.0 / 86400);
    EXPECT_GT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    const TRun signalled = RunProgram(
        "/bin/sh", {"-c", lumitra + " wait full_moon --lat 51.48 --lon 0 -q & pid=$!; sleep 0.5; "
                                    "kill -TERM $pid; wait $pid; echo $?"});
    EXPECT_EQ(signalled.Out, "143\n");
}
