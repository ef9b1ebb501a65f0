// The first and last days of the calendar in the almanac, the batch, the chart and the
// report: every day they say they can show is computed at every latitude, and a span or a
// moment past either end is refused before anything is written, with a message that names the
// end's day.
#include "RunProgram.h"
#include "charts/u_ChartCli.h"
#include "cli/u_AlmanacCli.h"
#include "cli/u_BatchCli.h"
#include "cli/u_Cli.h"
#include "platform/DateTime.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

TDateTime DateOf(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

// A zone as an option ("--tz" or "--offset") and its value, the batch's key being the same
// name without the dashes.
struct TZoneChoice {
    const char* Option;
    const char* Value;
};

// A place's ends, by hand: its local days against the moments the calendar holds (the noon
// before 0001-01-01 up to the noon of 9999-12-31, UTC), and the solar day around each local
// noon, half a day on each side of the mean solar noon (a little more in the precise model).
struct TEndCase {
    TZoneChoice Zone;
    const char* Lon;
    const char* Model;
    TDateTime First;
    TDateTime Last;
};

// clang-format off
const TEndCase EndCases[] = {
    // +14:00 at Kiritimati's longitude: the last local day ends at 10:00 UTC; the first one
    // begins at 10:00 UTC on 0000-12-31, before the calendar's first moment.
    {{"--offset", "+14:00"},            "-157.4", "classic", DateOf(1, 1, 2), DateOf(9999, 12, 31)},
    {{"--offset", "+14:00"},            "-157.4", "precise", DateOf(1, 1, 2), DateOf(9999, 12, 31)},
    // Kiritimati kept its local mean time, -10:29:20, until 1901.
    {{"--tz", "Pacific/Kiritimati"},    "-157.4", "classic", DateOf(1, 1, 1), DateOf(9999, 12, 31)},
    {{"--tz", "Pacific/Kiritimati"},    "-157.4", "precise", DateOf(1, 1, 1), DateOf(9999, 12, 31)},
    // -12:00: 9999-12-30 ends at 12:00 UTC on 9999-12-31, the calendar's end.
    {{"--tz", "Etc/GMT+12"},            "-176.5", "classic", DateOf(1, 1, 1), DateOf(9999, 12, 29)},
    {{"--tz", "Etc/GMT+12"},            "-176.5", "precise", DateOf(1, 1, 1), DateOf(9999, 12, 29)},
    {{"--offset", "-12:00"},            "180",    "classic", DateOf(1, 1, 1), DateOf(9999, 12, 29)},
    {{"--offset", "-12:00"},            "180",    "precise", DateOf(1, 1, 1), DateOf(9999, 12, 29)},
    // UTC at the date line: the solar day of 0001-01-01 begins near 12:00 UTC on 0000-12-31,
    // which the classic model's half day reaches and the precise model's margin passes.
    {{"--tz", "UTC"},                   "180",    "classic", DateOf(1, 1, 1), DateOf(9999, 12, 30)},
    {{"--tz", "UTC"},                   "180",    "precise", DateOf(1, 1, 2), DateOf(9999, 12, 30)},
    {{"--tz", "UTC"},                   "0",      "classic", DateOf(1, 1, 1), DateOf(9999, 12, 30)},
    {{"--tz", "UTC"},                   "0",      "precise", DateOf(1, 1, 1), DateOf(9999, 12, 30)},
    // Far from the zone's meridian the solar day, not the local day, reaches past the ends:
    // +12:00 at 0 begins its solar day of 0001-01-01 near 00:00 UTC on 0000-12-31; +14:00 at
    // 90 E ends that of 9999-12-31 at 18:00 UTC; -06:00 at 135 E that of 9999-12-30 near
    // 15:00 UTC on 9999-12-31.
    {{"--offset", "+12:00"},            "0",      "classic", DateOf(1, 1, 2), DateOf(9999, 12, 30)},
    {{"--offset", "+12:00"},            "0",      "precise", DateOf(1, 1, 2), DateOf(9999, 12, 30)},
    {{"--offset", "+14:00"},            "90",     "classic", DateOf(1, 1, 2), DateOf(9999, 12, 30)},
    {{"--offset", "+14:00"},            "90",     "precise", DateOf(1, 1, 2), DateOf(9999, 12, 30)},
    {{"--offset", "-06:00"},            "135",    "classic", DateOf(1, 1, 1), DateOf(9999, 12, 29)},
    {{"--offset", "-06:00"},            "135",    "precise", DateOf(1, 1, 1), DateOf(9999, 12, 29)},
    {{"--offset", "+18:00"},            "0",      "precise", DateOf(1, 1, 2), DateOf(9999, 12, 31)},
    {{"--offset", "-18:00"},            "0",      "classic", DateOf(1, 1, 1), DateOf(9999, 12, 29)},
};
// clang-format on

const char* const Latitudes[] = {"-90", "-89.9", "-75",  "-66.5", "-60",  "-45", "0",
                                 "45",  "60",    "66.5", "75",    "89.9", "90"};

std::string CaseName(const TEndCase& c) {
    return std::string(c.Zone.Option) + " " + c.Zone.Value + " at " + c.Lon + " (" + c.Model + ")";
}

// A span of one of the commands: its exit status and its one line of message.
struct TOutcome {
    int Status;
    std::string Message;
};

std::vector<std::string> PlaceArgs(const TEndCase& c, const char* lat, TDateTime first, int days) {
    return {"--lat",      lat,      "--lon",         c.Lon,    c.Zone.Option,
            c.Zone.Value, "--date", DateText(first), "--days", std::to_string(days),
            "--model",    c.Model};
}

TOutcome Almanac(const TEndCase& c, const char* lat, TDateTime first, int days) {
    const TRun run = RunCommand(RunAlmanac, PlaceArgs(c, lat, first, days));
    if (run.Status != 0) {
        EXPECT_EQ(run.Out, "") << CaseName(c);
    }
    return {run.Status, run.Err};
}

TOutcome Chart(const TEndCase& c, const char* lat, TDateTime first, int days) {
    char folder[] = "/tmp/lumitra-ends-XXXXXX";
    EXPECT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/chart.svg";
    std::vector<std::string> args = PlaceArgs(c, lat, first, days);
    args.insert(args.end(), {"--output", file});
    const TRun run = RunCommand(RunChart, args);
    const bool written = access(file.c_str(), F_OK) == 0;
    EXPECT_EQ(written, run.Status == 0) << CaseName(c) << ": " << run.Err;
    EXPECT_EQ(std::system(("rm -rf '" + std::string(folder) + "'").c_str()), 0);
    return {run.Status, run.Err};
}

TOutcome Batch(const TEndCase& c, const char* lat, TDateTime first, int days) {
    const std::string zoneKey = std::string(c.Zone.Option).substr(2);
    const json request = {{"lat", lat},
                          {"lon", c.Lon},
                          {"date", DateText(first)},
                          {"days", std::to_string(days)},
                          {zoneKey, c.Zone.Value}};
    const TRun run =
        RunCommand(RunBatch, {"--model", c.Model, "--jobs", "1"}, request.dump() + "\n");
    if (run.Status == 0)
        return {0, run.Err};
    // The one line of a request that fails is its error row.
    const json row = json::parse(run.Out);
    return {run.Status, row.value("error", std::string("(no error in the row)"))};
}

struct TCommand {
    const char* Name;
    TOutcome (*Run)(const TEndCase&, const char*, TDateTime, int);
    int RefusedStatus; // the status of a span past the calendar's ends
    const char* DateName;
    const char* DaysName;
};

const TCommand Commands[] = {
    {"almanac", Almanac, 2, "--date", "--days"},
    {"chart", Chart, 2, "--date", "--days"},
    {"batch", Batch, 1, "date", "days"},
};

void ExpectShown(const TCommand& command, const TEndCase& c, TDateTime first, int days) {
    const TOutcome o = command.Run(c, "51.5", first, days);
    EXPECT_EQ(o.Status, 0) << command.Name << " " << CaseName(c) << " from " << DateText(first)
                           << ": " << o.Message;
}

void ExpectRefused(const TCommand& command, const TEndCase& c, TDateTime first, int days,
                   const std::string& message) {
    const TOutcome o = command.Run(c, "51.5", first, days);
    const std::string where = std::string(command.Name) + " " + CaseName(c) + " from " +
                              DateText(first) + " for " + std::to_string(days) + " days";
    EXPECT_EQ(o.Status, command.RefusedStatus) << where;
    EXPECT_EQ(o.Message, message + (command.RefusedStatus == 2 ? "\n" : "")) << where;
    EXPECT_EQ(o.Message.find("Julian"), std::string::npos) << where;
    EXPECT_EQ(o.Message.find("DateTime"), std::string::npos) << where;
}

// "at longitude -157.4 in zone +14:00: "
std::string Where(const TEndCase& c) {
    return std::string(" at longitude ") + c.Lon + " in zone " + c.Zone.Value + ": ";
}

} // namespace

