// The command line's one grammar, its dates counted from today, and the place the window
// keeps, as the programs show them: each command run as a process.
#include "RunProgram.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const std::string Cli = LUMITRA_CLI_PATH;

TRun Lumitra(const std::vector<std::string>& args, const TRunSetup& setup = {}) {
    return RunProgram(Cli, args, setup);
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of the test's own, removed at the end.
struct TTempDir {
    std::string Path;
    TTempDir() {
        char name[] = "/tmp/lumitra-place-XXXXXX";
        Path = mkdtemp(name);
    }
    ~TTempDir() { fs::remove_all(Path); }
};

// One place and offset written in each form of the grammar: 51.5 N, 0.125 W, +05:30.
struct TForms {
    const char* Lat;
    const char* Lon;
    const char* Offset;
};
const TForms Forms[] = {
    {"51.5", "-0.125", "+05:30"},
    {"51,5", "-0,125", "0530"},
    {"51\u00B030'N", "0\u00B007'30\"W", "+5:30"},
    {"51 30 0 N", "W 0 7 30", "UTC+05:30"},
    {"N51:30:00", "-0:07:30", "5:30"},
    {"51\u066B5", "0\u066B125W", "+0530"},
    {"51.5\u00B0", "-0\u00B07.5'", "UTC+5:30"},
};

std::vector<std::string> Batch(const TForms& f) {
    const json request = {{"id", "x"},          {"lat", f.Lat},         {"lon", f.Lon},
                          {"offset", f.Offset}, {"date", "2024-06-01"}, {"days", 2}};
    const TRun run = Lumitra({"batch", "--format", "csv"}, {.Input = request.dump() + "\n"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    return {run.Out};
}

// Each command reads each form as the plain one: the same report, rows and picture.
TEST(LumitraPlace, OneGrammarInEveryCommand) {
    TTempDir dir;
    const auto outputs = [&](const TForms& f) {
        const std::string svg = dir.Path + "/chart.svg";
        const TRun report = Lumitra({"--lat", f.Lat, "--lon", f.Lon, "--offset", f.Offset, "--date",
                                     "2024-06-01", "--time", "12:00", "--json"});
        const TRun almanac =
            Lumitra({"almanac", "--lat", f.Lat, "--lon", f.Lon, "--offset", f.Offset, "--date",
                     "2024-06-01", "--days", "2", "--format", "csv"});
        const TRun chart = Lumitra({"chart", "--lat", f.Lat, "--lon", f.Lon, "--offset", f.Offset,
                                    "--date", "2024-06-01", "--output", svg});
        for (const TRun* run : {&report, &almanac, &chart})
            EXPECT_EQ(run->Status, 0)
                << f.Lat << " " << f.Lon << " " << f.Offset << ": " << run->Err;
        std::vector<std::string> all = {report.Out, almanac.Out, FileText(svg)};
        all.push_back(Batch(f)[0]);
        return all;
    };
    const std::vector<std::string> plain = outputs(Forms[0]);
    const json input = json::parse(plain[0]).at("input");
    EXPECT_EQ(input.at("latitude_deg"), 51.5);
    EXPECT_EQ(input.at("longitude_deg"), -0.125);
    EXPECT_EQ(input.at("offset_hours"), 5.5);
    for (const TForms& f : Forms) {
        const std::vector<std::string> got = outputs(f);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], plain[i])
                << "output " << i << " of " << f.Lat << " " << f.Lon << " " << f.Offset;
    }
}

// A value outside the grammar or its range is a bad command line in every command: exit 2,
// nothing on standard output, one line naming the option and the value.
TEST(LumitraPlace, ValuesOutOfRangeInEveryCommand) {
    TTempDir dir;
    const std::vector<std::vector<std::string>> commands = {
        {"--date", "2024-06-01"},
        {"almanac", "--date", "2024-06-01"},
        {"chart", "--date", "2024-06-01", "--output", dir.Path + "/x.svg"},
    };
    const struct {
        std::vector<std::string> Args;
        std::string Named;
    } cases[] = {
        {{"--lat", "95", "--lon", "0"}, "latitude '95' for --lat is outside -90 to 90"},
        {{"--lat", "0", "--lon", "400"}, "longitude '400' for --lon is outside -180 to 180"},
        {{"--lat", "0", "--lon", "0", "--offset", "+25:00"},
         "offset '+25:00' for --offset is outside -18:00 to +18:00"},
        {{"--lat", "91\u00B0", "--lon", "0"}, "latitude '91\u00B0' for --lat is outside -90 to 90"},
        {{"--lat", "0", "--lon", "0", "--date", "tomorow"}, "'tomorow' for --date"},
    };
    for (const auto& command : commands)
        for (const auto& c : cases) {
            std::vector<std::string> args = command;
            args.insert(args.end(), c.Args.begin(), c.Args.end());
            if (c.Named.find("--date") != std::string::npos)
                args.erase(args.begin() + (args[0] == "--date" ? 0 : 1),
                           args.begin() + (args[0] == "--date" ? 2 : 3));
            const TRun run = Lumitra(args);
            EXPECT_EQ(run.Status, 2) << args[0] << " " << c.Named;
            EXPECT_EQ(run.Out, "") << args[0] << " " << c.Named;
            EXPECT_NE(run.Err.find(c.Named), std::string::npos) << run.Err;
            EXPECT_EQ(run.Err.find('\n'), run.Err.size() - 1) << run.Err;
        }
}

// The date of today in the zone, read by the toolkit's own calendar.
QDate TodayIn(const char* zone) {
    return QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone(zone)).date();
}

