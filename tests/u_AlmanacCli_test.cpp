// The almanac command, run in the process on argument lists (and as a program where the
// environment matters); its JSON read back with nlohmann::json.
#include "RegionalGuard.h"
#include "RunProgram.h"
#include "astronomy/Lumitra.h"
#include "cli/u_AlmanacCli.h"
#include "cli/u_Cli.h"
#include "output/u_AlmanacOut.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using nlohmann::json;

std::vector<json> Rows(const std::vector<std::string>& args) {
    std::vector<std::string> all = args;
    all.push_back("--format=json");
    const TRun run = RunCommand(RunAlmanac, all);
    EXPECT_EQ(run.Status, 0) << run.Err;
    std::vector<json> rows;
    std::istringstream lines(run.Out);
    for (std::string line; std::getline(lines, line);)
        rows.push_back(json::parse(line));
    return rows;
}

TDateTime At(int y, int mo, int d, int h = 0, int mi = 0) {
    return EncodeDateTime({y, mo, d, h, mi, 0, 0});
}

double Hours(const TAlmanacDaySpan& span) {
    return (span.End - span.Start) * 24;
}

// Local days of 23, 24 and 25 hours, and days whose clocks skip or repeat midnight.
TEST(AlmanacCli, LocalDays) {
    struct Case {
        const char* Zone;
        TDateTime Date;
        double Hours;
        TDateTime Start; // UTC
    } cases[] = {
        {"Europe/London", At(2024, 3, 31), 23, At(2024, 3, 31)},
        {"Europe/London", At(2024, 10, 27), 25, At(2024, 10, 26, 23)},
        {"Europe/London", At(2024, 6, 1), 24, At(2024, 5, 31, 23)},
        {"America/New_York", At(2024, 3, 10), 23, At(2024, 3, 10, 5)},
        {"America/New_York", At(2024, 11, 3), 25, At(2024, 11, 3, 4)},
        {"Australia/Lord_Howe", At(2024, 10, 6), 23.5, At(2024, 10, 5, 13, 30)},
        // Cuba skips from 00:00 to 01:00: the day starts at its 01:00.
        {"America/Havana", At(2024, 3, 10), 23, At(2024, 3, 10, 5)},
        {"America/Havana", At(2024, 11, 3), 25, At(2024, 11, 3, 4)},
        {"Asia/Kathmandu", At(2024, 6, 1), 24, At(2024, 5, 31, 18, 15)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Zone);
        const TAlmanacDaySpan span = LocalDaySpan(*NamedZone(c.Zone), c.Date);
        EXPECT_NEAR(Hours(span), c.Hours, 1e-6);
        EXPECT_NEAR(span.Start, c.Start, 1e-7);
        EXPECT_GT(span.Noon, span.Start);
        EXPECT_LT(span.Noon, span.End);
    }
}

// A row of a span of days equals the row of its date alone, whatever the rows before it
// carried over (the zone's offset span, the place, the Moon's places): the dates alone are
// taken last to first, so that none finds what a row before it kept. Across both changes of
// a year, a half-hour change, and changes past the zone database's listed ones.
TEST(AlmanacCli, RowsOfASpanAreTheRowsOfTheirDatesAlone) {
    struct Case {
        const char* Lat;
        const char* Lon;
        const char* Zone;
        const char* First;
        int Days;
    } cases[] = {
        {"51.48", "-0.01", "Europe/London", "2024-03-20", 230},
        {"-31.55", "159.08", "Australia/Lord_Howe", "2024-03-30", 12},
        {"-43.9", "-176.5", "Pacific/Chatham", "3100-03-28", 8},
        {"69.65", "18.96", "Europe/Oslo", "2024-05-10", 10},
    };
    for (const char* model : {"precise", "classic"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.Zone) + " " + c.First + " " + model);
            const std::vector<json> span =
                Rows({"--lat", c.Lat, "--lon", c.Lon, "--tz", c.Zone, "--date", c.First, "--days",
                      std::to_string(c.Days), "--model", model});
            ASSERT_EQ(span.size(), std::size_t(c.Days));
            for (std::size_t i = span.size(); i-- > 0;) {
                const std::vector<json> alone =
                    Rows({"--lat", c.Lat, "--lon", c.Lon, "--tz", c.Zone, "--date",
                          span[i].at("date").get<std::string>(), "--model", model});
                ASSERT_EQ(alone.size(), 1u);
                EXPECT_EQ(alone[0].dump(), span[i].dump()) << span[i].at("date");
            }
        }
}

// Across a change every time is printed in the offset in force at its own moment, and the row
// names both offsets.
TEST(AlmanacCli, EachTimeInTheOffsetThenInForce) {
    struct Case {
        std::vector<std::string> Args;
        std::vector<std::string> Offsets; // of the row
        TDateTime Change;                 // UTC moment of the change
        std::string Before, After;
    } cases[] = {
        {{"--lat", "51.48", "--lon", "-0.01", "--tz", "Europe/London", "--date", "2024-03-31"},
         {"+00:00", "+01:00"},
         At(2024, 3, 31, 1),
         "+00:00",
         "+01:00"},
        {{"--lat", "51.48", "--lon", "-0.01", "--tz", "Europe/London", "--date", "2024-10-27"},
         {"+01:00", "+00:00"},
         At(2024, 10, 27, 1),
         "+01:00",
         "+00:00"},
        {{"--lat", "40.71", "--lon", "-74.01", "--tz", "America/New_York", "--date", "2024-03-10"},
         {"-05:00", "-04:00"},
         At(2024, 3, 10, 7),
         "-05:00",
         "-04:00"},
        {{"--lat", "40.71", "--lon", "-74.01", "--tz", "America/New_York", "--date", "2024-11-03"},
         {"-04:00", "-05:00"},
         At(2024, 11, 3, 6),
         "-04:00",
         "-05:00"},
        // Beyond the zone database's listed changes, where its rule repeats them.
        {{"--lat", "51.48", "--lon", "-0.01", "--tz", "Europe/London", "--date", "2438-03-28"},
         {"+00:00", "+01:00"},
         At(2438, 3, 28, 1),
         "+00:00",
         "+01:00"},
        {{"--lat", "51.48", "--lon", "-0.01", "--tz", "Europe/London", "--date", "3100-03-25"},
         {"+00:00", "+01:00"},
         At(3100, 3, 25, 1),
         "+00:00",
         "+01:00"},
        {{"--lat", "51.48", "--lon", "-0.01", "--tz", "Europe/London", "--date", "9999-10-31"},
         {"+01:00", "+00:00"},
         At(9999, 10, 31, 1),
         "+01:00",
         "+00:00"},
    };
    for (const char* model : {"precise", "classic"})
        for (const Case& c : cases) {
            std::vector<std::string> args = c.Args;
            args.insert(args.end(), {"--model", model});
            const json row = Rows(args).at(0);
            EXPECT_EQ(row.at("model"), model);
            EXPECT_EQ(row.at("offsets").get<std::vector<std::string>>(), c.Offsets);
            int events = 0;
            for (const auto& [key, event] : row.at("sun").items()) {
                if (!event.is_object() || !event.contains("utc"))
                    continue;
                const std::string utc = event.at("utc").get<std::string>();
                const std::string local = event.at("local").get<std::string>();
                // ISO texts compare as their moments do.
                const TDateTimeFields f = DecodeDateTime(c.Change);
                char changeText[32];
                std::snprintf(changeText, sizeof changeText, "%04d-%02d-%02dT%02d:%02d", f.Year,
                              f.Month, f.Day, f.Hour, f.Minute);
                const std::string expected = utc < changeText ? c.Before : c.After;
                EXPECT_EQ(local.substr(local.size() - 6), expected) << key << " " << utc;
                ++events;
            }
            EXPECT_GE(events, 9);
        }
}

