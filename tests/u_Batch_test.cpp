// The batch command in the process: requests given as text, rows collected.
#include "RunProgram.h"
#include "cli/u_AlmanacCli.h"
#include "batch/u_BatchRequests.h"
#include "cli/u_BatchCli.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <fcntl.h>
#include <unistd.h>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

TRun Batch(const std::string& input, const std::vector<std::string>& args) {
    return RunCommand(RunBatch, args, input);
}

// Writers that collect the rows in rows, and take every document.
TCommandWriters CollectingRows(std::string& rows) {
    return {.Rows =
                [&rows](const std::string& text) {
                    rows += text;
                    return true;
                },
            .Document = [](const std::string&) { return true; }};
}

std::vector<json> Lines(const std::string& out) {
    std::vector<json> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        rows.push_back(json::parse(line));
    return rows;
}

// The usage of the almanac and of the batch is one whole text, handed to the writer of
// documents (which a file never keeps part of), never to the writer of rows; a write of it
// that fails fails the command, with no message of the command's own.
TEST(Batch, UsageIsOneDocument) {
    struct Case {
        bool Batch; // else the almanac
        std::vector<std::string> Args;
        const char* Usage;
    };
    const Case cases[] = {
        {false, {"--help"}, AlmanacUsageText},
        {false, {"-h"}, AlmanacUsageText},
        {false, {"--lat", "1", "--days", "400", "--help"}, AlmanacUsageText},
        {true, {"--help"}, BatchUsageText},
        {true, {"--jobs", "2", "-h"}, BatchUsageText},
    };
    for (const Case& c : cases) {
        for (const bool written : {true, false}) {
            std::string shown = c.Batch ? "batch" : "almanac";
            for (const std::string& a : c.Args)
                shown += " " + a;
            shown += written ? "" : " (the write failing)";
            std::vector<std::string> documents;
            std::string rows, err;
            const TCommandWriters write{.Rows =
                                            [&](const std::string& text) {
                                                rows += text;
                                                return true;
                                            },
                                        .Document =
                                            [&](const std::string& text) {
                                                documents.push_back(text);
                                                return written;
                                            }};
            char request[] =
                "{\"lat\": 1, \"lon\": 2, \"date\": \"2025-01-01\", \"tz\": \"UTC\"}\n";
            std::FILE* in = fmemopen(request, sizeof request - 1, "r");
            ASSERT_NE(in, nullptr) << std::strerror(errno);
            const int status =
                c.Batch ? RunBatch(c.Args, in, write, err) : RunAlmanac(c.Args, write, err);
            std::fclose(in);
            EXPECT_EQ(status, written ? ExitOk : ExitConversionError) << shown;
            EXPECT_EQ(documents, std::vector<std::string>{c.Usage}) << shown;
            EXPECT_EQ(rows, "") << shown;
            EXPECT_EQ(err, "") << shown;
        }
    }
}

// The same requests as JSON Lines and as CSV give the same rows, in either output format; the
// rows are those of the almanac for the same request.
TEST(Batch, JsonAndCsvRequestsGiveTheSameRows) {
    const std::string requests =
        "{\"id\": \"greenwich\", \"lat\": 51.48, \"lon\": -0.01, \"date\": \"2024-03-30\", "
        "\"days\": 3, \"tz\": \"Europe/London\"}\n"
        "{\"id\": \"sydney\", \"lat\": \"33.87S\", \"lon\": \"151.21E\", \"date\": \"2024-01-01\", "
        "\"offset\": \"+11:00\"}\n";
    const std::string csv = "id,lat,lon,date,days,tz,offset\r\n"
                            "greenwich,51.48,-0.01,2024-03-30,3,Europe/London,\r\n"
                            "\"sydney\",33.87S,151.21E,2024-01-01,,,+11:00\r\n";
    for (const char* format : {"json", "csv"}) {
        const TRun a = Batch(requests, {"--format", format});
        const TRun b = Batch(csv, {"--format", format});
        EXPECT_EQ(a.Status, 0) << a.Err;
        ASSERT_FALSE(a.Out.empty());
        // Only the line numbers differ: the CSV has its header on line 1.
        std::string shifted = b.Out;
        for (const auto& [from, to] : {std::pair{"\"line\":2", "\"line\":1"},
                                       {"\"line\":3", "\"line\":2"},
                                       {",2,2024", ",1,2024"},
                                       {",3,2024", ",2,2024"}})
            for (std::size_t at; (at = shifted.find(from)) != std::string::npos;)
                shifted.replace(at, std::string(from).size(), to);
        EXPECT_EQ(a.Out, shifted) << format;
    }
    const std::vector<json> rows = Lines(Batch(requests, {}).Out);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].at("id"), "greenwich");
    EXPECT_EQ(rows[1].at("offsets"), json::array({"+00:00", "+01:00"}));
    EXPECT_EQ(rows[3].at("id"), "sydney");
    // The almanac's own row for the same place and day, with the id and line before it.
    const TRun almanac =
        RunCommand(RunAlmanac, {"--lat", "51.48", "--lon", "-0.01", "--tz", "Europe/London",
                                "--date", "2024-03-31", "--format", "json"});
    ASSERT_EQ(almanac.Status, 0) << almanac.Err;
    json expected = json::parse(almanac.Out);
    json got = rows[1];
    got.erase("id");
    got.erase("line");
    EXPECT_EQ(got, expected);
}

// Coordinates given as texts with the Arabic decimal separator (U+066B), in JSON Lines and in
// CSV, give the rows of the same place written as numbers; a second separator is the
// almanac's error, naming the text.
TEST(Batch, ArabicDecimalSeparatorInTextCoordinates) {
    const std::string rest = ", \"date\": \"2025-03-20\", \"days\": 2, \"tz\": \"Africa/Cairo\"}\n";
    const TRun want = Batch("{\"id\": \"cairo\", \"lat\": 30.0444, \"lon\": 31.2357" + rest, {});
    ASSERT_EQ(want.Status, 0) << want.Err;
    ASSERT_EQ(Lines(want.Out).size(), 2u);
    const TRun lines = Batch(
        "{\"id\": \"cairo\", \"lat\": \"30\u066B0444\", \"lon\": \"31\u066B2357E\"" + rest, {});
    EXPECT_EQ(lines.Status, 0) << lines.Err;
    EXPECT_EQ(lines.Out, want.Out);
    const TRun csv = Batch("lat,id,lon,date,days,tz\n30\u066B0444N,cairo,31\u066B"
                           "2357,2025-03-20,2,Africa/Cairo\n",
                           {});
    EXPECT_EQ(csv.Status, 0) << csv.Err;
    std::string shifted = csv.Out; // the CSV's header is line 1
    for (std::size_t at; (at = shifted.find("\"line\":2")) != std::string::npos;)
        shifted.replace(at, 8, "\"line\":1");
    EXPECT_EQ(shifted, want.Out);
    const TRun bad = Batch("{\"lat\": \"30\u066B0\u066B4\", \"lon\": 31" + rest, {});
    const std::vector<json> rows = Lines(bad.Out);
    ASSERT_EQ(rows.size(), 1u) << bad.Out;
    EXPECT_EQ(rows[0].at("error"), "invalid latitude '30\u066B0\u066B"
                                   "4' for lat: expected degrees, north positive, such as "
                                   "51.5, 51,5, 51.5N, 51\u00B030'N, 51 30 0 N or 51:30:00N");
}