// "today", "tomorrow" and "yesterday" count from the date in the zone asked for, 14 hours
// east or 11 west of UTC, in the almanac and the report alike.
TEST(LumitraPlace, DatesCountFromTodayInTheZone) {
    const struct {
        const char* Word;
        int Days;
    } words[] = {{"today", 0}, {"tomorrow", 1}, {"yesterday", -1}};
    for (const char* zone : {"Pacific/Kiritimati", "Pacific/Pago_Pago"})
        for (const auto& w : words) {
            const QDate before = TodayIn(zone);
            const TRun almanac = Lumitra({"almanac", "--lat", "0", "--lon", "0", "--tz", zone,
                                          "--date", w.Word, "--format", "json"});
            const TRun report = Lumitra({"--lat", "0", "--lon", "0", "--tz", zone, "--date", w.Word,
                                         "--time", "12:00", "--json"});
            const QDate after = TodayIn(zone);
            ASSERT_EQ(almanac.Status, 0) << almanac.Err;
            ASSERT_EQ(report.Status, 0) << report.Err;
            const QDate row = QDate::fromString(
                QString::fromStdString(json::parse(almanac.Out).at("date").get<std::string>()),
                Qt::ISODate);
            const QDate local = QDate::fromString(QString::fromStdString(json::parse(report.Out)
                                                                             .at("input")
                                                                             .at("local")
                                                                             .get<std::string>()
                                                                             .substr(0, 10)),
                                                  Qt::ISODate);
            for (const QDate& got : {row, local})
                EXPECT_TRUE(got == before.addDays(w.Days) || got == after.addDays(w.Days))
                    << zone << " " << w.Word << ": " << got.toString(Qt::ISODate).toStdString();
        }
}

// The programs copied into a folder of their own, as a user unpacks them, with the window's
// settings file beside them.
struct TUnpacked {
    TTempDir Dir;
    std::string Cli = Dir.Path + "/lumitra";
    std::string Settings = Dir.Path + "/LumitraDemo.ini";
    TUnpacked() {
        const std::string built = fs::path(LUMITRA_CLI_PATH).parent_path();
        fs::copy_file(built + "/lumitra", Cli);
        fs::copy_file(built + "/lumitra-chart", Dir.Path + "/lumitra-chart");
    }
    void Keep(const std::string& text) const { std::ofstream(Settings, std::ios::binary) << text; }
};