// The almanac is the precise model's unless --model classic is given, in every format, and
// its text's title says which.
TEST(AlmanacCli, ThePreciseModelByDefault) {
    const std::vector<std::string> day = {"--lat", "51.48",         "--lon",  "-0.01",
                                          "--tz",  "Europe/London", "--date", "2025-06-21"};
    for (const char* format : {"text", "csv", "json"}) {
        const auto run = [&](const std::vector<std::string>& more) {
            std::vector<std::string> args = day;
            args.insert(args.end(), {"--format", format});
            args.insert(args.end(), more.begin(), more.end());
            const TRun r = RunCommand(RunAlmanac, args);
            EXPECT_EQ(r.Status, 0) << r.Err;
            return r.Out;
        };
        const std::string byDefault = run({});
        EXPECT_EQ(byDefault, run({"--model", "precise"})) << format;
        EXPECT_NE(byDefault, run({"--model", "classic"})) << format;
    }
    EXPECT_TRUE(RunCommand(RunAlmanac, day)
                    .Out.starts_with("Almanac for 51.48000\u00B0 N, 0.01000\u00B0 W, zone "
                                     "Europe/London, model precise.\n"));
}

// The row of a New York evening gives that evening's moonrise; the report, asked at 19:30 the
// same evening, keeps its UTC day and gives the next day's.
TEST(AlmanacCli, NewYorkEveningMoonrise) {
    const json row = Rows({"--lat", "40.7128", "--lon", "-74.006", "--tz", "America/New_York",
                           "--date", "2024-01-25"})
                         .at(0);
    const std::string rise = row.at("moon").at("rise").at("local").get<std::string>();
    EXPECT_EQ(rise.substr(0, 10), "2024-01-25");
    EXPECT_GT(rise.substr(11, 5), "12:00");

    std::string out, err;
    ASSERT_EQ(RunCli({"--lat", "40.7128", "--lon", "-74.006", "--tz", "America/New_York", "--date",
                      "2024-01-25", "--time", "19:30", "--json"},
                     out, err),
              0)
        << err;
    const std::string reported = json::parse(out).at("moon").at("rise").at("local");
    EXPECT_EQ(reported.substr(0, 10), "2024-01-26");
}

// The days around the full moon of 2026-12-24 01:16 UTC (classic; 01:28 precise) in London:
// only the day that holds it says "Full Moon", in every format and both models, while the
// report at noon the day before still looks a day ahead.
TEST(AlmanacCli, OnlyTheDayThatHoldsAQuarterCarriesItsName) {
    const char* names[] = {"Waxing Gibbous", "Full Moon", "Waning Gibbous"};
    for (const char* model : {"classic", "precise"}) {
        const std::vector<std::string> args = {
            "--lat=51.5",        "--lon=-0.13", "--tz=Europe/London",
            "--date=2026-12-23", "--days=3",    std::string("--model=") + model};
        const std::vector<json> rows = Rows(args);
        ASSERT_EQ(rows.size(), 3u) << model;
        std::vector<std::string> csvArgs = args, text = args;
        csvArgs.push_back("--format=csv");
        const TRun csv = RunCommand(RunAlmanac, csvArgs);
        const TRun table = RunCommand(RunAlmanac, text);
        ASSERT_EQ(csv.Status, 0) << csv.Err;
        ASSERT_EQ(table.Status, 0) << table.Err;
        std::istringstream csvLines(csv.Out), textLines(table.Out);
        std::string csvLine, textLine;
        std::getline(csvLines, csvLine); // the header
        while (std::getline(textLines, textLine) && !textLine.starts_with("Date "))
            ; // the title's lines, then the heads
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const json& moon = rows[i].at("moon");
            EXPECT_EQ(moon.at("phase_name"), names[i]) << model << " day " << i;
            EXPECT_EQ(moon.at("phases").size(), i == 1 ? 1u : 0u) << model << " day " << i;
            ASSERT_TRUE(std::getline(csvLines, csvLine)) << model;
            EXPECT_NE(csvLine.find(std::string(",") + names[i] + ","), std::string::npos)
                << model << ": " << csvLine;
            ASSERT_TRUE(std::getline(textLines, textLine)) << model;
            // The phase name is the default table's last column.
            EXPECT_TRUE(textLine.ends_with(std::string(" ") + names[i]))
                << model << ": " << textLine;
        }
    }
    std::string out, err;
    ASSERT_EQ(RunCli({"--lat", "51.5", "--lon", "-0.13", "--tz", "Europe/London", "--date",
                      "2026-12-23", "--time", "12:00", "--json"},
                     out, err),
              0)
        << err;
    EXPECT_EQ(json::parse(out).at("moon").at("phase_name"), "Full Moon");
}

// Polar day and night: every Sun pair says up or down, in words in the full text table and
// in a word in the default one's narrow cells, never a dash.
TEST(AlmanacCli, PolarDayAndNight) {
    struct Case {
        const char* Date;
        const char* State;
        const char* Words;
        const char* Word;
        double DayLength;
    } cases[] = {
        {"2024-06-21", "always_up", "up all day", "up", 86400},
        {"2024-12-21", "always_down", "down all day", "down", 0},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> args = {
            "--lat", "78N", "--lon", "15.6E", "--tz", "Arctic/Longyearbyen", "--date", c.Date};
        const json row = Rows(args).at(0);
        for (const char* pair : {"sunrise_sunset", "golden_hour", "blue_hour", "civil"})
            EXPECT_EQ(row.at("sun").at("states").at(pair), c.State) << pair;
        EXPECT_TRUE(row.at("sun").at("sunrise").is_null());
        EXPECT_EQ(row.at("sun").at("day_length_s").get<double>(), c.DayLength);
        std::vector<std::string> full = args;
        full.insert(full.end(), {"--fields", "all"});
        const TRun text = RunCommand(RunAlmanac, full);
        const std::string line = text.Out.substr(text.Out.rfind('\n', text.Out.size() - 2) + 1);
        EXPECT_NE(line.find(c.Words), std::string::npos) << line;
        // No event of the Sun or the Moon left as a dash (the phases' and seasons' cells,
        // after the Moon's light, are one where the day has none).
        EXPECT_EQ(line.substr(0, line.find('%')).find(" -  "), std::string::npos) << line;
        // Date, dawn, sunrise, noon, its altitude, sunset, dusk, day length, ...
        const TRun compact = RunCommand(RunAlmanac, args);
        std::istringstream last(
            compact.Out.substr(compact.Out.rfind('\n', compact.Out.size() - 2) + 1));
        std::vector<std::string> cells;
        for (std::string cell; last >> cell;)
            cells.push_back(cell);
        ASSERT_GE(cells.size(), 8u) << compact.Out;
        for (const std::size_t i : {1, 2, 5, 6})
            EXPECT_EQ(cells[i], c.Word) << i << ": " << compact.Out;
        EXPECT_EQ(cells[7], c.DayLength > 0 ? "24:00" : "00:00") << compact.Out;
    }
}

// The forms a refused coordinate's message offers.
const std::string LatitudeForms = ": expected degrees, north positive, such as 51.5, 51,5, "
                                  "51.5N, 51\u00B030'N, 51 30 0 N or 51:30:00N";
const std::string LongitudeForms = ": expected degrees, east positive, such as -0.5, -0,5, "
                                   "0.5W, 0\u00B030'W, 0 30 0 W or 0:30:00W";

// A coordinate as scripts write it; the letter sets the sign.
TEST(AlmanacCli, StrictCoordinates) {
    struct Case {
        const char* Text;
        bool Latitude;
        double Value;
    } cases[] = {
        {"51.48N", true, 51.48}, {"51.48s", true, -51.48}, {"-33.5", true, -33.5},
        {".5S", true, -0.5},     {"+12", true, 12},        {"90", true, 90},
        {"0.01W", false, -0.01}, {"151.2e", false, 151.2}, {"-180", false, -180},
        {"180E", false, 180},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseStrictCoordinate(c.Text, c.Latitude), c.Value) << c.Text;
}

