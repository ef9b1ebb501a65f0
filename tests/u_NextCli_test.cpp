// lumitra next: the moments it finds are the almanac's, in order, across a change of the
// clocks, a polar summer and the seasons of years; going back, shifted, and the errors.
#include "RunProgram.h"
#include "cli/u_AlmanacCli.h"
#include "cli/u_NextCli.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

std::vector<json> JsonLines(const std::string& text) {
    std::vector<json> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(json::parse(line));
    return lines;
}

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// An event of the almanac's rows: its key and its UTC time.
struct TRowEvent {
    std::string Key;
    std::string Utc;
    bool operator<(const TRowEvent& o) const { return Utc != o.Utc ? Utc < o.Utc : Key < o.Key; }
    bool operator==(const TRowEvent& o) const = default;
};

// The events of the keys in the almanac's JSON rows, in time order.
std::vector<TRowEvent> RowEvents(const std::vector<json>& rows,
                                 const std::vector<std::string>& keys) {
    std::vector<TRowEvent> events;
    for (const json& row : rows)
        for (const std::string& key : keys) {
            const auto take = [&](const json& e) {
                if (!e.is_null())
                    events.push_back({key, e.at("utc").get<std::string>()});
            };
            if (row.at("sun").contains(key))
                take(row.at("sun").at(key));
            if (key == "moonrise")
                take(row.at("moon").at("rise"));
            if (key == "moonset")
                take(row.at("moon").at("set"));
            for (const json& p : row.at("moon").at("phases"))
                if (p.at("phase") == key)
                    take(p);
            for (const json& s : row.at("sun").at("seasons"))
                if (s.at("season") == key)
                    take(s);
        }
    std::sort(events.begin(), events.end());
    return events;
}

} // namespace