std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> Moment = {"--date", "2024-06-01", "--time",
                                         "12:00",  "--offset",   "+00:00"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Without --lat and --lon every command takes the place the window keeps, says so on standard
// error unless --quiet, and leaves the settings file as it was.
TEST(LumitraPlace, ThePlaceTheWindowKeeps) {
    TUnpacked unpacked;
    const std::string kept = "; the window's\r\n[Main]\r\nLat=51,4779\xC2\xB0\r\nLon=-0.0015\r\n";
    unpacked.Keep(kept);
    const std::vector<std::string> before = Names(unpacked.Dir.Path);
    struct stat was {};
    ASSERT_EQ(stat(unpacked.Settings.c_str(), &was), 0);
    const std::string note = "The place is the window's, 51.4779, -0.0015, from " +
                             unpacked.Settings +
                             " (--lat and --lon give another; --quiet leaves this line out)\n";

    const TRun report = RunProgram(unpacked.Cli, With(Moment, {"--json"}));
    ASSERT_EQ(report.Status, 0) << report.Err;
    EXPECT_EQ(report.Err, note);
    const TRun given =
        RunProgram(unpacked.Cli, With(Moment, {"--json", "--lat", "51.4779", "--lon", "-0.0015"}));
    EXPECT_EQ(given.Err, "");
    EXPECT_EQ(report.Out, given.Out);

    const TRun quiet = RunProgram(unpacked.Cli, With(Moment, {"report", "--json", "--quiet"}));
    const TRun named = RunProgram(unpacked.Cli, With({"report"}, With(Moment, {"--json", "-q"})));
    EXPECT_EQ(named.Status, 0) << named.Err;
    EXPECT_EQ(named.Err, "");
    EXPECT_EQ(named.Out, given.Out);
    EXPECT_EQ(quiet.Status, 2); // "report" is the command's name only in the first place

    const std::vector<std::string> days = {"--date", "2024-06-01", "--days",   "3",
                                           "--tz",   "UTC",        "--format", "csv"};
    const TRun almanac = RunProgram(unpacked.Cli, With({"almanac"}, days));
    const TRun almanacGiven =
        RunProgram(unpacked.Cli, With({"almanac", "--lat", "51.4779", "--lon", "-0.0015"}, days));
    ASSERT_EQ(almanac.Status, 0) << almanac.Err;
    EXPECT_EQ(almanac.Err, note);
    EXPECT_EQ(almanac.Out, almanacGiven.Out);

    // One coordinate given is no place left out: the window's is not mixed into it. The
    // almanac asks for the other; the report takes the window's default for it.
    const TRun half = RunProgram(unpacked.Cli, With({"almanac", "--lat", "10"}, days));
    EXPECT_EQ(half.Status, 2);
    EXPECT_EQ(half.Out, "");
    EXPECT_EQ(half.Err, "option '--lon' is needed: the place's longitude\n");
    const TRun halfReport = RunProgram(unpacked.Cli, With(Moment, {"--json", "--lat", "10"}));
    EXPECT_EQ(halfReport.Status, 0) << halfReport.Err;
    EXPECT_EQ(json::parse(halfReport.Out).at("input").at("longitude_deg"), 28.0);
    EXPECT_EQ(halfReport.Err, "No longitude is given: this is the window's default longitude, 28 "
                              "(--lon gives another; --quiet leaves this line out)\n");

    // A bad command line is its one line, without the note.
    const TRun past =
        RunProgram(unpacked.Cli, {"--date", "9999-12-31", "--time", "23:59", "--offset", "-12:00"});
    EXPECT_EQ(past.Status, 2);
    EXPECT_EQ(past.Err.find('\n'), past.Err.size() - 1) << past.Err;
    EXPECT_TRUE(past.Err.starts_with("the report's last whole day is")) << past.Err;

    // The pictures outside the folder, which is to hold only what it held.
    TTempDir pictures;
    const std::vector<std::string> chartDay = {"chart", "--date", "2024-06-01",
                                               "--tz",  "UTC",    "--output"};
    const TRun chart = RunProgram(unpacked.Cli, With(chartDay, {pictures.Path + "/kept.svg"}));
    EXPECT_EQ(chart.Status, 0) << chart.Err;
    EXPECT_EQ(chart.Err, note);
    const TRun chartGiven = RunProgram(
        unpacked.Cli,
        With(chartDay, {pictures.Path + "/given.svg", "--lat", "51.4779", "--lon", "-0.0015"}));
    EXPECT_EQ(chartGiven.Status, 0) << chartGiven.Err;
    EXPECT_EQ(FileText(pictures.Path + "/kept.svg"), FileText(pictures.Path + "/given.svg"));

    // Read only: the file is byte for byte and time for time as it was, and no lock file or
    // other file was made beside it.
    EXPECT_EQ(FileText(unpacked.Settings), kept);
    struct stat is {};
    ASSERT_EQ(stat(unpacked.Settings.c_str(), &is), 0);
    EXPECT_EQ(is.st_mtim.tv_sec, was.st_mtim.tv_sec);
    EXPECT_EQ(is.st_mtim.tv_nsec, was.st_mtim.tv_nsec);
    EXPECT_EQ(Names(unpacked.Dir.Path), before);
}

// A kept text that is no coordinate is a bad command line naming the key and the file; with no
// place kept the report falls back to the window's default and says so, and the almanac and
// the chart ask for the place.
TEST(LumitraPlace, NoPlaceOrABadOneKept) {
    TUnpacked unpacked;
    unpacked.Keep("[Main]\nLat=abc\nLon=0\n");
    const TRun given = RunProgram(unpacked.Cli, With(Moment, {"--lat", "1", "--lon", "2"}));
    EXPECT_EQ(given.Status, 0) << given.Err; // the kept place is not read
    EXPECT_EQ(given.Err, "");
    const TRun bad = RunProgram(unpacked.Cli, Moment);
    EXPECT_EQ(bad.Status, 2);
    EXPECT_EQ(bad.Out, "");
    EXPECT_EQ(bad.Err, "invalid latitude 'abc' for Lat in " + unpacked.Settings +
                           ": expected degrees, north positive, such as 51.5, 51,5, 51.5N, "
                           "51\u00B030'N, 51 30 0 N or 51:30:00N\n");
    unpacked.Keep("[Other]\nLat=10\n");
    const TRun report = RunProgram(unpacked.Cli, With(Moment, {"--json"}));
    ASSERT_EQ(report.Status, 0) << report.Err;
    EXPECT_EQ(report.Err, "No place is given and the window keeps none: this is the window's "
                          "default place, 53, 28 (--lat and --lon give another; --quiet leaves "
                          "this line out)\n");
    EXPECT_EQ(json::parse(report.Out).at("input").at("latitude_deg"), 53.0);
    EXPECT_EQ(json::parse(report.Out).at("input").at("longitude_deg"), 28.0);
    const TRun half = RunProgram(unpacked.Cli, With(Moment, {"--json", "--lon", "-3"}));
    EXPECT_EQ(half.Err, "No latitude is given: this is the window's default latitude, 53 (--lat "
                        "gives another; --quiet leaves this line out)\n");
    EXPECT_EQ(json::parse(half.Out).at("input").at("longitude_deg"), -3.0);
    fs::remove(unpacked.Settings);
    const TRun almanac = RunProgram(unpacked.Cli, {"almanac", "--date", "2024-06-01"});
    EXPECT_EQ(almanac.Status, 2);
    EXPECT_EQ(almanac.Out, "");
    EXPECT_EQ(almanac.Err, "option '--lat' is needed: the place's latitude\n");
    const TRun chart = RunProgram(unpacked.Cli, {"chart", "--lat", "1", "--output", "x.svg"});
    EXPECT_EQ(chart.Status, 2);
    EXPECT_EQ(chart.Err, "option '--lon' is needed: the place's longitude\n");
}

// An installed program takes the user's settings file, as the window does.
TEST(LumitraPlace, InstalledProgramTakesTheUsersFile) {
    TTempDir root;
    const std::string bin = root.Path + "/usr/bin";
    fs::create_directories(bin);
    fs::create_directories(root.Path + "/usr/share/lumitra");
    fs::copy_file(LUMITRA_CLI_PATH, bin + "/lumitra");
    const std::string config = root.Path + "/config";
    fs::create_directories(config + "/Lumitra");
    std::ofstream(config + "/Lumitra/LumitraDemo.ini") << "[Main]\nLat=-33.8688\nLon=151.2093\n";
    const TRun run = RunProgram(bin + "/lumitra", With(Moment, {"--json"}),
                                {.Set = {{"XDG_CONFIG_HOME", config}}});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(json::parse(run.Out).at("input").at("latitude_deg"), -33.8688);
    EXPECT_NE(run.Err.find(config + "/Lumitra/LumitraDemo.ini"), std::string::npos) << run.Err;
}

} // namespace