// The Arabic decimal separator (U+066B) is the point of a coordinate whatever the regional
// separator: one point at most, no comma beside it, no sign with a letter. A refused text is
// named as it was given.
TEST(AlmanacCli, StrictCoordinatesWithTheArabicDecimalSeparator) {
    struct Accepted {
        std::string Text;
        bool Latitude;
        double Value;
    } accepted[] = {
        {"30\u066B5", true, 30.5},         {"-30\u066B5", true, -30.5},
        {"30\u066B5S", true, -30.5},       {"\u066B5n", true, 0.5},
        {"+89\u066B75", true, 89.75},      {"151\u066B25E", false, 151.25},
        {"0\u066B01w", false, -0.01},      {"-180\u066B0", false, -180},
        {"30\u066B5\xC2\xB0", true, 30.5}, {"0\u00B007'30\u066B5\"W", false, -(7 + 30.5 / 60) / 60},
    };
    const std::string expected = LatitudeForms;
    struct Refused {
        std::string Text;
        std::string Err;
    } refused[] = {
        {"30\u066B5\u066B1", "invalid latitude '30\u066B5\u066B1' for --lat" + expected},
        {"30\u066B5,1", "invalid latitude '30\u066B5,1' for --lat" + expected},
        {"1.\u066B5", "invalid latitude '1.\u066B5' for --lat" + expected},
        {"-30\u066B5N", "invalid latitude '-30\u066B5N' for --lat" + expected},
        {"\u066B", "invalid latitude '\u066B' for --lat" + expected},
        {"\xD9\xA3\xD9\xA0\u066B5",
         "invalid latitude '\xD9\xA3\xD9\xA0\u066B5' for --lat" + expected},
        {std::string("30\xD9") + "5",
         std::string("invalid latitude '30\xD9") + "5' for --lat" + expected},
        {"90\u066B5", "latitude '90\u066B5' for --lat is outside -90 to 90"},
    };
    for (const char* regional : {".", ",", "\u066B"}) {
        RegionalGuard guard(regional, ":");
        for (const Accepted& c : accepted)
            EXPECT_EQ(ParseStrictCoordinate(c.Text, c.Latitude), c.Value)
                << c.Text << " with " << regional;
        for (const Refused& c : refused) {
            try {
                ParseStrictCoordinate(c.Text, true);
                ADD_FAILURE() << c.Text << " read with " << regional;
            } catch (const ECommandLineError& e) {
                EXPECT_EQ(e.what(), c.Err) << regional;
            }
        }
    }
    // The command's rows for the place so written are those of the place written with ".".
    const std::vector<std::string> days = {"--tz", "Africa/Cairo", "--date", "2025-03-20", "--days",
                                           "3",    "--format",     "csv"};
    std::vector<std::string> plain = {"--lat", "30.0444", "--lon", "31.2357"};
    std::vector<std::string> typed = {"--lat", "30\u066B0444N", "--lon=31\u066B2357"};
    plain.insert(plain.end(), days.begin(), days.end());
    typed.insert(typed.end(), days.begin(), days.end());
    const TRun want = RunCommand(RunAlmanac, plain);
    const TRun got = RunCommand(RunAlmanac, typed);
    ASSERT_EQ(want.Status, 0) << want.Err;
    EXPECT_EQ(got.Status, 0) << got.Err;
    EXPECT_EQ(got.Out, want.Out);
}

// Bad input: one line on standard error naming the option and the text, exit 2, nothing on
// standard output.
TEST(AlmanacCli, BadInput) {
    const std::vector<std::string> place = {"--lat", "51.48", "--lon", "0"};
    struct Case {
        std::vector<std::string> Args;
        std::string Err;
    } cases[] = {
        {{"--tz", "Mars/Olympus"}, "unknown time zone 'Mars/Olympus' for --tz"},
        {{"--tz", "Europe/London", "--offset", "+01:00"},
         "options '--tz' and '--offset' cannot be given together"},
        {{"--date", "2024-02-30"},
         "invalid date '2024-02-30' for --date: expected YYYY-MM-DD, a day of the years 1 to 9999, "
         "or today, tomorrow or yesterday"},
        {{"--days", "0"}, "invalid count '0' for --days: expected a whole number from 1 to 36600"},
        {{"--days", "36601"},
         "invalid count '36601' for --days: expected a whole number from 1 to 36600"},
        {{"--days", "7.5"},
         "invalid count '7.5' for --days: expected a whole number from 1 to 36600"},
        {{"--days", "3.0"},
         "invalid count '3.0' for --days: expected a whole number from 1 to 36600"},
        {{"--tz", "posixrules"}, "unknown time zone 'posixrules' for --tz"},
        {{"--tz", "right/UTC"}, "unknown time zone 'right/UTC' for --tz"},
        {{"--days", "-3"},
         "invalid count '-3' for --days: expected a whole number from 1 to 36600"},
        {{"--date", "9999-12-01", "--days", "40"},
         "the almanac ends at 9999-12-30 at longitude 0 in zone Etc/UTC: --days 40 from "
         "9999-12-01 runs past it"},
        {{"--format", "xml"}, "unknown format 'xml' for --format: expected text, csv or json"},
        {{"--offset", "+5h"},
         "invalid offset '+5h' for --offset: expected +HH:MM, -HH:MM, +HHMM, +H (an hour without a "
         "sign is east), Z, UTC or UTC+HH:MM"},
        {{"--offset", "+05:60"},
         "invalid offset '+05:60' for --offset: expected +HH:MM, -HH:MM, +HHMM, +H (an hour "
         "without a sign is east), Z, UTC or UTC+HH:MM"},
        {{"--offset", "UTC5"},
         "invalid offset 'UTC5' for --offset: expected +HH:MM, -HH:MM, +HHMM, +H (an hour without "
         "a sign is east), Z, UTC or UTC+HH:MM"},
        {{"--offset", "+19:00"}, "offset '+19:00' for --offset is outside -18:00 to +18:00"},
        {{"--offset", "-1801"}, "offset '-1801' for --offset is outside -18:00 to +18:00"},
        {{"--date", "someday"},
         "invalid date 'someday' for --date: expected YYYY-MM-DD, a day of the years 1 to 9999, or "
         "today, tomorrow or yesterday"},
        {{"--altitude", "91"},
         "invalid altitude '91' for --altitude: expected degrees from -90 to 90"},
        {{"--altitude", "-6x"},
         "invalid altitude '-6x' for --altitude: expected degrees from -90 to 90"},
        {{"--lat", "95"}, "latitude '95' for --lat is outside -90 to 90"},
        {{"--lon", "-180.5"}, "longitude '-180.5' for --lon is outside -180 to 180"},
        {{"--lat", "51.48E"}, "invalid latitude '51.48E' for --lat" + LatitudeForms},
        {{"--lat", "-51.48N"}, "invalid latitude '-51.48N' for --lat" + LatitudeForms},
        {{"--lat", "N51.48N"}, "invalid latitude 'N51.48N' for --lat" + LatitudeForms},
        {{"--lat", "51\u00B060'"}, "invalid latitude '51\u00B060'' for --lat" + LatitudeForms},
        {{"--lat", "51.5\u00B030'"}, "invalid latitude '51.5\u00B030'' for --lat" + LatitudeForms},
        {{"--lat", "51\u00B030'15\"10"},
         "invalid latitude '51\u00B030'15\"10' for --lat" + LatitudeForms},
        {{"--lat", "51'30"}, "invalid latitude '51'30' for --lat" + LatitudeForms},
        {{"--lat", "51:"}, "invalid latitude '51:' for --lat" + LatitudeForms},
        {{"--lon", "1,234.5"}, "invalid longitude '1,234.5' for --lon" + LongitudeForms},
        {{"--lon", "12 E W"}, "invalid longitude '12 E W' for --lon" + LongitudeForms},
        {{"--lon", "1e3"}, "longitude '1e3' for --lon is outside -180 to 180"},
        {{"--lat", "90\u00B000'01\""}, "latitude '90\u00B000'01\"' for --lat is outside -90 to 90"},
        {{"--picture", "x.png"}, "unknown option '--picture'; see lumitra almanac --help"},
        {{"--fields", "sunrse"}, "unknown field 'sunrse' for --fields; did you mean 'sunrise'?"},
        {{"--fields", "sunrise,moonphase", "--format", "csv"},
         "unknown field 'moonphase' for --fields; did you mean 'moon_phase'?"},
        {{"--fields", "sun_at_6_morning"}, "unknown field 'sun_at_6_morning' for --fields"},
        {{"--fields", "sunrise,"},
         "invalid list 'sunrise,' for --fields: expected names separated by commas"},
    };
    for (const Case& c : cases) {
        // The place first, unless the case gives its own.
        std::vector<std::string> args;
        for (std::size_t i = 0; i < place.size(); i += 2)
            if (std::find(c.Args.begin(), c.Args.end(), place[i]) == c.Args.end())
                args.insert(args.end(), {place[i], place[i + 1]});
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const TRun run = RunCommand(RunAlmanac, args);
        EXPECT_EQ(run.Status, 2) << c.Err;
        EXPECT_EQ(run.Err, c.Err + "\n");
        EXPECT_EQ(run.Out, "") << c.Err;
    }
    const TRun noPlace = RunCommand(RunAlmanac, {"--lon", "0"});
    EXPECT_EQ(noPlace.Err, "option '--lat' is needed: the place's latitude\n");
    EXPECT_EQ(noPlace.Status, 2);
}