// From a moment, the next moments of several events are the almanac's events after it, in
// time order: across London's change of the clocks, in a polar summer with no sunset for
// months, and for the seasons over the years (both models).
TEST(Next, TheAlmanacsEventsAfterTheMoment) {
    const struct {
        const char* What;
        std::vector<std::string> Place;
        const char* From; // a local date and time
        const char* Date; // the almanac's first day: the moment's date, or a day before it
        int Days;
        std::vector<std::string> Keys;
        int Count;
        const char* Model;
    } cases[] = {
        {"London across the change",
         {"--lat", "51.48", "--lon", "-0.01", "--tz", "Europe/London"},
         "2025-03-28T12:00",
         "2025-03-28",
         6,
         {"sunrise", "sunset", "moonrise", "moonset", "civil_dusk", "new_moon"},
         20,
         "precise"},
        {"the same, classic",
         {"--lat", "51.48", "--lon", "-0.01", "--tz", "Europe/London"},
         "2025-03-28T12:00",
         "2025-03-28",
         6,
         {"sunrise", "sunset", "moonset"},
         12,
         "classic"},
        {"Svalbard's summer",
         {"--lat", "78.22", "--lon", "15.65", "--tz", "Arctic/Longyearbyen"},
         "2025-05-10T12:00",
         "2025-05-10",
         120,
         {"sunset", "altitude:10:setting"},
         3,
         "precise"},
        {"the seasons",
         {"--lat", "-33.9", "--lon", "18.4", "--tz", "Africa/Johannesburg"},
         "2024-01-01T00:00",
         "2024-01-01",
         800,
         {"march_equinox", "june_solstice", "september_equinox", "december_solstice"},
         8,
         "precise"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> almanac =
            Joined(c.Place, {"--date", c.Date, "--days", std::to_string(c.Days), "--format", "json",
                             "--model", c.Model, "--fields", "all", "-q"});
        for (const std::string& k : c.Keys)
            if (k.starts_with("altitude:"))
                almanac.insert(almanac.end(), {"--altitude", "10"});
        const TRun rows = RunCommand(RunAlmanac, almanac);
        ASSERT_EQ(rows.Status, 0) << rows.Err;
        std::vector<json> parsed = JsonLines(rows.Out);
        // The altitude's events are the rows' altitudes[0].evening.
        for (json& row : parsed)
            if (row.contains("altitudes") && !row["altitudes"].empty())
                row["sun"]["altitude:10:setting"] = row["altitudes"][0]["evening"];
        std::vector<TRowEvent> expected = RowEvents(parsed, c.Keys);
        std::vector<std::string> next = c.Keys;
        next.insert(next.end(), c.Place.begin(), c.Place.end());
        next.insert(next.end(), {"--after", c.From, "--count", std::to_string(c.Count), "--format",
                                 "json", "--model", c.Model, "-q"});
        const TRun run = RunCommand(RunNext, next);
        ASSERT_EQ(run.Status, 0) << c.What << ": " << run.Err;
        const std::vector<json> found = JsonLines(run.Out);
        ASSERT_EQ(found.size(), std::size_t(c.Count)) << c.What;
        // The rows' events from the first one found on, as many.
        const TRowEvent first{found[0].at("event"), found[0].at("utc")};
        const auto at = std::find(expected.begin(), expected.end(), first);
        ASSERT_NE(at, expected.end()) << c.What << ": " << found[0];
        ASSERT_GE(expected.end() - at, c.Count) << c.What;
        for (int i = 0; i < c.Count; ++i) {
            EXPECT_EQ(found[std::size_t(i)].at("event"), (at + i)->Key) << c.What << " " << i;
            EXPECT_EQ(found[std::size_t(i)].at("utc"), (at + i)->Utc) << c.What << " " << i;
        }
        // Nothing of the rows between the moment and the first found is left out: the row
        // event before the first found lies before the moment (its local date and time).
        if (at != expected.begin()) {
            std::vector<std::string> back = {(at - 1)->Key};
            back.insert(back.end(), c.Place.begin(), c.Place.end());
            back.insert(back.end(),
                        {"--after", c.From, "--format", "json", "--model", c.Model, "-q"});
            const TRun again = RunCommand(RunNext, back);
            ASSERT_EQ(again.Status, 0) << again.Err;
            EXPECT_GT(JsonLines(again.Out).at(0).at("utc").get<std::string>(), (at - 1)->Utc)
                << c.What;
        }
    }
}

// Going back, the nearest first; a shift moves every moment before it is compared with the
// moment looked from; text and CSV hold the same moments.
TEST(Next, BackShiftedAndInEveryFormat) {
    const std::vector<std::string> london = {"--lat", "51.48",         "--lon", "-0.01",
                                             "--tz",  "Europe/London", "-q"};
    const TRun ahead = RunCommand(
        RunNext, Joined({"sunset"}, Joined(london, {"--after", "2025-06-20T12:00", "--count", "3",
                                                    "--format", "json"})));
    const std::vector<json> three = JsonLines(ahead.Out);
    ASSERT_EQ(three.size(), 3u);
    const TRun back = RunCommand(
        RunNext, Joined({"sunset"}, Joined(london, {"--before", "2025-06-23T12:00", "--count", "3",
                                                    "--format", "json"})));
    const std::vector<json> behind = JsonLines(back.Out);
    ASSERT_EQ(behind.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(behind[i].at("utc"), three[2 - i].at("utc"));
    // Half an hour before the sunset of the 20th (21:20 local) is past at 21:00; half an hour
    // before the 21st's is the next.
    const TRun shifted = RunCommand(
        RunNext, Joined({"sunset"}, Joined(london, {"--after", "2025-06-20T21:00", "--shift",
                                                    "-30m", "--format", "csv"})));
    ASSERT_EQ(shifted.Status, 0) << shifted.Err;
    EXPECT_EQ(shifted.Out.substr(0, 29), "event,utc,local,azimuth_deg\r\n");
    EXPECT_NE(shifted.Out.find("\nsunset,2025-06-21T19:50:58Z,2025-06-21T20:50:58+01:00,"),
              std::string::npos)
        << shifted.Out;
    const TRun text =
        RunCommand(RunNext, Joined({"full_moon"}, Joined(london, {"--after", "2025-06-20T12:00"})));
    EXPECT_EQ(text.Out, "full_moon 2025-07-10T21:36:51+01:00\n");
}

// An unknown event or a bad value is a bad command line; an event that does not come within
// the search's days is status 1, naming them, with what was found.
TEST(Next, ErrorsAndTheSearchsBound) {
    const std::vector<std::string> oslo = {"--lat", "60",          "--lon", "10",
                                           "--tz",  "Europe/Oslo", "-q"};
    const struct {
        std::vector<std::string> Args;
        int Status;
        const char* Err;
    } cases[] = {
        {{"sunsett"}, 2, "unknown event 'sunsett'; did you mean 'sunset'?\n"},
        {{"altitude:95:rising"},
         2,
         "unknown event 'altitude:95:rising'; see lumitra next --help\n"},
        {{}, 2, "no event named; see lumitra next --help\n"},
        {{"sunset", "--after", "now", "--before", "now"},
         2,
         "options '--after' and '--before' cannot be given together\n"},
        {{"sunset", "--shift", "30"}, 2, nullptr},
        {{"sunset", "--count", "0"}, 2, nullptr},
        {{"altitude:80:rising"},
         1,
         "lumitra next: none of 1 found within 366 days after the moment looked from\n"},
        {{"sunrise", "--after", "9999-12-29T00:00", "--count", "3"},
         1,
         "lumitra next: only 2 of 3 found up to the calendar's last day at this place\n"},
        {{"sunset", "--before", "0001-01-02T23:00", "--count", "3"},
         1,
         "lumitra next: only 2 of 3 found back to the calendar's first day at this place\n"},
    };
    for (const auto& c : cases) {
        const TRun run = RunCommand(RunNext, Joined(c.Args, oslo));
        EXPECT_EQ(run.Status, c.Status) << run.Err;
        if (c.Err)
            EXPECT_EQ(run.Err, c.Err);
        else
            EXPECT_NE(run.Err, "");
    }
}

// An event's moment as written, given back as the moment to look from, finds the events
// after it (before it, going back), never that one again: one step at a time from the moment
// last written, the moments are those of one search for as many (both models, both ways,
// shifted or not).
TEST(Next, FromTheMomentWrittenTheNextOnes) {
    const std::vector<std::string> london = {"--lat",         "51.48",    "--lon", "-0.01", "--tz",
                                             "Europe/London", "--format", "json",  "-q"};
    const struct {
        const char* Way;
        const char* Model;
        const char* Shift;
    } cases[] = {
        {"--after", "precise", "0s"},
        {"--after", "classic", "-30m"},
        {"--before", "precise", "+1h15m"},
        {"--before", "classic", "0s"},
    };
    const std::vector<std::string> keys = {"sunrise",    "sunset",     "moonrise",     "moonset",
                                           "solar_noon", "civil_dusk", "nautical_dawn"};
    constexpr int Steps = 24;
    for (const auto& c : cases) {
        const std::vector<std::string> options =
            Joined(london, {"--model", c.Model, "--shift", c.Shift});
        const TRun all =
            RunCommand(RunNext, Joined(keys, Joined(options, {c.Way, "2025-03-28T12:00", "--count",
                                                              std::to_string(Steps)})));
        ASSERT_EQ(all.Status, 0) << all.Err;
        const std::vector<json> expected = JsonLines(all.Out);
        ASSERT_EQ(expected.size(), std::size_t(Steps));
        std::string from = "2025-03-28T12:00";
        for (int i = 0; i < Steps; ++i) {
            const TRun one = RunCommand(RunNext, Joined(keys, Joined(options, {c.Way, from})));
            ASSERT_EQ(one.Status, 0) << one.Err;
            const std::vector<json> found = JsonLines(one.Out);
            ASSERT_EQ(found.size(), 1u);
            EXPECT_EQ(found[0].at("event"), expected[std::size_t(i)].at("event"))
                << c.Way << " " << c.Model << " step " << i << " from " << from;
            EXPECT_EQ(found[0].at("utc"), expected[std::size_t(i)].at("utc"))
                << c.Way << " " << c.Model << " step " << i << " from " << from;
            from = found[0].at("utc").get<std::string>();
        }
    }
}