// Rows come out in the order of the requests and of their days, whatever the number of
// threads, byte for byte: requests of 1 and of 400 days mixed, shuffled.
TEST(Batch, OrderAndBytesWhateverTheThreads) {
    std::mt19937 random(7);
    std::string input;
    for (int i = 0; i < 60; ++i) {
        const int days = random() % 4 == 0 ? 400 : 1;
        input += "{\"id\": " + std::to_string(i) +
                 ", \"lat\": " + std::to_string(int(random() % 120) - 60) +
                 ", \"lon\": " + std::to_string(int(random() % 360) - 180) +
                 ", \"date\": \"2024-12-01\", \"offset\": \"+00:00\", \"days\": " +
                 std::to_string(days) + "}\n";
    }
    const TRun one = Batch(input, {"--jobs", "1"});
    const TRun many = Batch(input, {"--jobs", "7"});
    EXPECT_EQ(one.Status, 0);
    EXPECT_EQ(one.Out, many.Out);
    int lastId = -1;
    std::string lastDate;
    for (const json& row : Lines(many.Out)) {
        const int id = row.at("id");
        const std::string date = row.at("date");
        EXPECT_TRUE(id > lastId || (id == lastId && date > lastDate)) << id << " " << date;
        lastId = id;
        lastDate = date;
    }
    EXPECT_EQ(lastId, 59);
}

// Each kind of bad request gives one error row in its place, with the message the almanac
// command gives; the others give their rows; the exit status is 1 and the summary counts.
TEST(Batch, ErrorRows) {
    const std::string good = "{\"lat\": 1, \"lon\": 2, \"date\": \"2024-06-01\", \"tz\": \"UTC\"}";
    const struct {
        std::string Line;
        std::string Error;
    } cases[] = {
        {"{\"lat\": 95, \"lon\": 0, \"date\": \"2024-06-01\", \"tz\": \"UTC\"}",
         "latitude '95' for lat is outside -90 to 90"},
        {"{\"lat\": \"51.48E\", \"lon\": 0, \"date\": \"2024-06-01\", \"tz\": \"UTC\"}",
         "invalid latitude '51.48E' for lat: expected degrees, north positive, such as 51.5, "
         "51,5, 51.5N, 51\u00B030'N, 51 30 0 N or 51:30:00N"},
        {"{\"lat\": 1, \"lon\": \"200W\", \"date\": \"2024-06-01\", \"tz\": \"UTC\"}",
         "longitude '200W' for lon is outside -180 to 180"},
        {"{\"lat\": 1, \"lon\": 2, \"date\": \"2024-02-30\", \"tz\": \"UTC\"}",
         "invalid date '2024-02-30' for date: expected YYYY-MM-DD, a day of the years 1 to 9999"},
        {"{\"lat\": 1, \"lon\": 2, \"date\": \"today\", \"tz\": \"UTC\"}",
         "invalid date 'today' for date: expected YYYY-MM-DD, a day of the years 1 to 9999"},
        {"{\"lat\": 1, \"lon\": 2, \"date\": \"2024-06-01\", \"days\": 0, \"tz\": \"UTC\"}",
         "invalid count '0' for days: expected a whole number from 1 to 36600"},
        {"{\"lat\": 1, \"lon\": 2, \"date\": \"2024-06-01\", \"days\": 40000, \"tz\": \"UTC\"}",
         "invalid count '40000' for days: expected a whole number from 1 to 36600"},
        {"{\"lat\": 1, \"lon\": 2, \"date\": \"2024-06-01\", \"tz\": \"Mars/Olympus\"}",
         "unknown time zone 'Mars/Olympus' for tz"},
        {"{\"lat\": 1, \"lon\": 2, \"date\": \"2024-06-01\", \"offset\": \"+5 h\"}",
         "invalid offset '+5 h' for offset: expected +HH:MM, -HH:MM, +HHMM, +H (an hour without a "
         "sign is east), Z, UTC or UTC+HH:MM"},
        {"{\"lat\": 1, \"lon\": 2, \"date\": \"2024-06-01\", \"offset\": \"-19\"}",
         "offset '-19' for offset is outside -18:00 to +18:00"},
        {"{\"lat\": 1, \"lon\": 2, \"date\": \"2024-06-01\", \"tz\": \"UTC\", \"offset\": "
         "\"+01:00\"}",
         "keys 'tz' and 'offset' cannot be given together"},
        {"{\"lat\": 1, \"lon\": 2, \"date\": \"2024-06-01\"}",
         "the request needs 'tz' or 'offset'"},
        {"{\"lat\": 1, \"lon\": 2, \"date\": \"2024-06-01\", \"offset\": \" \"}",
         "the request needs 'tz' or 'offset'"},
        {"{\"lat\": 1, \"lon\": 2, \"tz\": \"UTC\"}", "the request needs 'date'"},
        {"{\"lat\": 1, \"lon\": 2, \"date\": \"2024-06-01\", \"tz\": \"UTC\", \"lattitude\": 3}",
         "unknown key 'lattitude' in the request"},
        {"{\"lat\": 1, \"lon\": [2], \"date\": \"2024-06-01\", \"tz\": \"UTC\"}",
         "the value of 'lon' is neither a string nor a number"},
        {"{\"lat\": 1, \"lon\": 2,", "the request is not a JSON object"},
        {"[1, 2]", "the request is not a JSON object"},
        {"{\"lat\": \"\xC3\x28\", \"lon\": 2, \"date\": \"2024-06-01\", \"tz\": \"UTC\"}",
         "the line is not valid UTF-8"},
        {"{\"id\": \"a\xFF\", \"lat\": 1, \"lon\": 2, \"date\": \"2024-06-01\", \"tz\": \"UTC\"}",
         "the line is not valid UTF-8"},
        {"{\"lat\": 1, \"lon\": 2, \"date\": \"2024-06-01\", \"tz\": \"Europe/\xED\xA0\x80\"}",
         "the line is not valid UTF-8"},
        {"{\"id\": \"" + std::string(70000, 'x') + "\"}", "the line is longer than 65536 bytes"},
        {"{\"lat\": 1, \"lon\": 2, \"date\": \"9999-12-31\", \"tz\": \"UTC\"}",
         "the almanac ends at 9999-12-30 at longitude 2 in zone UTC: date 9999-12-31 is past it"},
    };
    std::string input = good + "\n";
    for (const auto& c : cases)
        input += c.Line + "\n" + good + "\n";
    const TRun run = Batch(input, {"--jobs", "3"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "lumitra batch: " + std::to_string(2 * std::size(cases) + 1) +
                           " requests, " + std::to_string(std::size(cases)) + " failed\n");
    const std::vector<json> rows = Lines(run.Out);
    ASSERT_EQ(rows.size(), 2 * std::size(cases) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const json& error = rows[2 * i + 1];
        const long line = long(2 * i + 2);
        EXPECT_EQ(
            error,
            json({{"id", line}, {"line", line}, {"model", "precise"}, {"error", cases[i].Error}}))
            << cases[i].Line.substr(0, 80);
        EXPECT_EQ(rows[2 * i + 2].at("date"), "2024-06-01");
    }
}

// An error row carries the request's id wherever it can be read, so that it can be joined
// back: found before the values are looked at (an unknown key, a nested value, a key twice)
// as after; an id that cannot be read (given twice, neither a string nor a number, longer than
// a row may carry) gives the line number, and the error names the id. Values and keys too long
// for any request are named without being quoted whole.
TEST(Batch, ErrorRowsKeepTheIdWhereItCanBeRead) {
    const std::string rest = R"("lon": 2, "date": "2024-06-01", "tz": "UTC")";
    const std::string longId(MaxIdBytes - 2, 'i'); // with its quotes, the longest a row takes
    const struct {
        std::string Line;
        json Id; // null: the line number
        std::string Error;
    } cases[] = {
        {R"({"id": "x", "timezone": "UTC", "lat": 1, )" + rest + "}", "x",
         "unknown key 'timezone' in the request"},
        {R"({"lat": {"a": 1}, "id": 12, )" + rest + "}", 12,
         "the value of 'lat' is neither a string nor a number"},
        {R"({"id": "y", "lat": 10, "lat": 20, )" + rest + "}", "y", "key 'lat' twice in the request"},
        {R"({"id": "z", "lat": 10, "l\u0061t": 20, )" + rest + "}", "z",
         "key 'lat' twice in the request"},
        {R"({"id": 1, "id": 2, "lat": 1, )" + rest + "}", nullptr, "key 'id' twice in the request"},
        {R"({"id": true, "lat": 1, )" + rest + "}", nullptr,
         "the value of 'id' is neither a string nor a number"},
        {R"({"id": ")" + longId + R"(", "lat": 1, )" + rest + "}", nullptr, ""},
        {R"({"id": ")" + longId + R"(i", "lat": 1, )" + rest + "}", nullptr,
         "the id is longer than 1024 bytes as a row writes it"},
        {R"({"id": ")" + std::string(600, '"') + R"(", "lat": 1, )" + rest + "}", nullptr,
         "the request is not a JSON object"},
        // 550 backslashes: written back escaped, 1,102 bytes with the quotes
        {R"({"id": ")" + std::string(1100, '\\') + R"(", "lat": 1, )" + rest + "}", nullptr,
         "the id is longer than 1024 bytes as a row writes it"},
        {R"({"id": "w", "lat": ")" + std::string(300, '1') + R"(", )" + rest + "}", "w",
         "the value of 'lat' is longer than 256 bytes"},
        {R"({"id": "v", ")" + std::string(100, 'k') + R"(": 1, "lat": 1, )" + rest + "}", "v",
         "unknown key '" + std::string(40, 'k') + "\u2026' in the request"},
    };
    std::string input;
    for (const auto& c : cases)
        input += c.Line + "\n";
    const TRun run = Batch(input, {"--jobs", "2"});
    const std::vector<json> rows = Lines(run.Out);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const long line = long(i + 1);
        if (c.Error.empty()) {
            EXPECT_EQ(rows[i].at("id"), c.Line.substr(8, MaxIdBytes - 2)) << line;
            EXPECT_FALSE(rows[i].contains("error")) << line;
            continue;
        }
        EXPECT_EQ(rows[i].at("id"), c.Id.is_null() ? json(line) : c.Id) << line;
        EXPECT_EQ(rows[i].value("error", ""), c.Error) << line;
    }
}