// ---- the fields asked for

std::vector<std::string> Split(const std::string& text, char between) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, between))
        parts.push_back(part);
    if (!text.empty() && text.back() == between)
        parts.push_back("");
    return parts;
}

// The records of a CSV text without quoted fields (the almanac's have none), each a list of
// fields.
std::vector<std::vector<std::string>> CsvRecords(const std::string& csv) {
    std::vector<std::vector<std::string>> records;
    for (std::string line : Split(csv, '\n')) {
        if (line.empty())
            continue;
        EXPECT_TRUE(line.ends_with("\r")) << line;
        line.pop_back();
        records.push_back(Split(line, ','));
    }
    return records;
}

TRun Almanac(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    const TRun run = RunCommand(RunAlmanac, args);
    EXPECT_EQ(run.Status, 0) << run.Err;
    return run;
}

// Days across a change of the clocks, with an extra altitude, by the classic model.
const std::vector<std::string> ChangeDays = {
    "--lat",      "51.48",  "--lon", "-0.01",      "--tz", "Europe/London", "--date",
    "2025-03-29", "--days", "3",     "--altitude", "6",    "--model",       "classic"};

TDateTime UtcAt(int y, int mo, int d, int h, int mi, int s, int ms) {
    return EncodeDateTime({y, mo, d, h, mi, s, ms});
}

// A row made by hand on London's day of the spring change: events missing and present, on
// either side of the change and one that rounds into the next date, numbers in their
// shortest form, and texts that need quotes.
TAlmanacRow HandMadeRow(const TZone& zone) {
    const TDateTime date = EncodeDate(2024, 3, 31);
    const TSunPair none{-18, std::nullopt, std::nullopt, TPairState::AlwaysUp};
    TAlmanacDay day{
        .Astronomical = none,
        .Nautical = none,
        .Civil = {-6, TSkyEvent{UtcAt(2024, 3, 31, 0, 30, 0, 500), 0.1 + 0.2, -6},
                  TSkyEvent{UtcAt(2024, 3, 31, 22, 59, 59, 500), 1e-7, -6},
                  TPairState::Crosses},
        .Sunrise = {-0.833, TSkyEvent{UtcAt(2024, 3, 31, 5, 38, 12, 499), 82.25, -0.833},
                    std::nullopt, TPairState::Crosses},
        .GoldenHour = none,
        .BlueHour = {-4, std::nullopt, std::nullopt, TPairState::AlwaysDown},
        .Extra = {{6.5, std::nullopt, TSkyEvent{UtcAt(2024, 3, 31, 17, 0, 0, 0), 270, 6.5},
                   TPairState::Crosses}},
        .Noon = {UtcAt(2024, 3, 31, 12, 3, 58, 999), 180.5, 38.25},
        .DayLengthSeconds = 45296.5,
        .Moonrise = std::nullopt,
        .Moonset = TSkyEvent{UtcAt(2024, 3, 31, 9, 0, 0, 0), 250, 0},
        .MoonState = TPairState::Crosses,
        .Fraction = 0.5,
        .Phase = 0.75,
        .PhaseIndex = 6,
        .PhaseName = "Waning, \"odd\"",
        .PhaseMoments = {{3, UtcAt(2024, 3, 31, 0, 59, 59, 999)}, {0, UtcAt(2024, 3, 31, 1, 0, 0, 0)}},
        .SeasonMoments = {{2, UtcAt(2024, 3, 31, 1, 30, 0, 499)}},
    };
    return {date, LocalDaySpan(zone, date), std::move(day)};
}

// The bytes of a CSV record: its fields in the header's order, an event that does not happen
// as two empty fields, times to the second in the offset then in force, the shortest numbers,
// texts quoted where they hold a comma or a quote; in a batch the id first and an empty error
// last, and an error row as long as the header.
TEST(AlmanacCli, CsvBytesOfAHandMadeRow) {
    const TAlmanacTable table{
        .Lat = 51.48, .Lon = -0.01, .Zone = *NamedZone("Europe/London"), .Altitude = {6.5}};
    const TAlmanacRow row = HandMadeRow(table.Zone);
    const TAlmanacFields all = AllAlmanacFields(table.Altitude, TAlmanacFormat::Csv);
    const std::string values =
        "2024-03-31,+00:00 +01:00,,,,,2024-03-31T00:30:01+00:00,0.30000000000000004,,,"
        "2024-03-31T06:38:12+01:00,82.25,,,2024-03-31T13:03:59+01:00,180.5,38.25,,,,,,,"
        "2024-04-01T00:00:00+01:00,1e-07,,,,,45296.5,always_up,always_up,crosses,always_down,"
        "crosses,always_up,,,2024-03-31T18:00:00+01:00,270,crosses,,,"
        "2024-03-31T10:00:00+01:00,250,crosses,0.5,0.75,\"Waning, \"\"odd\"\"\","
        "last_quarter new_moon,2024-03-31T01:00:00+00:00 2024-03-31T02:00:00+01:00,"
        "september_equinox,2024-03-31T02:30:00+01:00";
    TRowWriterCache cache;
    EXPECT_EQ(AlmanacRowCsv(table, row, all, cache), values + "\r\n");
    const TBatchId id{"\"a,\\\"b\\\"\"", "a,\"b\"", 7};
    EXPECT_EQ(AlmanacRowCsv(table, row, all, cache, &id),
              "\"a,\"\"b\"\"\",7," + values + ",\r\n");
    const TAlmanacFields two = SelectAlmanacFields("sunset,sunrise", {}, TAlmanacFormat::Csv);
    EXPECT_EQ(AlmanacRowCsv(table, row, two, cache, &id),
              "\"a,\"\"b\"\"\",7,2024-03-31,,,2024-03-31T06:38:12+01:00,82.25,\r\n");
    EXPECT_EQ(BatchErrorRow(id, "no \"x\", y", TAlmanacFormat::Csv, two),
              "\"a,\"\"b\"\"\",7,,,,,,\"no \"\"x\"\", y\"\r\n");
    EXPECT_EQ(BatchHeader(TAlmanacFormat::Csv, two),
              "id,line,date,sunset,sunset_azimuth_deg,sunrise,sunrise_azimuth_deg,error\r\n");
}