// Each command shows the last and the first day, and a span that reaches one day further is
// refused with the day it ran past, in the command's names for the date and the days.
TEST(CalendarEnds, LastAndFirstDaysAreShownAndOneMoreIsRefused) {
    for (const TCommand& command : Commands)
        for (const TEndCase& c : EndCases) {
            ExpectShown(command, c, c.Last, 1);
            ExpectShown(command, c, c.First, 1);
            ExpectShown(command, c, c.Last - 2, 3);
            const std::string ends = "the almanac ends at " + DateText(c.Last) + Where(c);
            ExpectRefused(command, c, c.Last - 2, 4,
                          ends + command.DaysName + " 4 from " + DateText(c.Last - 2) +
                              " runs past it");
            if (c.Last < DateOf(9999, 12, 31))
                ExpectRefused(command, c, c.Last + 1, 1,
                              ends + command.DateName + " " + DateText(c.Last + 1) + " is past it");
            if (c.First > DateOf(1, 1, 1))
                ExpectRefused(command, c, c.First - 1, 3,
                              "the almanac begins at " + DateText(c.First) + Where(c) +
                                  command.DateName + " " + DateText(c.First - 1) + " is before it");
        }
}

// The days shown at the ends are computed at every latitude: the polar days and nights, and
// the twilights that reach the edges of their solar days.
TEST(CalendarEnds, EndDaysAreComputedAtEveryLatitude) {
    for (const TEndCase& c : EndCases)
        for (const char* lat : Latitudes)
            for (const TDateTime first : {c.First, c.Last - 1}) {
                const TOutcome o = Almanac(c, lat, first, 2);
                EXPECT_EQ(o.Status, 0) << CaseName(c) << " at latitude " << lat << " from "
                                       << DateText(first) << ": " << o.Message;
            }
}