// Requests mangled at random, read both by the batch and by nlohmann's parser: every line gives
// its rows or its error row, and wherever the parser finds one object with one id that is a
// string or a number, the rows carry that id (a number as written, the same value).
TEST(Batch, MangledRequestsAgreeWithTheParser) {
    const std::string seeds[] = {
        R"({"id": "a\"b\\c\u00e9", "lat": 1.5e1, "lon": -2, "date": "2024-06-01", "tz": "UTC"})",
        R"({ "lat" : "51°28'N" , "id" : -12.5E-3 , "lon" : 0, "date": "2024-06-01", "offset": "+01:00" })",
        R"({"id": 7, "lat": 1, "lon": 2, "date": "2024-06-01", "tz": "UTC", "days": null})",
    };
    const std::string noise = "{}[]\",:\\ 0123456789eE+-.tfnu\t";
    std::mt19937 random(25);
    std::vector<std::string> lines;
    for (int i = 0; i < 3000; ++i) {
        std::string line = seeds[i % std::size(seeds)];
        for (int k = int(random() % 4); k >= 0; --k) {
            const std::size_t at = random() % (line.size() + 1);
            switch (random() % 3) {
            case 0: line.insert(at, 1, noise[random() % noise.size()]); break;
            case 1: line.erase(std::min(at, line.size() - 1), 1); break;
            default: line.insert(at, line.substr(at, random() % 12)); break;
            }
        }
        if (line.find('\n') == std::string::npos && line.find('\r') == std::string::npos)
            lines.push_back(line);
    }
    std::string input;
    for (const std::string& line : lines)
        input += line + "\n";
    const TRun run = Batch(input, {"--jobs", "2", "--fields", "sunrise"});
    std::vector<std::vector<json>> byLine(lines.size());
    for (const json& row : Lines(run.Out))
        byLine.at(row.at("line").get<std::size_t>() - 1).push_back(row);
    int compared = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        ASSERT_FALSE(byLine[i].empty()) << lines[i];
        const json parsed = json::parse(lines[i], nullptr, false);
        if (parsed.is_discarded() || !parsed.is_object())
            continue;
        // One "id" member only (nlohmann keeps the last of several; the noise cannot spell the
        // key with escapes).
        const bool once = lines[i].find("\"id\"") == lines[i].rfind("\"id\"");
        const auto id = parsed.find("id");
        if (id == parsed.end() || !(id->is_string() || id->is_number()) || !once)
            continue;
        for (const json& row : byLine[i]) {
            const json& got = row.at("id");
            if (id->is_string())
                EXPECT_EQ(got, *id) << lines[i];
            else
                EXPECT_EQ(got.get<double>(), id->get<double>()) << lines[i];
        }
        ++compared;
    }
    EXPECT_GT(compared, 300);
}