// A selection's CSV: the date and the fields' columns in the order given, each value the
// full record's in the column of the same name.
TEST(AlmanacCli, CsvFieldsAreColumnsOfTheFullRecord) {
    const struct {
        const char* List;
        const char* Header;
    } cases[] = {
        {"sunrise,sunset", "date,sunrise,sunrise_azimuth_deg,sunset,sunset_azimuth_deg"},
        {"sunset,sunrise,sunset", "date,sunset,sunset_azimuth_deg,sunrise,sunrise_azimuth_deg"},
        {"moon_phase_name,solar_noon,offsets",
         "date,moon_phase_name,solar_noon,solar_noon_azimuth_deg,solar_noon_altitude_deg,offsets"},
        {"phases,sun_at_6_evening,sun_at_6_state,day_length_s",
         "date,phase_events,phase_event_times,sun_at_6_evening,sun_at_6_evening_azimuth_deg,"
         "sun_at_6_state,day_length_s"},
        {"seasons,sunrise", "date,season_events,season_event_times,sunrise,sunrise_azimuth_deg"},
        {"blue_hour,civil_state,moon",
         "date,end_of_morning_blue_hour,end_of_morning_blue_hour_azimuth_deg,"
         "start_of_evening_blue_hour,start_of_evening_blue_hour_azimuth_deg,civil_state,"
         "moonrise,moonrise_azimuth_deg,moonset,moonset_azimuth_deg,moon_state,moon_fraction,"
         "moon_phase,moon_phase_name"},
    };
    const std::vector<std::vector<std::string>> full =
        CsvRecords(Almanac(ChangeDays, {"--format", "csv"}).Out);
    ASSERT_EQ(full.size(), 4u);
    const std::vector<std::string>& heads = full[0];
    for (const auto& c : cases) {
        const std::vector<std::vector<std::string>> chosen =
            CsvRecords(Almanac(ChangeDays, {"--format", "csv", "--fields", c.List}).Out);
        ASSERT_EQ(chosen.size(), full.size()) << c.List;
        EXPECT_EQ(chosen[0], Split(c.Header, ',')) << c.List;
        for (std::size_t r = 1; r < chosen.size(); ++r) {
            ASSERT_EQ(chosen[r].size(), chosen[0].size()) << c.List << " row " << r;
            for (std::size_t i = 0; i < chosen[0].size(); ++i) {
                const auto at = std::find(heads.begin(), heads.end(), chosen[0][i]);
                ASSERT_NE(at, heads.end()) << chosen[0][i];
                EXPECT_EQ(chosen[r][i], full[r][std::size_t(at - heads.begin())])
                    << c.List << " row " << r << " " << chosen[0][i];
            }
        }
    }
    // "all" is the default, byte for byte.
    EXPECT_EQ(Almanac(ChangeDays, {"--format", "csv", "--fields", "all"}).Out,
              Almanac(ChangeDays, {"--format", "csv"}).Out);
}

// A selection's JSON: the keys that place the row and name its model, and exactly the
// members of the full row that the fields name, at their places.
TEST(AlmanacCli, JsonFieldsAreMembersOfTheFullRow) {
    const struct {
        const char* List;
        std::vector<const char*> Members; // JSON pointers into the full row
    } cases[] = {
        {"sunrise,sunset", {"/sun/sunrise", "/sun/sunset"}},
        {"sunset,sunrise", {"/sun/sunrise", "/sun/sunset"}},
        {"offsets,moon_phase_name", {"/offsets", "/moon/phase_name"}},
        {"seasons,sunset", {"/sun/sunset", "/sun/seasons"}},
        {"solar_noon,day_length_s,sunrise_sunset_state,golden_hour_state",
         {"/sun/solar_noon", "/sun/day_length_s", "/sun/states/sunrise_sunset",
          "/sun/states/golden_hour"}},
        {"sun_at_6_evening", {"/altitudes/0/altitude_deg", "/altitudes/0/evening"}},
        {"phases,moonrise", {"/moon/rise", "/moon/phases"}},
        {"moon",
         {"/moon/rise", "/moon/set", "/moon/state", "/moon/fraction", "/moon/phase",
          "/moon/phase_name"}},
        {"date", {}},
    };
    const std::vector<json> full = Rows(ChangeDays);
    ASSERT_EQ(full.size(), 3u);
    for (const auto& c : cases) {
        std::vector<std::string> args = ChangeDays;
        args.insert(args.end(), {"--fields", c.List});
        const std::vector<json> chosen = Rows(args);
        ASSERT_EQ(chosen.size(), full.size()) << c.List;
        for (std::size_t r = 0; r < full.size(); ++r) {
            json expected = json::object();
            for (const char* key : {"model", "date", "latitude_deg", "longitude_deg", "zone"})
                expected[key] = full[r].at(key);
            for (const char* member : c.Members)
                expected[json::json_pointer(member)] = full[r].at(json::json_pointer(member));
            EXPECT_EQ(chosen[r], expected) << c.List << " row " << r;
        }
    }
    std::vector<std::string> all = ChangeDays;
    all.insert(all.end(), {"--format", "json", "--fields", "all"});
    EXPECT_EQ(Almanac(all, {}).Out, Almanac(ChangeDays, {"--format", "json"}).Out);
}