namespace {

// The report's ends, by hand: the first and last local days all of whose moments lie with the
// solar day nearest them (and, in the precise model, the UTC day of the Moon's search) within
// the calendar's moments.
struct TReportEndCase {
    const char* Offset;
    const char* Lon;
    const char* Model;
    TDateTime First;
    TDateTime Last;
};

// clang-format off
const TReportEndCase ReportEndCases[] = {
    // 0001-01-02 00:00 at +14:00 is 10:00 UTC on 0001-01-01, nearest the solar noon of
    // 22:30 UTC the day before, whose day begins before the calendar's first noon.
    {"+14:00", "-157.4", "classic", DateOf(1, 1, 3), DateOf(9999, 12, 31)},
    // The last local day reaches into the UTC day of 9999-12-31, past the calendar's end.
    {"+14:00", "-157.4", "precise", DateOf(1, 1, 3), DateOf(9999, 12, 30)},
    {"-12:00", "180",    "classic", DateOf(1, 1, 1), DateOf(9999, 12, 29)},
    {"-12:00", "180",    "precise", DateOf(1, 1, 2), DateOf(9999, 12, 29)},
    {"+00:00", "0",      "classic", DateOf(1, 1, 2), DateOf(9999, 12, 30)},
    {"+00:00", "0",      "precise", DateOf(1, 1, 2), DateOf(9999, 12, 30)},
    {"+14:00", "90",     "classic", DateOf(1, 1, 2), DateOf(9999, 12, 30)},
    {"+14:00", "90",     "precise", DateOf(1, 1, 2), DateOf(9999, 12, 30)},
};
// clang-format on

TRun Report(const TReportEndCase& c, const char* lat, TDateTime date, const char* time) {
    return RunCommand(RunCli, {"--lat", lat, "--lon", c.Lon, "--offset", c.Offset, "--date",
                               DateText(date), "--time", time, "--model", c.Model});
}

std::string ReportCaseName(const TReportEndCase& c) {
    return std::string(c.Offset) + " at " + c.Lon + " (" + c.Model + ")";
}

void ExpectReportRefused(const TReportEndCase& c, TDateTime date, const char* time,
                         const std::string& message) {
    const TRun run = Report(c, "51.5", date, time);
    const std::string where = ReportCaseName(c) + " at " + DateText(date) + " " + time;
    EXPECT_EQ(run.Status, 2) << where;
    EXPECT_EQ(run.Out, "") << where;
    EXPECT_EQ(run.Err, message + "\n") << where;
    EXPECT_EQ(run.Err.find("Julian"), std::string::npos) << where;
}

} // namespace

// The report shows every moment of its first and last whole days at every latitude, and
// refuses the day past them with the day it names.
TEST(CalendarEnds, ReportShowsItsWholeDaysAndRefusesTheDayPast) {
    for (const TReportEndCase& c : ReportEndCases) {
        for (const char* lat : Latitudes)
            for (const auto& [date, time] :
                 {std::pair{c.First, "00:00"}, std::pair{c.First, "23:59:59.999"},
                  std::pair{c.Last, "00:00"}, std::pair{c.Last, "23:59:59.999"}}) {
                const TRun run = Report(c, lat, date, time);
                EXPECT_EQ(run.Status, 0) << ReportCaseName(c) << " at latitude " << lat << ", "
                                         << DateText(date) << " " << time << ": " << run.Err;
            }
        const std::string where = std::string(" at longitude ") + c.Lon + " in zone " + c.Offset;
        if (c.Last < DateOf(9999, 12, 31))
            ExpectReportRefused(c, c.Last + 1, "23:59:59.999",
                                "the report's last whole day is " + DateText(c.Last) + where +
                                    ": " + DateText(c.Last + 1) + " 23:59:59 is past it");
        if (c.First > DateOf(1, 1, 1))
            ExpectReportRefused(c, c.First - 1, "00:00",
                                "the report's first whole day is " + DateText(c.First) + where +
                                    ": " + DateText(c.First - 1) + " 00:00:00 is before it");
    }
}