// Numeric ids come back exactly as they were written, so that distinct ones stay distinct.
TEST(Batch, NumericIdsAreWrittenBackAsWritten) {
    const std::string rest = R"("lat": 1, "lon": 2, "date": "2024-06-01", "tz": "UTC")";
    const std::string ids[] = {"12345678901234567890123", "12345678901234567890124", "1E2",
                               "-0", "1.50", "0.1e-7", "-123456789012345678901234567890"};
    std::string json, plain, csv = "id,lat,lon,date,tz\n";
    for (const std::string& id : ids) {
        json += "{\"id\": " + id + ", " + rest + "}\n";
        plain += "{\"id\":" + id + "," + rest + ",\"days\":1}\n"; // the quick reading
        csv += id + ",1,2,2024-06-01,UTC\n";
    }
    for (const std::string& input : {json, plain}) {
        std::istringstream rows(Batch(input, {"--jobs", "1"}).Out);
        std::string row;
        for (const std::string& id : ids) {
            ASSERT_TRUE(std::getline(rows, row));
            EXPECT_TRUE(row.starts_with("{\"id\":" + id + ",\"line\":")) << row;
        }
    }
    std::istringstream rows(Batch(csv, {"--format", "csv", "--jobs", "1"}).Out);
    std::string row;
    std::getline(rows, row); // the header
    for (const std::string& id : ids) {
        ASSERT_TRUE(std::getline(rows, row));
        EXPECT_TRUE(row.starts_with(id + ",")) << row;
    }
}

// A byte-order mark before the first request, JSON or CSV, is skipped.
TEST(Batch, AByteOrderMarkIsSkipped) {
    const std::string mark = "\xEF\xBB\xBF";
    const std::string request = R"({"id": "a", "lat": 1, "lon": 2, "date": "2024-06-01", "tz": "UTC"})";
    EXPECT_EQ(Batch(mark + request + "\n", {"--jobs", "1"}).Out,
              Batch(request + "\n", {"--jobs", "1"}).Out);
    const std::string csv = "id,lat,lon,date,tz\na,1,2,2024-06-01,UTC\n";
    const TRun marked = Batch(mark + csv, {"--format", "csv", "--jobs", "2"});
    EXPECT_EQ(marked.Status, 0) << marked.Err;
    EXPECT_EQ(marked.Out, Batch(csv, {"--format", "csv", "--jobs", "2"}).Out);
}

// CSV is read as RFC 4180 says: a quoted field may hold line breaks (the record goes on, the
// lines after it are counted), doubled quotes and commas; a quote elsewhere is an error row
// that keeps the id where it stands before the fault, and a record at fault ends at its line's
// end, whatever quotes follow on it. (JSON rows here: a CSV row cannot carry an id that holds
// a line break, below.)
TEST(Batch, CsvRecordsAsRfc4180) {
    const std::string input = "id,lat,lon,date,tz\n"
                              "\"two\nlines\",1,2,2024-06-01,UTC\n"   // lines 2-3
                              "\"q\"\"\r\nx\",1,2,2024-06-01,UTC\r\n" // 4-5
                              "b,\"1\",2,2024-06-01,UTC\n"            // 6
                              "c,1\"5,2,2024-06-01,UTC\n"             // 7
                              "d,\"1\"5,2,2024-06-01,UTC\n"           // 8
                              " \"e\",1,2,2024-06-01,UTC\n"           // 9
                              "f,1,2,2024-06-01,UTC,\n"               // 10
                              "h\"x,\"y,1,2024-06-01,UTC\n"           // 11: a quote opens late
                              "i,1,2,2024-06-01,UTC\n"                // 12
                              "g,1,2,\"2024-06-01,UTC\n";             // 13, to the end
    for (const char* jobs : {"1", "4"}) {
        const std::vector<json> rows = Lines(Batch(input, {"--fields", "sunrise", "--jobs", jobs}).Out);
        const struct {
            json Id;
            long Line;
            std::string Error;
        } expected[] = {
            {"two\nlines", 2, ""},
            {"q\"\r\nx", 4, ""},
            {"b", 6, ""},
            {"c", 7, "a quote inside a field that does not begin with one"},
            {"d", 8, "a quoted field goes on after its closing quote"},
            {9, 9, "a quote inside a field that does not begin with one"},
            {"f", 10, "the record has 6 fields, the header 5"},
            {11, 11, "a quote inside a field that does not begin with one"},
            {"i", 12, ""},
            {"g", 13, "a quoted field is not closed"},
        };
        ASSERT_EQ(rows.size(), std::size(expected)) << jobs;
        for (std::size_t i = 0; i < std::size(expected); ++i) {
            EXPECT_EQ(rows[i].at("id"), expected[i].Id) << i;
            EXPECT_EQ(rows[i].at("line"), expected[i].Line) << i;
            EXPECT_EQ(rows[i].value("error", ""), expected[i].Error) << i;
        }
    }
    // As CSV rows, an id that holds a line break would cut its row in two where the rows are
    // written whole: an error row with the line number in its place, from JSON requests too.
    const std::string csv = "id,lat,lon,date,tz\n\"a\nb\",1,2,2024-06-01,UTC\nc,1,2,2024-06-01,UTC\n";
    const std::string json =
        "{\"id\": \"a\\rb\", \"lat\": 1, \"lon\": 2, \"date\": \"2024-06-01\", \"tz\": \"UTC\"}\n";
    const std::string message = "\"the id holds a line break, which a CSV row cannot carry\"\r\n";
    const std::string out = Batch(csv, {"--format", "csv", "--fields", "sunrise"}).Out;
    EXPECT_NE(out.find("\r\n2,2,,,," + message), std::string::npos) << out;
    EXPECT_NE(out.find("\r\nc,4,2024-06-01,"), std::string::npos) << out;
    EXPECT_NE(Batch(json, {"--format", "csv", "--fields", "sunrise"}).Out.find("\r\n1,1,,,," + message),
              std::string::npos);
}

// A quoted field that runs past the record's bound is one error row: the record is read to the
// field's end, so that nothing inside it is taken for a request, the lines after it counted.
TEST(Batch, ARecordPastItsBoundIsOneErrorRow) {
    const std::string input = "id,lat,lon,date,tz\n"
                              "long,1,2,2024-06-01,\"" + std::string(40000, 'z') + "\n" +
                              "inner,51,0,2025-06-01,UTC\n" + std::string(40000, 'z') + "\"\n" +
                              "after,1,2,2024-06-01,UTC\n";
    for (const char* jobs : {"1", "4"}) {
        const std::vector<json> rows = Lines(Batch(input, {"--fields", "sunrise", "--jobs", jobs}).Out);
        ASSERT_EQ(rows.size(), 2u) << jobs;
        EXPECT_EQ(rows[0].at("line"), 2);
        EXPECT_EQ(rows[0].value("error", ""), "the line is longer than 65536 bytes");
        EXPECT_EQ(rows[1].at("id"), "after");
        EXPECT_EQ(rows[1].at("line"), 5);
        EXPECT_FALSE(rows[1].contains("error"));
    }
}