// The cells of a text line, split at blanks (the default table's cells hold none).
std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The lines of the table from its heads on.
std::vector<std::string> TableLines(const std::string& out) {
    std::vector<std::string> lines = Split(out, '\n');
    while (!lines.empty() && !lines.front().starts_with("Date "))
        lines.erase(lines.begin());
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

// Text columns come in the order given, each with the default table's cell; "all" is the full
// table (its heads, and the classic model's row of 2025-06-01 in London as the full table
// shows them).
TEST(AlmanacCli, TextFieldsInTheOrderGiven) {
    const std::vector<std::string> defaults = TableLines(Almanac(ChangeDays, {}).Out);
    ASSERT_EQ(defaults.size(), 4u);
    EXPECT_EQ(Words(defaults[0]),
              (std::vector<std::string>{"Date", "Dawn", "Sunrise", "Noon", "Alt°", "Sunset", "Dusk",
                                        "Day", "Moonrise", "Moonset", "Phase", "name"}));
    const std::vector<std::string> chosen =
        TableLines(Almanac(ChangeDays, {"--fields", "moonset,sunrise,day_length_s,sunrise"}).Out);
    ASSERT_EQ(chosen.size(), 4u);
    EXPECT_EQ(Words(chosen[0]), (std::vector<std::string>{"Date", "Moonset", "Sunrise", "Day"}));
    for (std::size_t r = 1; r < chosen.size(); ++r) {
        const std::vector<std::string> all = Words(defaults[r]);
        EXPECT_EQ(Words(chosen[r]), (std::vector<std::string>{all[0], all[9], all[2], all[7]}));
        EXPECT_FALSE(chosen[r].ends_with(" ")) << chosen[r];
    }
    const std::vector<std::string> full =
        TableLines(Almanac({"--lat", "51.48N", "--lon", "0.01W", "--tz", "Europe/London", "--date",
                            "2025-06-01", "--model", "classic"},
                           {"--fields", "all"})
                       .Out);
    ASSERT_EQ(full.size(), 2u);
    EXPECT_EQ(full[0], "Date       Offset        Astro dawn   Naut. dawn   Civil dawn   Blue ends "
                       "   Sunrise      Golden ends  Noon    Alt°   Golden from  Sunset       "
                       "Blue from    Civil dusk   Naut. dusk   Astro dusk   Day   Moonrise     "
                       "Moonset      Lit    Phase Phase name      Phase events        "
                       "Season events");
    EXPECT_EQ(full[1], "2025-06-01 +01:00        up all day   02:58        04:05        04:23   "
                       "     04:50        05:43        12:59   60.6   20:16        21:09        "
                       "21:36        21:54        23:01        up all day   16:18 10:15        "
                       "01:26        32.8%  0.19  Waxing Crescent -                   -");
}

std::size_t Columns(const std::string& line) {
    std::size_t n = 0;
    for (const char c : line)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// The day that holds an equinox or a solstice names it in every format, with its moment; the
// days around it have none. The precise model's moments are the engine's; the classic
// model's, from its own Sun, fall elsewhere (in 2024 half a day later).
TEST(AlmanacCli, TheDayOfASeasonNamesIt) {
    const struct {
        const char* Model;
        const char* Before; // the day before the one that holds it
        const char* Key;
        const char* Utc;
        const char* Words; // in the text table
    } cases[] = {
        {"precise", "2024-03-19", "march_equinox", "2024-03-20T03:06:", "March equinox 05:06"},
        {"precise", "2024-12-20", "december_solstice", "2024-12-21T09:20:",
         "December solstice 11:21"},
        {"classic", "2024-06-20", "june_solstice", "2024-06-21T07:14:", "June solstice 09:14"},
    };
    for (const auto& c : cases) {
        const std::vector<std::string> args = {"--lat=-33.9",
                                               "--lon=18.4",
                                               "--tz=Africa/Johannesburg",
                                               std::string("--date=") + c.Before,
                                               "--days=3",
                                               std::string("--model=") + c.Model};
        const std::vector<json> rows = Rows(args);
        ASSERT_EQ(rows.size(), 3u) << c.Before;
        for (std::size_t i = 0; i < 3; ++i) {
            const json& seasons = rows[i].at("sun").at("seasons");
            ASSERT_EQ(seasons.size(), i == 1 ? 1u : 0u) << c.Before << " day " << i;
            if (i != 1)
                continue;
            EXPECT_EQ(seasons[0].at("season"), c.Key);
            EXPECT_TRUE(seasons[0].at("utc").get<std::string>().starts_with(c.Utc))
                << seasons[0];
        }
        std::vector<std::string> csv = args, text = args;
        csv.insert(csv.end(), {"--format=csv", "--fields=seasons"});
        text.push_back("--fields=seasons");
        const std::vector<std::vector<std::string>> records = CsvRecords(Almanac(csv, {}).Out);
        ASSERT_EQ(records.size(), 4u);
        EXPECT_EQ(records[2][1], c.Key);
        EXPECT_EQ(records[1][1], "");
        const std::vector<std::string> lines = TableLines(Almanac(text, {}).Out);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_TRUE(lines[2].ends_with(c.Words)) << lines[2];
        EXPECT_TRUE(lines[1].ends_with(" -")) << lines[1];
    }
}

// Every line of the default table, its title included, fits in 100 columns: a long zone
// name, the polar day and night (whose states take the cells), extra altitudes (not in the
// default columns), a fixed offset, both models; the title names the model.
TEST(AlmanacCli, DefaultTextFitsIn100Columns) {
    const std::vector<std::vector<std::string>> cases = {
        {"--lat", "-45.8", "--lon", "-67.5", "--tz", "America/Argentina/ComodRivadavia"},
        {"--lat", "78N", "--lon", "15.6E", "--tz", "Arctic/Longyearbyen", "--date", "2024-06-01"},
        {"--lat", "78N", "--lon", "15.6E", "--tz", "Arctic/Longyearbyen", "--date", "2024-12-01"},
        {"--lat", "-89.99", "--lon", "-179.99", "--tz", "Antarctica/McMurdo", "--date",
         "2024-03-10", "--altitude", "-0.25", "--altitude", "45"},
        {"--lat", "69.65", "--lon", "18.96", "--offset", "-09:30", "--altitude", "6"},
    };
    for (const auto& place : cases)
        for (const char* model : {"classic", "precise"}) {
            std::vector<std::string> args = place;
            if (std::find(args.begin(), args.end(), "--date") == args.end())
                args.insert(args.end(), {"--date", "2025-05-20"});
            args.insert(args.end(), {"--days", "31", "--model", model});
            const std::string out = Almanac(args, {}).Out;
            EXPECT_NE(out.substr(0, out.find('\n')).find(std::string("model ") + model),
                      std::string::npos)
                << out;
            EXPECT_EQ(TableLines(out).size(), 32u) << args[5];
            for (const std::string& line : Split(out, '\n'))
                EXPECT_LE(Columns(line), 100u) << args[5] << " " << model << ": " << line;
        }
}

// A zone name too long for the title's line (a machine zone's may be any text) goes on lines
// of its own, each within 100 columns, the whole name kept.
TEST(AlmanacCli, LongZoneNameOnLinesOfItsOwn) {
    const std::string name = "Zone/" + std::string(120, 'x') + "\u00e9" + std::string(90, 'y');
    const TAlmanacTable table{.Lat = 51.48,
                              .Lon = 0,
                              .Zone = FixedZone(0, name),
                              .Altitude = {},
                              .Model = TModel::Precise};
    const std::string header =
        AlmanacHeader(table, TAlmanacFormat::Text, DefaultAlmanacFields({}, TAlmanacFormat::Text));
    std::string joined;
    for (const std::string& line : Split(header, '\n')) {
        EXPECT_LE(Columns(line), 100u) << line;
        joined += line;
    }
    EXPECT_TRUE(header.starts_with("Almanac for 51.48000° N, 0.00000° E, model precise")) << header;
    EXPECT_NE(joined.find(name), std::string::npos) << header;
}

// A date that the clocks skip whole has no row: Samoa went from 2011-12-29 to 2011-12-31.
// A day past the end of the calendar is refused before anything is written, not even the
// header.
TEST(AlmanacCli, SkippedDateAndTheEndOfTheCalendar) {
    const std::vector<json> rows = Rows({"--lat", "13.8S", "--lon", "171.75W", "--tz",
                                         "Pacific/Apia", "--date", "2011-12-29", "--days", "3"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].at("date"), "2011-12-29");
    EXPECT_EQ(rows[0].at("offsets"), json::array({"-10:00"}));
    EXPECT_EQ(rows[1].at("date"), "2011-12-31");
    EXPECT_EQ(rows[1].at("offsets"), json::array({"+14:00"}));
    const TRun end = RunCommand(RunAlmanac, {"--lat", "51", "--lon", "0", "--date", "9999-12-31"});
    EXPECT_EQ(end.Status, 2);
    EXPECT_EQ(end.Out, "");
    EXPECT_EQ(end.Err, "the almanac ends at 9999-12-30 at longitude 0 in zone Etc/UTC: --date "
                       "9999-12-31 is past it\n");
}

std::size_t LineCount(const std::string& text) {
    return std::size_t(std::count(text.begin(), text.end(), '\n'));
}

// The rows go to the writer as they are made, a block of days at a time, each piece whole
// rows (the header with the first), so that a file cut back after a failed write ends at a
// row; a writer that fails stops the command at once, with no message of its own.
TEST(AlmanacCli, RowsGoOutAsWholeBlocksAndStopAtAFailedWrite) {
    const int days = 2 * AlmanacBlockDays + 50;
    for (const char* format : {"text", "csv", "json"}) {
        const std::vector<std::string> args = {
            "--lat",         "51.48",  "--lon",      "-0.01",  "--tz",
            "Europe/London", "--date", "2025-01-01", "--days", std::to_string(days),
            "--format",      format};
        std::vector<std::string> pieces;
        std::string err;
        const auto noDocument = [&](const std::string&) {
            ADD_FAILURE() << format << ": rows handed over as one whole document";
            return false;
        };
        const int status = RunAlmanac(args,
                                      {.Rows =
                                           [&](const std::string& text) {
                                               pieces.push_back(text);
                                               return true;
                                           },
                                       .Document = noDocument},
                                      err);
        ASSERT_EQ(status, ExitOk) << format << ": " << err;
        ASSERT_EQ(pieces.size(), 3u) << format;
        std::string all;
        for (const std::string& piece : pieces) {
            EXPECT_TRUE(piece.ends_with('\n')) << format;
            all += piece;
        }
        const std::size_t header = LineCount(all) - std::size_t(days);
        EXPECT_EQ(LineCount(pieces[0]), header + AlmanacBlockDays) << format;
        EXPECT_EQ(LineCount(pieces[1]), std::size_t(AlmanacBlockDays)) << format;
        EXPECT_EQ(LineCount(pieces[2]), 50u) << format;
        EXPECT_EQ(all, RunCommand(RunAlmanac, args).Out) << format;

        int calls = 0;
        std::string failedErr;
        const int failed = RunAlmanac(
            args, {.Rows = [&](const std::string&) { return ++calls < 2; }, .Document = noDocument},
            failedErr);
        EXPECT_EQ(failed, ExitConversionError) << format;
        EXPECT_EQ(calls, 2) << format;
        EXPECT_EQ(failedErr, "") << format;
    }
}

// An event's UTC and local times read the same seconds and milliseconds in a zone of whole
// minutes, over years of days.
TEST(AlmanacCli, UtcAndLocalAgreeToTheMillisecond) {
    int events = 0;
    for (const json& row : Rows({"--lat", "51.48", "--lon", "-0.01", "--tz", "Europe/London",
                                 "--date", "1953-01-01", "--days", "1500"}))
        for (const auto& [key, event] : row.at("sun").items())
            if (event.is_object() && event.contains("utc")) {
                const std::string utc = event.at("utc"), local = event.at("local");
                ASSERT_EQ(utc.substr(17, 6), local.substr(17, 6)) << row.at("date") << " " << key;
                ++events;
            }
    EXPECT_GT(events, 15000);
}

// An event's UTC and local texts in a JSON row, for moments set in a row of its date: rounded
// to the millisecond across a second, a midnight and a year; before 1899-12-30 (moments
// below zero) at London's local mean time, an offset with seconds; a local date other than
// the UTC one either way; an offset of 45 minutes; both sides of a clock change, the later
// outside the offset the row's day starts with; the calendar's first and last days.
TEST(AlmanacCli, JsonTimesOfAnEventsMoment) {
    struct Case {
        const char* Zone; // a name, or an offset for a fixed zone
        TDateTime Date;   // the row's date
        TDateTime Moment; // UTC
        const char* Utc;
        const char* Local;
    };
    const double ms = 1.0 / MillisecondsPerDay;
    const Case cases[] = {
        {"Europe/London", At(2024, 6, 1), At(2024, 6, 1, 12, 34) + 56789.4 * ms,
         "2024-06-01T12:34:56.789Z", "2024-06-01T13:34:56.789+01:00"},
        {"Europe/London", At(2024, 6, 1), At(2024, 6, 1, 12, 34) + 56789.6 * ms,
         "2024-06-01T12:34:56.790Z", "2024-06-01T13:34:56.790+01:00"},
        {"Europe/London", At(2024, 12, 31), At(2024, 12, 31, 23, 59) + 59999.6 * ms,
         "2025-01-01T00:00:00.000Z", "2025-01-01T00:00:00.000+00:00"},
        {"Europe/London", At(1800, 6, 15), At(1800, 6, 15, 6, 7) + 8009 * ms,
         "1800-06-15T06:07:08.009Z", "1800-06-15T06:05:53.009-00:01:15"},
        {"Europe/London", At(1800, 6, 15), At(1800, 6, 15, 0, 1) + 14999.7 * ms,
         "1800-06-15T00:01:15.000Z", "1800-06-15T00:00:00.000-00:01:15"},
        {"Australia/Sydney", At(2024, 6, 2), At(2024, 6, 1, 20), "2024-06-01T20:00:00.000Z",
         "2024-06-02T06:00:00.000+10:00"},
        {"America/New_York", At(2024, 6, 1), At(2024, 6, 2, 3, 59) + 59999 * ms,
         "2024-06-02T03:59:59.999Z", "2024-06-01T23:59:59.999-04:00"},
        {"Asia/Kathmandu", At(2024, 1, 2), At(2024, 1, 1, 18, 15), "2024-01-01T18:15:00.000Z",
         "2024-01-02T00:00:00.000+05:45"},
        {"Europe/London", At(2024, 3, 31), At(2024, 3, 31, 0, 59) + 59999 * ms,
         "2024-03-31T00:59:59.999Z", "2024-03-31T00:59:59.999+00:00"},
        {"Europe/London", At(2024, 3, 31), At(2024, 3, 31, 1), "2024-03-31T01:00:00.000Z",
         "2024-03-31T02:00:00.000+01:00"},
        {"+00:00", At(1, 1, 1), At(1, 1, 1) + 0.4 * ms, "0001-01-01T00:00:00.000Z",
         "0001-01-01T00:00:00.000+00:00"},
        {"-03:30", At(9999, 12, 31), At(9999, 12, 31, 23, 59) + 59999 * ms,
         "9999-12-31T23:59:59.999Z", "9999-12-31T20:29:59.999-03:30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Zone) + " " + c.Utc);
        const bool fixed = c.Zone[0] == '+' || c.Zone[0] == '-';
        const TAlmanacTable table{
            .Lat = 10,
            .Lon = 20,
            .Zone = fixed ? FixedZone(std::stol(c.Zone) * 3600 +
                                          (c.Zone[0] == '-' ? -1 : 1) * std::stol(c.Zone + 4) * 60,
                                      c.Zone)
                          : *NamedZone(c.Zone),
            .Altitude = {}};
        TAlmanacRow row{.Date = c.Date, .Span = LocalDaySpan(table.Zone, c.Date), .Day = {}};
        row.Day.PhaseName = "new moon";
        row.Day.Sunrise.Morning = TSkyEvent{c.Moment, 90, 0};
        const json sunrise = json::parse(AlmanacRowJson(table, row)).at("sun").at("sunrise");
        EXPECT_EQ(sunrise.at("utc"), c.Utc);
        EXPECT_EQ(sunrise.at("local"), c.Local);
    }
}

// Near a change, each moment's local text is in the offset in force at the millisecond its
// UTC text shows, for every double from half a millisecond before the change to just after.
TEST(AlmanacCli, JsonOffsetOfTheMillisecondShown) {
    struct Case {
        const char* Zone;
        TDateTime Date;   // the row's date
        TDateTime Change; // UTC
    };
    const Case cases[] = {
        {"Europe/London", At(1971, 10, 31), At(1971, 10, 31, 2)},
        {"America/New_York", At(1970, 10, 25), At(1970, 10, 25, 6)},
        {"Europe/London", At(2024, 3, 31), At(2024, 3, 31, 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Zone);
        const TAlmanacTable table{.Lat = 10, .Lon = 20, .Zone = *NamedZone(c.Zone), .Altitude = {}};
        TAlmanacRow row{.Date = c.Date, .Span = LocalDaySpan(table.Zone, c.Date), .Day = {}};
        row.Day.PhaseName = "new moon";
        TDateTime moment = c.Change - 0.5 / MillisecondsPerDay;
        for (int i = 0; i < 60; ++i, moment = std::nextafter(moment, 1e9)) {
            row.Day.Sunrise.Morning = TSkyEvent{moment, 90, 0};
            const json sunrise = json::parse(AlmanacRowJson(table, row)).at("sun").at("sunrise");
            const std::string utc = sunrise.at("utc"), local = sunrise.at("local");
            const TDateTime shown =
                EncodeDateTime({std::stoi(utc.substr(0, 4)), std::stoi(utc.substr(5, 2)),
                                std::stoi(utc.substr(8, 2)), std::stoi(utc.substr(11, 2)),
                                std::stoi(utc.substr(14, 2)), std::stoi(utc.substr(17, 2)),
                                std::stoi(utc.substr(20, 3))});
            const long offset = OffsetSecondsAt(table.Zone, shown);
            ASSERT_EQ(local.substr(23), OffsetText(offset)) << utc << " " << local;
            const TDateTimeFields f = DecodeDateTime(shown + offset / 86400.0);
            ASSERT_EQ(std::stoi(local.substr(11, 2)), f.Hour) << utc << " " << local;
        }
    }
}

// The same keys in both, at every level; values may differ.
void ExpectSameKeys(const json& a, const json& b, const std::string& where) {
    ASSERT_EQ(a.is_object(), b.is_object()) << where;
    if (!a.is_object())
        return;
    std::vector<std::string> ka, kb;
    for (const auto& [k, v] : a.items())
        ka.push_back(k);
    for (const auto& [k, v] : b.items())
        kb.push_back(k);
    ASSERT_EQ(ka, kb) << where;
    for (const std::string& k : ka)
        if (!a.at(k).is_null() && !b.at(k).is_null())
            ExpectSameKeys(a.at(k), b.at(k), where + "." + k);
}

json ReportJson(const std::vector<std::string>& args) {
    std::string out, err;
    EXPECT_EQ(RunCli(args, out, err), 0) << err;
    return json::parse(out);
}

// --model precise and --model classic: the same keys, other numbers, the model named.
TEST(AlmanacCli, ModelsGiveOtherNumbersWithTheSameKeys) {
    const std::vector<std::string> place = {"--lat",  "48.85",        "--lon",  "2.35",
                                            "--date", "2024-07-04",   "--time", "22:00",
                                            "--tz",   "Europe/Paris", "--json"};
    std::vector<std::string> precise = place;
    precise.insert(precise.end(), {"--model", "precise", "--height", "35"});
    const json a = ReportJson(place), b = ReportJson(precise);
    EXPECT_EQ(a.at("model"), "classic");
    EXPECT_EQ(b.at("model"), "precise");
    ExpectSameKeys(a, b, "report");
    EXPECT_NE(a.at("moon").at("distance_km"), b.at("moon").at("distance_km"));
    EXPECT_NE(a.at("sun").at("rise").at("utc"), b.at("sun").at("rise").at("utc"));
    // Within the classic model's error of each other.
    EXPECT_NEAR(a.at("moon").at("altitude_deg").get<double>(),
                b.at("moon").at("altitude_deg").get<double>(), 4);

    const std::vector<std::string> days = {
        "--lat",  "51.48",      "--lon",  "-0.01", "--tz",       "Europe/London",
        "--date", "2024-03-29", "--days", "3",     "--altitude", "-3"};
    // The precise model is the almanac's default.
    std::vector<std::string> classicDays = days;
    classicDays.insert(classicDays.end(), {"--model", "classic"});
    const std::vector<json> classicRows = Rows(classicDays), preciseRows = Rows(days);
    ASSERT_EQ(classicRows.size(), preciseRows.size());
    for (std::size_t i = 0; i < classicRows.size(); ++i) {
        ExpectSameKeys(classicRows[i], preciseRows[i], "row");
        EXPECT_EQ(preciseRows[i].at("model"), "precise");
        EXPECT_EQ(classicRows[i].at("model"), "classic");
        EXPECT_NE(classicRows[i].at("sun").at("sunset"), preciseRows[i].at("sun").at("sunset"));
    }
}

// The day near the polar threshold on which the classic model finds a moonrise and a moonset
// that do not happen: the precise model finds none.
TEST(AlmanacCli, PreciseModelInventsNoMoonrise) {
    const std::vector<std::string> day = {"--lat",    "66.0",       "--lon",  "-134.059",
                                          "--date",   "2006-03-24", "--time", "12:00",
                                          "--offset", "+00:00",     "--json"};
    std::vector<std::string> precise = day;
    precise.insert(precise.end(), {"--model", "precise"});
    EXPECT_TRUE(ReportJson(day).at("moon").at("rise").is_object());
    const json moon = ReportJson(precise).at("moon");
    EXPECT_TRUE(moon.at("rise").is_null());
    EXPECT_TRUE(moon.at("set").is_null());
}

// Near the polar day the true motion may cross the horizon once in a solar day: the day length
// is the time the Sun is up, from its sunrise to the day's end or from its start to sunset.
// A moment whose solar day begins before the calendar is refused in the precise model too.
TEST(AlmanacCli, PreciseOneSidedDaysAndTheCalendarsEnd) {
    for (const char* date : {"2024-04-18", "2024-08-23"}) {
        const json sun = Rows({"--lat", "78", "--lon", "15", "--offset", "+01:00", "--date", date,
                               "--model", "precise"})
                             .at(0)
                             .at("sun");
        EXPECT_EQ(sun.at("states").at("sunrise_sunset"), "crosses") << date;
        EXPECT_NE(sun.at("sunrise").is_null(), sun.at("sunset").is_null()) << date;
        EXPECT_GT(sun.at("day_length_s").get<double>(), 20 * 3600.0) << date;
        EXPECT_LT(sun.at("day_length_s").get<double>(), 24 * 3600.0) << date;
    }
    std::string out, err;
    EXPECT_EQ(RunCli({"--lat", "51.48", "--lon", "0", "--date", "0001-01-01", "--time", "00:00",
                      "--offset", "+00:00", "--model", "precise"},
                     out, err),
              2);
    EXPECT_EQ(err, "the report's first whole day is 0001-01-02 at longitude 0 in zone +00:00: "
                   "0001-01-01 00:00:00 is before it\n");
    EXPECT_EQ(out, "");
}

TEST(AlmanacCli, UnknownModelIsACommandLineError) {
    const std::string err = "unknown model 'exact' for --model: expected classic or precise\n";
    std::string out, e;
    EXPECT_EQ(RunCli({"--model", "exact"}, out, e), 2);
    EXPECT_EQ(e, err);
    const TRun almanac = RunCommand(RunAlmanac, {"--lat", "1", "--lon", "2", "--model", "exact"});
    EXPECT_EQ(almanac.Status, 2);
    EXPECT_EQ(almanac.Err, err);
    EXPECT_EQ(almanac.Out, "");
    EXPECT_EQ(RunCli({"--height", "high"}, out, e), 2);
    EXPECT_EQ(e, "invalid height 'high' for --height: expected metres from -12000 to 100000\n");
}

// A fixed offset: one offset for every row, and the JSON names no zone.
TEST(AlmanacCli, FixedOffsetAndSpan) {
    const std::vector<json> rows = Rows({"--lat", "-33.87", "--lon", "151.21", "--offset", "+10:00",
                                         "--date", "2024-12-30", "--days", "4"});
    ASSERT_EQ(rows.size(), 4u);
    const char* const dates[] = {"2024-12-30", "2024-12-31", "2025-01-01", "2025-01-02"};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].at("date"), dates[i]);
        EXPECT_TRUE(rows[i].at("zone").is_null());
        EXPECT_EQ(rows[i].at("offsets"), json::array({"+10:00"}));
        const std::string sunrise = rows[i].at("sun").at("sunrise").at("local");
        EXPECT_EQ(sunrise.substr(0, 10), dates[i]);
        EXPECT_EQ(sunrise.substr(sunrise.size() - 6), "+10:00");
    }
}

// A machine zone named by bytes that are not UTF-8 (TZ as a name, or as the path of a zone
// file, which is then read): every JSON row reads back, its zone with U+FFFD for each broken
// sequence of the name and otherwise the row of the offset the C library takes from it; the
// table's heading shows the name's bytes as given, and the CSV, which names no zone, is the
// offset's.
TEST(AlmanacCli, ZoneNamesThatAreNotUtf8) {
    char folder[] = "/tmp/lumitra-zone-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string odd = std::string(folder) + "/\xC0\xAF\xF4\x90\x80\x80";
    const std::string file = odd + "/Kathmandu";
    ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
    ASSERT_EQ(symlink("/usr/share/zoneinfo/Asia/Kathmandu", file.c_str()), 0);
    const std::string shown =
        std::string(folder) + "/\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD/Kathmandu";
    const struct {
        std::string Tz, Name, Zone;
        const char* Offset; // that the C library takes from it
    } cases[] = {
        {"Europe/\xFF", "Europe/\xFF", "Europe/\uFFFD", "+00:00"},
        {"Odd\xE2\x82", "Odd\xE2\x82", "Odd\uFFFD", "+00:00"},
        {"\xED\xA0\x80", "\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", "+00:00"},
        {":" + file, file, shown, "+05:45"},
        {file, file, shown, "+05:45"},
    };
    // The classic model, whose rows are the same bit for bit whatever zone gives the offset.
    const std::vector<std::string> place = {"almanac", "--lat",   "27.7",       "--lon",
                                            "85.3",    "--date",  "2024-06-01", "--days",
                                            "3",       "--model", "classic"};
    const auto run = [&](const std::vector<std::string>& more, const std::string& tz) {
        std::vector<std::string> args = place;
        args.insert(args.end(), more.begin(), more.end());
        return RunProgram(LUMITRA_CLI_PATH, args,
                          {.Unset = {"LANG", "LC_*"}, .Set = {{"LC_ALL", "C"}, {"TZ", tz}}});
    };
    for (const auto& c : cases) {
        const std::string what = testing::PrintToString(c.Tz);
        const TRun rows = run({"--format", "json"}, c.Tz);
        EXPECT_EQ(rows.Status, 0) << what << ": " << rows.Err;
        const TRun fixed = run({"--format", "json", "--offset", c.Offset}, "UTC");
        std::istringstream lines(rows.Out), fixedLines(fixed.Out);
        int count = 0;
        for (std::string line, fixedLine;
             std::getline(lines, line) && std::getline(fixedLines, fixedLine); ++count) {
            ASSERT_TRUE(json::accept(line)) << what << ": " << line;
            const json row = json::parse(line);
            EXPECT_EQ(row.at("zone"), c.Zone) << what;
            json expected = json::parse(fixedLine);
            expected["zone"] = c.Zone;
            EXPECT_EQ(row, expected) << what;
        }
        EXPECT_EQ(count, 3) << what << ": " << rows.Out;
        const TRun text = run({}, c.Tz);
        EXPECT_EQ(text.Status, 0) << what << ": " << text.Err;
        EXPECT_NE(text.Out.find(", zone " + c.Name + ", model classic."), std::string::npos)
            << what << ": " << text.Out.substr(0, 200);
        EXPECT_EQ(run({"--format", "csv"}, c.Tz).Out,
                  run({"--format", "csv", "--offset", c.Offset}, "UTC").Out)
            << what;
    }
    EXPECT_EQ(unlink(file.c_str()), 0);
    EXPECT_EQ(rmdir(odd.c_str()), 0);
    EXPECT_EQ(rmdir(folder), 0);
}

} // namespace