// An input made not to block (as a parent may hand it over) is waited for, not taken for a
// failed read, on one thread and on several.
TEST(Batch, ANonBlockingInputIsWaitedFor) {
    const std::string request =
        R"({"lat": 1, "lon": 2, "date": "2024-06-01", "tz": "UTC"})" "\n";
    for (const char* jobs : {"1", "3"}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        ASSERT_EQ(fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK), 0);
        std::thread feeder([&] {
            for (int i = 0; i < 3; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                (void)!write(ends[1], request.data(), request.size());
            }
            close(ends[1]);
        });
        std::FILE* in = fdopen(ends[0], "r");
        std::string rows, err;
        const TCommandWriters write = CollectingRows(rows);
        const int status = RunBatch({"--jobs", jobs}, in, write, err);
        feeder.join();
        std::fclose(in);
        EXPECT_EQ(status, 0) << jobs << ": " << err;
        EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3) << jobs;
    }
}

// The rows of a request come out while the next one is only half there on an open input, on
// one thread and on several: the half line does not hold them back. (The feeder waits for the
// row at most a minute, a guard against a hang, before it sends the rest.)
TEST(Batch, AHalfLineDoesNotHoldRowsBack) {
    const std::string request =
        R"({"lat": 1, "lon": 2, "date": "2024-06-01", "tz": "UTC"})" "\n";
    for (const char* jobs : {"1", "3"}) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        std::mutex lock;
        std::condition_variable arrived;
        bool rowSeen = false, seenBeforeTheRest = false;
        std::thread feeder([&] {
            const std::string first = request + request.substr(0, 20);
            (void)!write(ends[1], first.data(), first.size());
            {
                std::unique_lock<std::mutex> hold(lock);
                seenBeforeTheRest =
                    arrived.wait_for(hold, std::chrono::minutes(1), [&] { return rowSeen; });
            }
            const std::string rest = request.substr(20);
            (void)!write(ends[1], rest.data(), rest.size());
            close(ends[1]);
        });
        std::FILE* in = fdopen(ends[0], "r");
        std::string rows, err;
        const TCommandWriters write{.Rows =
                                        [&](const std::string& text) {
                                            const std::lock_guard<std::mutex> hold(lock);
                                            rows += text;
                                            rowSeen = rowSeen || !rows.empty();
                                            arrived.notify_all();
                                            return true;
                                        },
                                    .Document = [](const std::string&) { return true; }};
        const int status = RunBatch({"--jobs", jobs}, in, write, err);
        feeder.join();
        std::fclose(in);
        EXPECT_EQ(status, 0) << jobs << ": " << err;
        EXPECT_TRUE(seenBeforeTheRest) << jobs;
        EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 2) << jobs;
    }
}

// A stream that gives its text, then fails with EIO.
struct TFailingInput {
    std::string Text;
    std::size_t At = 0;
};

std::FILE* FailingAfter(TFailingInput& input) {
    const cookie_io_functions_t io{
        .read = [](void* cookie, char* buffer, std::size_t size) -> ssize_t {
            auto& in = *static_cast<TFailingInput*>(cookie);
            if (in.At == in.Text.size()) {
                errno = EIO;
                return -1;
            }
            const std::size_t n = std::min(size, in.Text.size() - in.At);
            std::memcpy(buffer, in.Text.data() + in.At, n);
            in.At += n;
            return ssize_t(n);
        },
        .write = nullptr,
        .seek = nullptr,
        .close = nullptr};
    return fopencookie(&input, "r", io);
}

// A read of the input that fails ends the run as the input's end would, its requests so far
// answered, and with status 1 and the reason.
TEST(Batch, AFailedReadIsAnError) {
    const std::string request =
        R"({"lat": 1, "lon": 2, "date": "2024-06-01", "tz": "UTC", "days": 150})" "\n";
    TFailingInput input;
    for (int i = 0; i < 40; ++i)
        input.Text += request;
    const struct {
        std::function<std::FILE*()> Open;
        std::string Error;
        long Requests;
    } cases[] = {
        {[&] { return FailingAfter(input); }, "Input/output error", 40},
        {[] { return std::fopen("/", "r"); }, "Is a directory", 0}, // a folder: reading fails
    };
    for (const auto& c : cases)
        for (const char* jobs : {"1", "3"}) {
            input.At = 0;
            std::FILE* in = c.Open();
            ASSERT_NE(in, nullptr);
            std::string rows, err;
            const int status = RunBatch({"--jobs", jobs}, in, CollectingRows(rows), err);
            std::fclose(in);
            EXPECT_EQ(status, ExitConversionError) << jobs;
            EXPECT_EQ(err, "Unable to read standard input: " + c.Error + ".\n" +
                               "lumitra batch: " + std::to_string(c.Requests) +
                               " requests, 0 failed\n")
                << jobs;
            EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), c.Requests * 150) << jobs;
        }
}

// The progress line: on a terminal, unasked, kept in place (each text begins with a carriage
// return and clears the rest of the line) and cleared at the end; elsewhere only with
// --progress, as whole lines, at most one a second; never in the rows or the summary. The
// requests come slowly, through a pipe, so that the run lasts some 1.2 seconds.
TEST(Batch, ProgressLine) {
    const std::string request =
        R"({"lat": 1, "lon": 2, "date": "2024-06-01", "tz": "UTC", "days": 3})" "\n";
    constexpr int Requests = 12;
    for (const bool terminal : {true, false})
        for (const bool asked : {false, true}) {
            int ends[2];
            ASSERT_EQ(pipe(ends), 0);
            std::thread feeder([&] {
                for (int i = 0; i < Requests; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    (void)!write(ends[1], request.data(), request.size());
                }
                close(ends[1]);
            });
            std::FILE* in = fdopen(ends[0], "r");
            std::vector<std::string> told;
            std::string rows, err;
            TCommandWriters write = CollectingRows(rows);
            write.Progress = [&](const std::string& text) { told.push_back(text); };
            write.ProgressToTerminal = terminal;
            std::vector<std::string> args{"--jobs", "2"};
            if (asked)
                args.push_back("--progress");
            const int status = RunBatch(args, in, write, err);
            feeder.join();
            std::fclose(in);
            const std::string shown = std::string(terminal ? "terminal" : "no terminal") +
                                      (asked ? ", asked" : "");
            EXPECT_EQ(status, 0) << shown;
            EXPECT_EQ(err, "lumitra batch: 12 requests, 0 failed\n") << shown;
            EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 3 * Requests) << shown;
            if (!terminal && !asked) {
                EXPECT_TRUE(told.empty()) << shown;
                continue;
            }
            ASSERT_GE(told.size(), terminal ? 3u : 1u) << shown;
            if (terminal) {
                EXPECT_EQ(told.back(), "\r\x1b[K") << shown;
            }
            long last = 0;
            double lastSeconds = -1;
            for (std::size_t i = 0; i + (terminal ? 1 : 0) < told.size(); ++i) {
                const std::string& t = told[i];
                const std::string head = terminal ? "\rlumitra batch: " : "lumitra batch: ";
                EXPECT_TRUE(t.starts_with(head)) << shown << ": " << t;
                EXPECT_TRUE(t.ends_with(terminal ? "\x1b[K" : "\n")) << shown << ": " << t;
                EXPECT_NE(t.find(" rows, 0 failed, "), std::string::npos) << t;
                EXPECT_LE(t.size() - (terminal ? 4 : 1), 79u) << t; // within 80 columns
                const long read = std::stol(t.substr(head.size()));
                EXPECT_GE(read, last) << t;
                EXPECT_LE(read, Requests) << t;
                // Told no more often than its interval, by the line's own elapsed seconds (of one
                // decimal).
                const double seconds = std::stod(t.substr(t.rfind(", ") + 2));
                EXPECT_GE(seconds - lastSeconds, terminal ? 0.15 : 0.85) << t;
                lastSeconds = seconds;
                last = read;
            }
        }
}

// However a request's JSON is written (spacing, escapes, number forms), its rows carry the
// id and the place the JSON says, a numeric id exactly as written, and a bad value is named as
// it was written; a key given twice (however it is written) is an error, and of unknown keys
// the first is named.
TEST(Batch, JsonFormsOfOneRequest) {
    const std::string rest = R"("lon": 2, "date": "2024-06-01", "tz": "UTC")";
    const struct {
        std::string Line;
        json Id;    // as the row carries it: the request's, or its line
        double Lat; // the row's latitude, where it has rows
        std::string Error;
        std::string IdText = ""; // the id's text in the row, where it is not Id.dump()
    } cases[] = {
        {R"({"id": 7, "lat": 51.480, )" + rest + "}", 7, 51.48, ""},
        {R"({ "id" :"a" ,	"lat":5.148e1 , )" + rest + " }", "a", 51.48, ""},
        {R"({"id": "a\"b\\c\u00e9\ud83c\udf19", "lat": 1, )" + rest + "}",
         "a\"b\\c\u00e9\U0001F319", 1, ""},
        {R"({"id": "\u0041", "lat": "51.48N", )" + rest + "}", "A", 51.48, ""},
        {R"({"id": -0, "lat": -0.5, )" + rest + "}", 0, -0.5, "", "-0"},
        {R"({"id": 1e0, "lat": 1, )" + rest + "}", 1.0, 1, "", "1e0"},
        {R"({"id": 12345678901234567890123, "lat": 1, )" + rest + "}", 0, 1, "",
         "12345678901234567890123"},
        {R"({"id": null, "lat": 1, "lat": 3, )" + rest + "}", 8, 0, "key 'lat' twice in the request"},
        {R"({"lat": 95.50, )" + rest + "}", 9, 0, "latitude '95.50' for lat is outside -90 to 90"},
        {R"({"lat": 1, "days": 2.0, )" + rest + "}", 10, 0,
         "invalid count '2.0' for days: expected a whole number from 1 to 36600"},
        {R"({"lat": 1, "days": "3", )" + rest + "}", 11, 1, ""},
        {R"({"lat": 1, )" + rest + R"(, "dat\u0065": 5})", 12, 0, "key 'date' twice in the request"},
        {R"({"lat": true, )" + rest + "}", 13, 0,
         "the value of 'lat' is neither a string nor a number"},
        {R"({"lat": 1, )" + rest + "} x", 14, 0, "the request is not a JSON object"},
        {R"({"lat": 01, )" + rest + "}", 15, 0, "the request is not a JSON object"},
        {R"({"lat": 1, "zz": 1, "aa": 2, )" + rest + "}", 16, 0, "unknown key 'zz' in the request"},
        // escapes that would decode to a lone surrogate, not UTF-8
        {R"({"id": "a\udc00", "lat": 1, )" + rest + "}", 17, 0, "the request is not a JSON object"},
        {R"({"id": "\ud83c", "lat": 1, )" + rest + "}", 18, 0, "the request is not a JSON object"},
        {R"({"lat": 1, "lon": 2, "date": "2024-06-01", "tz": "Europe/\ud800"})", 19, 0,
         "the request is not a JSON object"},
    };
    std::string input;
    for (const auto& c : cases)
        input += c.Line + "\n";
    const std::string out = Batch(input, {"--jobs", "1"}).Out;
    EXPECT_EQ(out, Batch(input, {"--jobs", "3"}).Out);
    std::vector<std::string> texts;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        texts.push_back(line);
    // The request of three days gives three rows; keep its first.
    texts.erase(texts.begin() + 11, texts.begin() + 13);
    ASSERT_EQ(texts.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const json row = json::parse(texts[i]);
        if (c.Error.empty()) {
            // The id's text as well as its value: "-0", 1e0 and a number past any integer
            // type's are written back as they were written.
            const std::string id = c.IdText.empty() ? c.Id.dump() : c.IdText;
            EXPECT_TRUE(texts[i].starts_with("{\"id\":" + id + ",")) << texts[i];
            EXPECT_EQ(row.at("latitude_deg"), c.Lat) << c.Line;
        } else {
            EXPECT_EQ(row.value("error", ""), c.Error) << c.Line;
        }
        EXPECT_EQ(row.at("line"), long(i + 1)) << c.Line;
    }
}

// A request read by the quick way (a flat object of plain values) gives the same row as the
// same request read by the full parser, here forced by writing its first key's first letter
// as an escape.
TEST(Batch, PlainAndEscapedRequestsGiveTheSameRows) {
    const std::string rest = R"("date": "2024-06-01", "tz": "UTC")";
    const std::string lines[] = {
        R"({"lat": -0, "lon": -0, )" + rest + "}",
        R"({"lat": -0.0, "lon": -0e0, )" + rest + "}",
        R"({"lat": 1.50, "lon": 2E+1, )" + rest + "}",
        R"({"id": null, "id": "b", "lat": 1, "lon": 2, )" + rest + "}",
        "{\"lat\":\t1,\r\"lon\": 2, " + rest + "}",
        R"({"lat": 1, "lon": 2, "id": 123456789012345678, )" + rest + "}",
        R"({"lat": 1, "lon": 2, "id": 1234567890123456789, )" + rest + "}",
        R"({"lat": 1, "lon": 2, "id": -5, )" + rest + "}",
        R"({"lat": 1, "lon": 2, "days": 2, "days": 3, )" + rest + "}",
        R"({"lat": 100.0, "lon": 2, )" + rest + "}",
        R"({"lat": 1, "lon": 2, "days": 1.5, )" + rest + "}",
        R"({"lat": 1, "lon": 2, "offset": "+01:00", )" + rest + "}",
        R"({"lat": "1S", "lon": "2.5W", "id": "x y", )" + rest + "}",
        // past a double's range, and below it
        R"({"lat": 1, "lon": 2, "id": 1E400, )" + rest + "}",
        R"({"lat": 1e-400, "lon": 2, "id": 1e-400, )" + rest + "}",
    };
    for (const std::string& line : lines) {
        const std::size_t key = line.find('"') + 1;
        const std::string escaped = line.substr(0, key) + "\\u00" +
                                    (std::ostringstream() << std::hex << int(line[key])).str() +
                                    line.substr(key + 1);
        const TRun plain = Batch(line + "\n", {"--jobs", "1"});
        const TRun full = Batch(escaped + "\n", {"--jobs", "1"});
        EXPECT_EQ(plain.Out, full.Out) << line << "\n" << escaped;
        EXPECT_EQ(plain.Err, full.Err) << line;
    }
}

// The model of the run computes every request's rows, the same whatever the threads.
TEST(Batch, PreciseModel) {
    const std::string input = "{\"id\":\"a\",\"lat\":51.48,\"lon\":-0.01,\"date\":\"2024-06-01\","
                              "\"days\":120,\"tz\":\"Europe/London\"}\n"
                              "{\"id\":\"b\",\"lat\":-33.87,\"lon\":151.21,\"date\":\"2024-06-01\","
                              "\"offset\":\"+10:00\"}\n";
    const TRun one = Batch(input, {"--model", "precise", "--jobs", "1"});
    const TRun many = Batch(input, {"--model", "precise", "--jobs", "4"});
    EXPECT_EQ(one.Status, 0) << one.Err;
    EXPECT_EQ(one.Out, many.Out);
    const std::vector<json> rows = Lines(one.Out);
    ASSERT_EQ(rows.size(), 121u);
    for (const json& row : rows)
        EXPECT_EQ(row.at("model"), "precise");
    const std::vector<json> error = Lines(Batch("{\"lat\": \"q\"}\n", {"--model", "precise"}).Out);
    ASSERT_EQ(error.size(), 1u);
    EXPECT_EQ(error[0].at("model"), "precise");
    const std::vector<json> classic = Lines(Batch(input, {"--model", "classic"}).Out);
    EXPECT_NE(classic[0].at("sun").at("sunrise"), rows[0].at("sun").at("sunrise"));
    EXPECT_EQ(classic[0].at("model"), "classic");
    // The precise model is the batch's default.
    EXPECT_EQ(Batch(input, {"--jobs", "2"}).Out, one.Out);
}

// A request's rows do not depend on the requests before it: on one thread, which keeps one
// sky from request to request, each of a pair gives the rows it gives alone, in either order.
// The sky kept from Auckland's days at Mexico's longitude starts less than its margin before
// Guayaquil's first day, where that day's searches look; zones at +14 and -12 reach far into
// the UTC days beside their dates.
TEST(Batch, PreciseRowsDoNotDependOnTheRequestBefore) {
    const std::pair<std::string, std::string> pairs[] = {
        {R"({"id":"p2782","lat":15.1474,"lon":-102.9375,"date":"2026-07-24","days":3,"tz":"Pacific/Auckland"})",
         R"({"id":"p2783","lat":8.0073,"lon":-151.5408,"date":"2026-07-21","days":5,"tz":"America/Guayaquil"})"},
        {R"({"id":"east","lat":1.87,"lon":-157.36,"date":"2026-03-10","days":2,"tz":"Pacific/Kiritimati"})",
         R"({"id":"west","lat":0.19,"lon":-176.48,"date":"2026-03-08","days":4,"tz":"Etc/GMT+12"})"},
    };
    const auto alone = [](const std::string& request, int line) {
        const TRun run = Batch(request + "\n", {"--model", "precise", "--jobs", "1"});
        EXPECT_EQ(run.Status, 0) << request << ": " << run.Out;
        std::string out = run.Out;
        const std::string from = "\"line\":1,", to = "\"line\":" + std::to_string(line) + ",";
        for (std::size_t at = out.find(from); at != std::string::npos;
             at = out.find(from, at + to.size()))
            out.replace(at, from.size(), to);
        return out;
    };
    for (const auto& [a, b] : pairs)
        for (const auto& [first, second] : {std::pair{a, b}, std::pair{b, a}}) {
            const TRun both =
                Batch(first + "\n" + second + "\n", {"--model", "precise", "--jobs", "1"});
            EXPECT_EQ(both.Err, "lumitra batch: 2 requests, 0 failed\n") << first << "\n" << second;
            EXPECT_EQ(both.Out, alone(first, 1) + alone(second, 2)) << first << "\n" << second;
        }
}

// Precise requests of random places and dates from 1900 to 2100, with spans that touch,
// overlap, lie inside one another and apart, in zones far east and far west: every request's
// rows are the same bytes in random order as in date order, on one thread as on four, and as
// the request gives them alone.
TEST(Batch, PreciseRowsWhateverTheOrderOfTheRequests) {
    std::mt19937 random(2024);
    const char* const zones[] = {"Pacific/Kiritimati", "Etc/GMT+12",    "Pacific/Auckland",
                                 "America/Guayaquil",  "Europe/London", "Asia/Kathmandu"};
    struct TRequest {
        int Day; // from 1900-01-01
        std::string Line;
    };
    std::vector<TRequest> requests;
    const auto add = [&](int day, int days, const char* zone) {
        const double lat = std::uniform_real_distribution<double>(-66, 66)(random);
        const double lon = std::uniform_real_distribution<double>(-180, 180)(random);
        const int year = 1900 + day / 366, dayOfYear = day % 366;
        char date[40];
        std::snprintf(date, sizeof date, "%04d-%02d-%02d", year % 10000, 1 + dayOfYear / 31 % 12,
                      1 + dayOfYear % 31 % 28);
        const json request = {{"id", requests.size()}, {"lat", lat},   {"lon", lon},
                              {"date", date},          {"days", days}, {"tz", zone}};
        requests.push_back({year * 400 + dayOfYear, request.dump()});
    };
    for (int i = 0; i < 60; ++i) {
        const int day = std::uniform_int_distribution<int>(0, 200 * 366)(random);
        const char* zone = zones[i % std::size(zones)];
        add(day, 1 + i % 3, zone);
        add(day + 1 + i % 3, 2, zones[(i + 1) % std::size(zones)]); // touching
        add(day + 1, 1, zone);                                      // inside or overlapping
    }
    const auto rowsById = [](const std::string& out) {
        std::vector<std::vector<std::string>> rows;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) {
            json row = json::parse(line);
            const std::size_t id = row.at("id").get<std::size_t>();
            row.erase("line");
            rows.resize(std::max(rows.size(), id + 1));
            rows[id].push_back(row.dump());
        }
        return rows;
    };
    const auto run = [&](const std::vector<TRequest>& order, const char* jobs) {
        std::string input;
        for (const TRequest& r : order)
            input += r.Line + "\n";
        const TRun batch = Batch(input, {"--model", "precise", "--jobs", jobs});
        EXPECT_EQ(batch.Status, 0) << batch.Err;
        return rowsById(batch.Out);
    };
    std::vector<TRequest> shuffled = requests, sorted = requests;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const TRequest& a, const TRequest& b) { return a.Day < b.Day; });
    const auto byDate = run(sorted, "1");
    ASSERT_EQ(byDate.size(), requests.size());
    EXPECT_EQ(run(shuffled, "1"), byDate);
    EXPECT_EQ(run(shuffled, "4"), byDate);
    for (std::size_t id = 0; id < requests.size(); id += 7)
        EXPECT_EQ(run({requests[id]}, "1")[id], byDate[id]) << requests[id].Line;
}

// Without errors the status is 0; a bad command line is 2 and reads nothing.
std::vector<std::string> CsvFields(std::string line) {
    std::vector<std::string> fields;
    if (line.ends_with("\r"))
        line.pop_back();
    std::size_t from = 0;
    for (std::size_t comma; (comma = line.find(',', from)) != std::string::npos; from = comma + 1)
        fields.push_back(line.substr(from, comma - from));
    fields.push_back(line.substr(from));
    return fields;
}

std::vector<std::vector<std::string>> CsvRecords(const std::string& out) {
    std::vector<std::vector<std::string>> records;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        records.push_back(CsvFields(line));
    return records;
}

// --fields in the batch: the CSV header follows the selection between id, line and date and
// the error column, every record (an error row's too) as long as the header, each value the
// full record's; a JSON row keeps the keys that place it and the members chosen, an error row
// is as it was; the same bytes on any number of threads. An unknown name is a bad command
// line.
TEST(Batch, FieldsAsked) {
    const std::string requests =
        "{\"id\": \"london\", \"lat\": 51.48, \"lon\": -0.01, \"date\": \"2024-03-30\", "
        "\"days\": 2, \"tz\": \"Europe/London\"}\n"
        "{\"id\": \"bad\", \"lat\": 91, \"lon\": 0, \"date\": \"2024-03-30\", \"tz\": \"UTC\"}\n"
        "{\"lat\": -33.87, \"lon\": 151.21, \"date\": \"2024-03-30\", \"offset\": \"+10:00\"}\n";
    const std::vector<std::string> classic = {"--model", "classic"};
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.end(), classic.begin(), classic.end());
        return Batch(requests, args);
    };
    const auto full = CsvRecords(run({"--format", "csv"}).Out);
    const TRun csv = run({"--format", "csv", "--fields", "sunset,sunrise,sunset"});
    EXPECT_EQ(csv.Status, 1) << csv.Err; // the bad request
    const auto chosen = CsvRecords(csv.Out);
    ASSERT_EQ(chosen.size(), 5u) << csv.Out;
    ASSERT_EQ(full.size(), chosen.size());
    EXPECT_EQ(chosen[0],
              (std::vector<std::string>{"id", "line", "date", "sunset", "sunset_azimuth_deg",
                                        "sunrise", "sunrise_azimuth_deg", "error"}));
    for (std::size_t r = 1; r < chosen.size(); ++r) {
        ASSERT_EQ(chosen[r].size(), chosen[0].size()) << r;
        for (std::size_t i = 0; i < chosen[0].size(); ++i) {
            const auto at = std::find(full[0].begin(), full[0].end(), chosen[0][i]);
            ASSERT_NE(at, full[0].end()) << chosen[0][i];
            EXPECT_EQ(chosen[r][i], full[r][std::size_t(at - full[0].begin())])
                << r << " " << chosen[0][i];
        }
    }
    EXPECT_EQ(chosen[3].back(), "latitude '91' for lat is outside -90 to 90");
    const std::vector<json> all = Lines(run({}).Out);
    const TRun one = run({"--fields", "moon_phase_name,offsets", "--jobs", "1"});
    EXPECT_EQ(one.Out, run({"--fields", "moon_phase_name,offsets", "--jobs", "3"}).Out);
    const std::vector<json> rows = Lines(one.Out);
    ASSERT_EQ(rows.size(), all.size());
    ASSERT_EQ(rows.size(), 4u);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        json expected = all[r];
        if (!all[r].contains("error")) {
            expected = json::object();
            for (const char* key : {"id", "line", "model", "date", "latitude_deg", "longitude_deg",
                                    "zone", "offsets"})
                expected[key] = all[r].at(key);
            expected["moon"]["phase_name"] = all[r].at("moon").at("phase_name");
        }
        EXPECT_EQ(rows[r], expected) << r;
    }
    const TRun unknown = Batch(requests, {"--fields", "sunrise,moonrse"});
    EXPECT_EQ(unknown.Status, 2);
    EXPECT_EQ(unknown.Err, "unknown field 'moonrse' for --fields; did you mean 'moonrise'?\n");
    EXPECT_EQ(unknown.Out, "");
}

TEST(Batch, StatusAndCommandLine) {
    const TRun ok =
        Batch("{\"id\":\"a\",\"lat\":1,\"lon\":2,\"date\":\"2024-06-01\",\"tz\":\"UTC\"}\n"
              "\n   \n",
              {});
    EXPECT_EQ(ok.Status, 0);
    EXPECT_EQ(ok.Err, "lumitra batch: 1 requests, 0 failed\n");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--format", "text"}, {"--jobs", "0"}, {"--model"}, {"--model", "exact"}, {"x"}}) {
        const TRun bad = Batch("", args);
        EXPECT_EQ(bad.Status, 2) << args[0];
        EXPECT_EQ(bad.Out, "");
    }
    // Each failed request counts once, also where one takes the memory of the one before.
    const std::string late = R"({"lat":1,"lon":2,"date":"9999-12-20","days":12,"tz":"UTC"})"
                             "\n";
    for (const char* jobs : {"1", "2"}) {
        const TRun failed = Batch(late + late + late, {"--jobs", jobs});
        EXPECT_EQ(failed.Status, 1);
        EXPECT_EQ(failed.Err, "lumitra batch: 3 requests, 3 failed\n") << jobs;
    }
    const TRun header = Batch("id,lat,lon,date,tz,colour\n", {});
    EXPECT_EQ(header.Status, 1);
    EXPECT_EQ(header.Err, "line 1: unknown column 'colour' in the CSV header\n");
}

} // namespace
