// The command-line program, run as a subprocess and compared with the window driven headless.
#include "PseudoTerminal.h"
#include "RunProgram.h"
#include "WindowTestMain.h"
#include "app/QtPlatform.h"
#include "app/frm_Main.h"
#include "astronomy/Lumitra.h"
#include "cli/u_Cli.h"
#include "output/u_Png.h"
#include "output/u_Json.h"
#include "platform/Program.h"
#include "platform/TextConvert.h"
#include "platform/TextFormat.h"
#include "reports/u_Moon.h"
#include "reports/u_Sun.h"
#include "tools/u_CommonTools.h"
#include "tools/u_DateTimeTools.h"

#include <QApplication>
#include <QDateEdit>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimeZone>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <png.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using nlohmann::json;

std::vector<std::string> Strings(const QStringList& list) {
    std::vector<std::string> strings;
    for (const QString& s : list)
        strings.push_back(s.toStdString());
    return strings;
}

// The programs copied into a folder of their own, beside no window, so that a place a window
// kept in the build folder (where the window keeps it when run from there) reaches no test;
// the folder is removed when the tests end.
struct TIsolatedCli {
    std::string Folder;
    TIsolatedCli() {
        char name[] = "/tmp/lumitra-cli-XXXXXX";
        Folder = mkdtemp(name);
        const std::filesystem::path built = std::filesystem::path(LUMITRA_CLI_PATH).parent_path();
        for (const char* program : {"lumitra", "lumitra-chart"})
            std::filesystem::copy_file(built / program, Folder + "/" + program);
    }
    ~TIsolatedCli() { std::filesystem::remove_all(Folder); }
};

const std::string& IsolatedCli() {
    static const TIsolatedCli copy;
    static const std::string path = copy.Folder + "/lumitra";
    return path;
}

// Runs the program with the arguments in the locale, with TZ set when tz is given, and with
// files limited to fileLimit bytes when it is given.
TRun RunLumitra(const QStringList& args, const QString& locale = "C", const QString& tz = {},
                rlim_t fileLimit = 0) {
    TRunSetup setup{.Unset = {"LANG", "LC_*"},
                    .Set = {{"LC_ALL", locale.toStdString()}},
                    .FileLimit = fileLimit};
    if (!tz.isEmpty())
        setup.Set.push_back({"TZ", tz.toStdString()});
    return RunProgram(IsolatedCli(), Strings(args), setup);
}

// The five inputs of a pass, given to the window and to the program alike.
struct TPassCase {
    const char* Locale;
    const char* Lat;
    const char* Lon;
    QDate Date;
    QTime Time;
    const char* Offset;
    bool EqualsForm; // "--lat=X" rather than "--lat X"
};

const TPassCase PassCases[] = {
    {.Locale = "C",
     .Lat = "51.5072",
     .Lon = "-0.1276",
     .Date = {2024, 3, 2},
     .Time = {21, 0},
     .Offset = "+00:00",
     .EqualsForm = false},
    {.Locale = "fi_FI.UTF-8",
     .Lat = "-33,8688",
     .Lon = "151.2093\xC2\xB0",
     .Date = {2024, 6, 21},
     .Time = {7, 12, 59, 123},
     .Offset = " +10:00 ",
     .EqualsForm = true},
    {.Locale = "de_DE.UTF-8",
     .Lat = "78.2232",
     .Lon = "15.6267",
     .Date = {2024, 6, 21},
     .Time = {12, 0, 30},
     .Offset = "+02:00",
     .EqualsForm = false},
    {.Locale = "C",
     .Lat = "40.7128",
     .Lon = "-74.0060",
     .Date = {1987, 12, 24},
     .Time = {23, 59, 59, 999},
     .Offset = "-05:00",
     .EqualsForm = true},
};

// The JSON the program printed for each pass case before its reports became records.
const char* const JsonBefore[] = {"json_london.json", "json_sydney.json", "json_svalbard.json",
                                  "json_newyork.json"};

QString TimeArgument(const QTime& time) {
    return time.toString(time.msec() != 0     ? "HH:mm:ss.zzz"
                         : time.second() != 0 ? "HH:mm:ss"
                                              : "HH:mm");
}

QStringList ArgsOf(const TPassCase& c) {
    const std::pair<QString, QString> options[] = {
        {"--lat", QString::fromUtf8(c.Lat)},
        {"--lon", QString::fromUtf8(c.Lon)},
        {"--date", c.Date.toString("yyyy-MM-dd")},
        {"--time", TimeArgument(c.Time)},
        {"--offset", c.Offset},
    };
    QStringList args;
    for (const auto& [name, value] : options)
        args << (c.EqualsForm ? QStringList{name + "=" + value} : QStringList{name, value});
    return args;
}

// The window after a click on Calculate with the case's inputs, in the case's locale.
std::unique_ptr<TfrmMain> WindowAfterPass(const TPassCase& c) {
    SetRegionalSettings(RegionalSettingsOf(QLocale(c.Locale)));
    auto form = std::make_unique<TfrmMain>();
    form->edtLat->setText(QString::fromUtf8(c.Lat));
    form->edtLon->setText(QString::fromUtf8(c.Lon));
    {
        const QSignalBlocker fromCode(form->dtpDate);
        form->dtpDate->setDate(c.Date);
    }
    form->dtpTime->setTime(c.Time);
    form->edtTimeZone->setText(c.Offset);
    boxesSeen.clear();
    form->btnCalc->click();
    EXPECT_TRUE(boxesSeen.empty())
        << (boxesSeen.empty() ? std::string() : boxesSeen[0].Text.toStdString());
    return form;
}

TEST(LumitraCli, PrintsWhatTheWindowShows) {
    for (const TPassCase& c : PassCases) {
        const auto form = WindowAfterPass(c);
        const TRun run = RunLumitra(ArgsOf(c), c.Locale);
        const QString shown = form->mmoMoon->toPlainText() + "\n" + form->mmoSun->toPlainText();
        EXPECT_EQ(run.Status, 0) << c.Lat;
        EXPECT_EQ(run.Err, "");
        EXPECT_EQ(run.Out, shown.toStdString());
        EXPECT_TRUE(run.Out.starts_with("Moon\n\nRise:\t")) << run.Out;
        EXPECT_NE(run.Out.find("\n\nSun\n\nDawn:\t"), std::string::npos) << run.Out;
    }
}

// The UTC moment of a case, computed by Qt's calendar rather than the program's.
QDateTime UtcOf(const TPassCase& c) {
    const int seconds = int(TextToUtcOffset(QString(c.Offset).trimmed().toStdString()) * 3600);
    return QDateTime(c.Date, c.Time, QTimeZone(seconds)).toUTC();
}

std::string Fixed(const json& value, const char* format) {
    return Format(format, value.get<double>());
}

// "hh:nn dd.mm.yy" of an ISO 8601 local time "YYYY-MM-DDThh:nn:ss.zzz+hh:mm".
std::string LocalTimeOf(const json& iso) {
    const std::string t = iso.get<std::string>();
    return t.substr(11, 2) + RegionalSettings().TimeSeparator + t.substr(14, 2) + " " +
           t.substr(8, 2) + "." + t.substr(5, 2) + "." + t.substr(2, 2);
}

std::string EventLine(const char* name, const json& event) {
    if (event.is_null())
        return Format("%s:\t - ", name);
    const std::string altitude =
        event.contains("altitude_deg") ? " alt: " + Fixed(event.at("altitude_deg"), "%.2f") : "";
    return Format("%s:\t%s [az: %s%s%s]", name, LocalTimeOf(event.at("local")),
                  Fixed(event.at("azimuth_deg"), "%.2f"), DegreeSign, altitude);
}

std::string ShadowOf(const json& length) {
    return length.is_null() ? " - " : Fixed(length, "%.2f m");
}

// The printed output rebuilt from the JSON values at the precision the reports print.
std::string TextOfJson(const json& j) {
    const json& m = j.at("moon");
    const json& s = j.at("sun");
    const std::string moon =
        EventLine("Rise", m.at("rise")) + "\n" + EventLine("Set", m.at("set")) + "\n\n" +
        "Azimuth:\t" + Fixed(m.at("azimuth_deg"), "%.2f") + "\n" + "Altitude:\t" +
        Fixed(m.at("altitude_deg"), "%.2f") + "\n" + "Distance:\t" +
        Fixed(m.at("distance_km"), "%.0f km") + "\n" +
        "Parallactic Angle: " + Fixed(m.at("parallactic_angle_deg"), "%.6f") + "\n\n" +
        "Fraction:\t" + Format("%.2f%%", m.at("fraction").get<double>() * 100) + "\n" + "Phase:\t" +
        Fixed(m.at("phase"), "%.2f") + " [" + m.at("phase_name").get<std::string>() + "]\n" +
        "Angle:\t" + Fixed(m.at("bright_limb_angle_deg"), "%.2f") + "\n\n" + "Shadow:\t" +
        ShadowOf(m.at("shadow_length_m"));
    const std::string sun = EventLine("Dawn", s.at("dawn")) + "\n" +
                            EventLine("Rise", s.at("rise")) + "\n" +
                            EventLine("Noon", s.at("noon")) + "\n" + EventLine("Set", s.at("set")) +
                            "\n" + EventLine("Dusk", s.at("dusk")) + "\n\n" + "Azimuth:\t" +
                            Fixed(s.at("azimuth_deg"), "%.2f") + "\n" + "Altitude:\t" +
                            Fixed(s.at("altitude_deg"), "%.2f") + "\n\n" + "Shadow:\t" +
                            ShadowOf(s.at("shadow_length_m"));
    return "Moon\n\n" + moon + "\n\nSun\n\n" + sun + "\n";
}

TEST(LumitraCli, JsonAgreesWithTheText) {
    for (const TPassCase& c : PassCases) {
        SetRegionalSettings(RegionalSettingsOf(QLocale(c.Locale)));
        const TRun text = RunLumitra(ArgsOf(c), c.Locale);
        const TRun run = RunLumitra(ArgsOf(c) << "--json", c.Locale);
        ASSERT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Err, "");
        const json j = json::parse(run.Out);
        EXPECT_EQ(TextOfJson(j), text.Out) << c.Lat;

        const json& in = j.at("input");
        const double offset = TextToUtcOffset(QString(c.Offset).trimmed().toStdString());
        EXPECT_EQ(in.at("latitude_deg").get<double>(), ParseCoordinate(c.Lat));
        EXPECT_EQ(in.at("longitude_deg").get<double>(), ParseCoordinate(c.Lon));
        EXPECT_EQ(in.at("offset_hours").get<double>(), offset);
        const QString designator = QString::fromStdString(UtcOffsetToText(offset));
        EXPECT_EQ(QString::fromStdString(in.at("local").get<std::string>()),
                  c.Date.toString("yyyy-MM-dd") + "T" + c.Time.toString("HH:mm:ss.zzz") +
                      designator);
        EXPECT_EQ(QString::fromStdString(in.at("utc").get<std::string>()),
                  UtcOf(c).toString("yyyy-MM-ddTHH:mm:ss.zzzZ"));
        // Every event is null or has its local time as its UTC time at the offset.
        std::vector<std::pair<std::string, json>> events;
        for (const char* name : {"rise", "set"})
            events.emplace_back(std::string("moon.") + name, j.at("moon").at(name));
        for (const char* name : {"dawn", "rise", "noon", "set", "dusk"})
            events.emplace_back(std::string("sun.") + name, j.at("sun").at(name));
        for (const auto& [name, event] : j.at("sun").at("times").items())
            events.emplace_back(name, event);
        EXPECT_EQ(events.size(), 21u);
        for (const auto& [name, event] : events)
            if (!event.is_null()) {
                ASSERT_TRUE(event.is_object() && event.at("utc").is_string()) << name;
                const QDateTime utc = QDateTime::fromString(
                    QString::fromStdString(event.at("utc").get<std::string>()), Qt::ISODateWithMs);
                const QDateTime local = QDateTime::fromString(
                    QString::fromStdString(event.at("local").get<std::string>()),
                    Qt::ISODateWithMs);
                ASSERT_TRUE(utc.isValid() && local.isValid()) << name;
                EXPECT_EQ(utc, local) << name;
                EXPECT_EQ(local.offsetFromUtc(), int(offset * 3600)) << name;
            }
        // Numbers keep every bit of the double.
        const TDateTime utc = LocalToUtc(DateTimeOf(c.Date) + DateTimeOf(c.Time), offset);
        const TMoonPosition moon =
            ComputeMoonPosition(utc, ParseCoordinate(c.Lat), ParseCoordinate(c.Lon));
        EXPECT_EQ(j.at("moon").at("distance_km").get<double>(), moon.Distance);
    }
}

// A place typed with the Arabic decimal separator (U+066B), as the window takes it in the
// Arabic and Persian locales, gives the report of the same place written with "." in every
// locale, the command line's own separators being those of the locale.
TEST(LumitraCli, ArabicDecimalSeparatorInEveryLocale) {
    const QStringList moment = {"--date", "2024-03-02", "--time", "21:00", "--offset", "+02:00"};
    for (const char* locale : {"C", "de_DE.UTF-8", "ar_EG.UTF-8", "fa_IR.UTF-8"}) {
        const TRun plain =
            RunLumitra(QStringList{"--lat", "30.0444", "--lon", "-31.2357"} + moment, locale);
        ASSERT_EQ(plain.Status, 0) << locale << ": " << plain.Err;
        const TRun typed = RunLumitra(
            QStringList{"--lat", "30\u066B0444\u00B0", "--lon=-31\u066B2357"} + moment, locale);
        EXPECT_EQ(typed.Status, 0) << locale << ": " << typed.Err;
        EXPECT_EQ(typed.Err, "") << locale;
        EXPECT_EQ(typed.Out, plain.Out) << locale;
    }
}

// Without --date, --time and --offset: now, and the machine's offset at the local moment.
TEST(LumitraCli, DefaultsAreThePlaceNowAndTheMachinesOffset) {
    const char* const newYork = "EST5EDT,M3.2.0,M11.1.0";
    struct Case {
        QStringList Args;
        double Offset;
    } cases[] = {
        {{"--date", "2024-07-01", "--time", "12:00"}, -4},
        {{"--date", "2024-01-15", "--time", "12:00"}, -5},
    };
    for (const Case& c : cases) {
        const json j = json::parse(RunLumitra(QStringList(c.Args) << "--json", "C", newYork).Out);
        EXPECT_EQ(j.at("input").at("offset_hours").get<double>(), c.Offset);
        EXPECT_EQ(j.at("input").at("latitude_deg").get<double>(), 53.0);
        EXPECT_EQ(j.at("input").at("longitude_deg").get<double>(), 28.0);
    }
    // Now is read while the program runs, between the test's readings of the clock, and
    // carries the offset of the machine's zone at that moment.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const json j = json::parse(RunLumitra({"--json"}).Out);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    const QDateTime local = QDateTime::fromString(
        QString::fromStdString(j.at("input").at("local").get<std::string>()), Qt::ISODateWithMs);
    ASSERT_TRUE(local.isValid()) << j.dump();
    EXPECT_TRUE(before <= local && local <= after)
        << local.toString(Qt::ISODateWithMs).toStdString() << " is not between "
        << before.toString(Qt::ISODateWithMs).toStdString() << " and "
        << after.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_EQ(local.offsetFromUtc(), local.toLocalTime().offsetFromUtc());
}

// The offset is the zone's own at the local moment given, named (--tz) or the machine's (TZ),
// also in the hours after a change; a time read twice takes the first.
TEST(LumitraCli, OffsetOfTheZoneAtTheLocalMoment) {
    struct Case {
        QStringList Args;
        QString MachineZone;
        double Offset;
        const char* Zone;
    } cases[] = {
        {{"--tz", "Europe/London", "--date", "2025-06-21", "--time", "21:00"}, "UTC", 1, "Europe/London"},
        {{"--tz", "Europe/London", "--date", "2025-12-21", "--time", "21:00"}, "UTC", 0, "Europe/London"},
        {{"--tz", "Europe/London", "--date", "2024-10-27", "--time", "01:30"}, "UTC", 1, "Europe/London"},
        {{"--tz", "Asia/Kathmandu", "--date", "2024-06-01", "--time", "12:00"}, "UTC", 5.75, "Asia/Kathmandu"},
        {{"--tz", "America/St_Johns", "--date", "2024-01-15", "--time", "12:00"}, "UTC", -3.5, "America/St_Johns"},
        // Hours after the spring change, where the clock reading once took the old offset.
        {{"--date", "2024-03-10", "--time", "05:00"}, "America/Los_Angeles", -7, "America/Los_Angeles"},
        {{"--date", "2024-03-10", "--time", "09:59"}, "America/Los_Angeles", -7, "America/Los_Angeles"},
        {{"--date", "2024-11-03", "--time", "01:30"}, "America/New_York", -4, "America/New_York"},
        {{"--date", "2024-04-07", "--time", "01:45"}, "Australia/Lord_Howe", 11, "Australia/Lord_Howe"},
        {{"--date", "2024-09-29", "--time", "05:00"}, "Pacific/Auckland", 13, "Pacific/Auckland"},
        {{"--date", "2024-03-31", "--time", "04:00"}, "Europe/Berlin", 2, "Europe/Berlin"},
    };
    for (const Case& c : cases) {
        const TRun run = RunLumitra(QStringList(c.Args) << "--json", "C", c.MachineZone);
        ASSERT_EQ(run.Status, 0) << run.Err;
        const json input = json::parse(run.Out).at("input");
        EXPECT_EQ(input.at("offset_hours").get<double>(), c.Offset) << c.Args.join(' ').toStdString();
        EXPECT_EQ(input.at("zone").get<std::string>(), c.Zone);
    }
    // Los Angeles on the day of the spring change: sunrise in the offset then in force.
    const TRun la = RunLumitra({"--lat", "34.05", "--lon", "-118.24", "--date", "2024-03-10",
                                "--time", "05:00"},
                               "C", "America/Los_Angeles");
    EXPECT_NE(la.Out.find("Rise:\t07:10 10.03.24"), std::string::npos) << la.Out;
    // With --offset the zone plays no part, and the JSON names none.
    const json fixed = json::parse(
        RunLumitra({"--offset", "+02:00", "--date", "2024-03-10", "--time", "05:00", "--json"}, "C",
                   "America/Los_Angeles")
            .Out);
    EXPECT_TRUE(fixed.at("input").at("zone").is_null());
    // Now, without a date or time, is the named zone's clock.
    const QDateTime before = QDateTime::currentDateTimeUtc();
    const json now = json::parse(RunLumitra({"--tz", "Asia/Kathmandu", "--json"}, "C", "UTC").Out);
    const QDateTime after = QDateTime::currentDateTimeUtc();
    const QDateTime local = QDateTime::fromString(
        QString::fromStdString(now.at("input").at("local").get<std::string>()), Qt::ISODateWithMs);
    ASSERT_TRUE(local.isValid()) << now.dump();
    EXPECT_TRUE(before <= local && local <= after)
        << local.toString(Qt::ISODateWithMs).toStdString() << " is not between "
        << before.toString(Qt::ISODateWithMs).toStdString() << " and "
        << after.toString(Qt::ISODateWithMs).toStdString();
    EXPECT_EQ(local.offsetFromUtc(), 5 * 3600 + 45 * 60);
}

// The earlier JSON in today's convention: an event that did not happen, once an object of
// nulls, is null.
json WithMissingEventsAsNull(json report) {
    for (const char* body : {"moon", "sun"})
        for (auto& [name, value] : report.at(body).items())
            if (value.is_object() && !value.empty() &&
                std::all_of(value.begin(), value.end(), [](const json& v) { return v.is_null(); }))
                value = nullptr;
    return report;
}

// Every key the JSON had before the reports became records is still there with the same
// value, bit for bit (an event that does not happen now null as a whole); what is new is the
// model, the Sun's whole table and the right ascensions and declinations, and the table's
// entries agree with the report's events.
TEST(LumitraCli, JsonKeepsEveryEarlierKeyAndValue) {
    for (std::size_t i = 0; i < std::size(PassCases); ++i) {
        const TRun run = RunLumitra(ArgsOf(PassCases[i]) << "--json");
        ASSERT_EQ(run.Status, 0) << run.Err;
        const json now = json::parse(run.Out);
        std::ifstream file(std::string(LUMITRA_TEST_DATA) + "/" + JsonBefore[i]);
        ASSERT_TRUE(file) << JsonBefore[i];
        const json before = json::parse(file);
        const json flat = WithMissingEventsAsNull(before).flatten();
        for (const auto& entry : flat.items()) {
            const json::json_pointer key(entry.key());
            ASSERT_TRUE(now.contains(key)) << JsonBefore[i] << " " << entry.key();
            EXPECT_EQ(now.at(key), entry.value()) << JsonBefore[i] << " " << entry.key();
            EXPECT_EQ(now.at(key).type(), entry.value().type()) << entry.key();
        }
        EXPECT_EQ(now.at("model"), "classic");
        std::set<std::string> added;
        for (const auto& entry : now.items())
            if (!before.contains(entry.key()))
                added.insert(entry.key());
        for (const char* body : {"moon", "sun"})
            for (const auto& entry : now.at(body).items())
                if (!before.at(body).contains(entry.key()))
                    added.insert(std::string(body) + "." + entry.key());
        EXPECT_EQ(added, (std::set<std::string>{"model", "moon.right_ascension_deg",
                                                "moon.declination_deg", "sun.right_ascension_deg",
                                                "sun.declination_deg", "sun.times"}));
        const json& sun = now.at("sun");
        const json& times = sun.at("times");
        EXPECT_EQ(times.size(), 14u);
        const std::pair<const char*, const char*> same[] = {{"dawn", "civil_dawn"},
                                                            {"rise", "sunrise"},
                                                            {"noon", "solar_noon"},
                                                            {"set", "sunset"},
                                                            {"dusk", "civil_dusk"}};
        for (const auto& [report, table] : same) {
            const json& event = sun.at(report);
            const json& entry = times.at(table);
            EXPECT_EQ(entry.is_null(), event.is_null()) << table;
            if (entry.is_null())
                continue;
            for (const char* key : {"utc", "local", "azimuth_deg"})
                EXPECT_EQ(entry.at(key), event.at(key)) << table << " " << key;
        }
        for (const char* body : {"moon", "sun"}) {
            const double ra = now.at(body).at("right_ascension_deg").get<double>();
            const double dec = now.at(body).at("declination_deg").get<double>();
            EXPECT_TRUE(ra >= 0 && ra < 360) << ra;
            EXPECT_TRUE(dec >= -90 && dec <= 90) << dec;
        }
    }
}

TEST(LumitraCli, HelpNamesEveryOption) {
    const TRun run = RunLumitra({"--help"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_TRUE(run.Out.starts_with("Usage: lumitra ")) << run.Out;
    for (const char* option : {"--lat", "--lon", "--date", "--time", "--offset", "--picture",
                               "--json", "-h, --help", "--version"})
        EXPECT_NE(run.Out.find(option), std::string::npos) << option;
    const TRun h = RunLumitra({"-h"});
    EXPECT_EQ(h.Status, 0);
    EXPECT_EQ(h.Out, run.Out);
    const TRun version = RunLumitra({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, std::string("lumitra ") + LUMITRA_VERSION + "\n");
    EXPECT_EQ(version.Err, "");
}

// Every command's help fits a terminal of 80 columns, counted in characters.
TEST(LumitraCli, HelpLinesFitIn80Columns) {
    const QStringList commands[] = {{}, {"almanac"}, {"batch"}, {"chart"}, {"zones"}};
    for (const QStringList& command : commands) {
        const TRun run = RunLumitra(QStringList(command) << "--help");
        const std::string name = command.join(" ").toStdString();
        ASSERT_EQ(run.Status, 0) << name << ": " << run.Err;
        ASSERT_TRUE(run.Out.starts_with("Usage: lumitra")) << name << ": " << run.Out;
        ASSERT_TRUE(run.Out.ends_with("\n")) << name;
        const QStringList lines = QString::fromStdString(run.Out).split('\n');
        EXPECT_GT(lines.size(), 5) << name;
        for (const QString& line : lines) {
            EXPECT_FALSE(line.contains('\t')) << name << ": " << line.toStdString();
            EXPECT_LE(line.toUcs4().size(), 80) << name << ": " << line.toStdString();
        }
    }
}

// An event that does not happen is null in the report's JSON, in either model: the Sun in
// the polar night (dawn and dusk there, rise and set not), and a day in London without a
// moonrise (whose moonset happens).
TEST(LumitraCli, JsonMissingEventIsNull) {
    struct TCase {
        QStringList Args;
        std::vector<const char*> Missing, Present;
    };
    const TCase cases[] = {
        {{"--lat", "69.65", "--lon", "18.96", "--date", "2024-12-21", "--time", "12:00",
          "--offset", "+01:00"},
         {"/sun/rise", "/sun/set", "/sun/times/sunrise", "/sun/times/sunset",
          "/sun/times/end_of_golden_hour", "/sun/shadow_length_m"},
         {"/sun/dawn", "/sun/noon", "/sun/dusk", "/sun/times/civil_dawn",
          "/sun/times/solar_noon"}},
        {{"--lat", "51.5", "--lon", "-0.12", "--date", "2024-01-03", "--time", "12:00",
          "--offset", "+00:00"},
         {"/moon/rise"},
         {"/moon/set", "/sun/rise", "/sun/set"}},
    };
    for (const TCase& c : cases)
        for (const char* model : {"classic", "precise"}) {
            const TRun run = RunLumitra(QStringList(c.Args) << "--model" << model << "--json");
            ASSERT_EQ(run.Status, 0) << run.Err;
            const json j = json::parse(run.Out);
            const std::string where = c.Args.join(" ").toStdString() + " " + model;
            EXPECT_EQ(j.at("model"), model);
            for (const char* key : c.Missing)
                EXPECT_TRUE(j.at(json::json_pointer(key)).is_null())
                    << where << " " << key << ": " << j.at(json::json_pointer(key)).dump();
            for (const char* key : c.Present) {
                const json& event = j.at(json::json_pointer(key));
                EXPECT_TRUE(event.is_object() && event.at("utc").is_string())
                    << where << " " << key << ": " << event.dump();
            }
        }
}

// The program needs no library of the window's toolkit, directly or through another library.
TEST(LumitraCli, LinksNoQt) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"readelf", "-d", LUMITRA_CLI_PATH},
          std::vector<std::string>{"ldd", LUMITRA_CLI_PATH}}) {
        const TRun run = RunProgram(command[0], {command.begin() + 1, command.end()});
        ASSERT_EQ(run.Status, 0) << command[0] << ": " << run.Err;
        const QString listed = QString::fromStdString(run.Out);
        EXPECT_TRUE(listed.contains("libstdc++")) << run.Out;
        EXPECT_TRUE(listed.contains("libpng")) << run.Out;
        EXPECT_FALSE(listed.contains("Qt", Qt::CaseInsensitive)) << run.Out;
    }
}

QStringList FilesIn(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

// Each failure is one line on standard error and nothing on standard output; a picture
// asked for (given first, as the last argument would become a missing value) is not
// written, and nothing is left beside it.
TEST(LumitraCli, ErrorsAreOneLineWithTheirStatus) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string picture = dir.filePath("moon.png").toStdString();
    const std::string missingFolder = dir.filePath("missing/moon.png").toStdString();
    const std::string pastTheEnd = "the report's last whole day is 9999-12-29 at longitude 28 in "
                                   "zone +00:00: 9999-12-31 20:00:00 is past it";
    const std::string badDate = "' for --date: expected YYYY-MM-DD, a day of the years 1 to 9999, "
                                "or today, tomorrow or yesterday";
    const std::string badTime = "' for --time: expected HH:MM[:SS[.mmm]], hours 00 to 23, minutes "
                                "and seconds 00 to 59";
    struct Case {
        std::vector<std::string> Args;
        int Status;
        std::string Err;
    } cases[] = {
        {{"--lat", "abc"}, 2, "--lat: 'abc' is not a valid floating point value."},
        {{"--lat="}, 2, "--lat: '' is not a valid floating point value."},
        {{"--lat", "5\n3"}, 2, "--lat: '5 3' is not a valid floating point value."},
        {{"--lat", "95"}, 2, "latitude '95' for --lat is outside -90 to 90"},
        {{"--lat", "-90.5S"}, 2, "--lat: '-90.5S' is not a valid floating point value."},
        {{"--lon", "400"}, 2, "longitude '400' for --lon is outside -180 to 180"},
        {{"--lon", "1e3"}, 2, "longitude '1e3' for --lon is outside -180 to 180"},
        {{"--lon", "10\xC2\xB0" "75'"}, 2, "--lon: '1075'' is not a valid floating point value."},
        {{"--lat"}, 2, "option '--lat' needs a value"},
        {{"--lat", "1", "--lat=2"}, 2, "option '--lat' is given more than once"},
        {{"--lon", "1,234.5"}, 2, "--lon: '1.234.5' is not a valid floating point value."},
        {{"--lon=28 X"}, 2, "--lon: '28 X' is not a valid floating point value."},
        {{"--lat", "30\u066B5\u066B1"}, 2, "--lat: '30.5.1' is not a valid floating point value."},
        {{"--lon", "1\u066C234\u066B5"},
         2,
         "--lon: '1\u066C234.5' is not a valid floating point value."},
        {{"--lon"}, 2, "option '--lon' needs a value"},
        {{"--date", "2024-13-01"}, 2, "invalid date '2024-13-01" + badDate},
        {{"--date", "2023-02-29"}, 2, "invalid date '2023-02-29" + badDate},
        {{"--date", "2024-02-30"}, 2, "invalid date '2024-02-30" + badDate},
        {{"--date", "0000-12-31"}, 2, "invalid date '0000-12-31" + badDate},
        {{"--date", "10000-01-01"}, 2, "invalid date '10000-01-01" + badDate},
        {{"--date=2024-03-02x"}, 2, "invalid date '2024-03-02x" + badDate},
        {{"--date", "2024-3-2"}, 2, "invalid date '2024-3-2" + badDate},
        {{"--date"}, 2, "option '--date' needs a value"},
        {{"--time", "24:00"}, 2, "invalid time '24:00" + badTime},
        {{"--time", "12:60"}, 2, "invalid time '12:60" + badTime},
        {{"--time", "12:00:60"}, 2, "invalid time '12:00:60" + badTime},
        {{"--time", "12:00:00.5"}, 2, "invalid time '12:00:00.5" + badTime},
        {{"--time=12:00 "}, 2, "invalid time '12:00 " + badTime},
        {{"--time", "-1:00"}, 2, "invalid time '-1:00" + badTime},
        {{"--time"}, 2, "option '--time' needs a value"},
        {{"--offset", "+02:3x"}, 2, "--offset: '3x' is not a valid integer value."},
        {{"--offset", " 5.5 "}, 2, "--offset: '5.5' is not a valid integer value."},
        {{"--offset=:30"}, 2, "--offset: '' is not a valid integer value."},
        {{"--offset", "+25:00"}, 2, "offset '+25:00' for --offset is outside -18:00 to +18:00"},
        {{"--offset", "100"}, 2, "offset '100' for --offset is outside -18:00 to +18:00"},
        {{"--offset", "5:90"},
         2,
         "invalid offset '5:90' for --offset: expected +HH:MM, -HH:MM, +HHMM, +H (an hour "
         "without a sign is east), Z, UTC or UTC+HH:MM"},
        {{"--offset"}, 2, "option '--offset' needs a value"},
        {{"--date", "9999-12-31", "--time", "20:00", "--offset", "+00:00"}, 2, pastTheEnd},
        {{"--picture"}, 2, "option '--picture' needs a value"},
        {{"--picture="}, 2, "option '--picture' needs a file name"},
        {{"--picture", missingFolder},
         1,
         "Unable to write to " + missingFolder + ": No such file or directory."},
        {{"--picture", dir.path().toStdString()},
         1,
         "Unable to write to " + dir.path().toStdString() + ": Is a directory."},
        {{"--json=yes"}, 2, "option '--json' takes no value: '--json=yes'"},
        {{"--json", "--json"}, 2, "option '--json' is given more than once"},
        {{"--help=me"}, 2, "option '--help' takes no value: '--help=me'"},
        {{"-h=me"}, 2, "option '-h' takes no value: '-h=me'"},
        {{"-h", "--help"}, 2, "option '--help' is given more than once"},
        {{"--version", "--version"}, 2, "option '--version' is given more than once"},
        {{"--tz"}, 2, "option '--tz' needs a value"},
        {{"--tz", "Mars/Olympus"}, 2, "unknown time zone 'Mars/Olympus' for --tz"},
        {{"--tz", "../../etc/passwd"}, 2, "unknown time zone '../../etc/passwd' for --tz"},
        {{"--tz", "UTC", "--offset", "+01:00"}, 2, "options '--tz' and '--offset' cannot be given together"},
        {{"--tz", "America/New_York", "--date", "2024-03-10", "--time", "02:30"},
         1,
         "the local time 2024-03-10 02:30:00 does not exist in America/New_York: the clocks go "
         "from 02:00 to 03:00 that day."},
        {{"--tz", "Pacific/Apia", "--date", "2011-12-30", "--time", "12:00"},
         1,
         "the local time 2011-12-30 12:00:00 does not exist in Pacific/Apia: the clocks go "
         "from 2011-12-30 00:00 to 2011-12-31 00:00."},
        {{"--latitude", "1"}, 2, "unknown option '--latitude'; see lumitra --help"},
        {{"-l", "1"}, 2, "unknown option '-l'; see lumitra --help"},
        {{"extra"}, 2, "unexpected argument 'extra'; see lumitra --help"},
    };
    for (const Case& c : cases) {
        QStringList args;
        bool asksPicture = false;
        for (const std::string& a : c.Args) {
            args << QString::fromStdString(a);
            asksPicture = asksPicture || a.starts_with("--picture");
        }
        if (!asksPicture)
            args = QStringList{"--picture", QString::fromStdString(picture)} + args;
        args.prepend("--quiet"); // no line on the window's default place
        const TRun run = RunLumitra(args);
        EXPECT_EQ(run.Status, c.Status) << c.Err;
        EXPECT_EQ(run.Err, c.Err + "\n");
        EXPECT_EQ(run.Out, "") << c.Err;
        EXPECT_EQ(FilesIn(dir.path()), QStringList()) << c.Err;
    }
}

// A picture write that fails half way (here the file size limit stops it) leaves no file, not
// even a part of one, and prints nothing; an older picture stays as it was.
TEST(LumitraCli, FailedPictureWriteLeavesNoPartialFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath("moon.png");
    const QStringList args = {"--lat",  "52.52", "--lon",    "13.405", "--date",    "2024-06-21",
                              "--time", "14:30", "--offset", "+02:00", "--picture", picture};
    TRun run = RunLumitra(args, "C", {}, 200);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, "Unable to write to " + picture.toStdString() + ": File too large.\n");
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(FilesIn(dir.path()), QStringList());

    QFile old(picture);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old picture");
    old.close();
    run = RunLumitra(args, "C", {}, 200);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(FilesIn(dir.path()), QStringList{"moon.png"});
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old picture");
}

// The picture file holds what the window shows: 100 x 100, white left out, the same pixels.
TEST(LumitraCli, PictureIsTheWindowsPicture) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("moon.png");
    for (const TPassCase& c : PassCases) {
        std::ofstream(path.toStdString()) << "an older file, replaced whole";
        const TRun run = RunLumitra(ArgsOf(c) << "--picture" << path, c.Locale);
        ASSERT_EQ(run.Status, 0) << run.Err;
        const auto form = WindowAfterPass(c);
        EXPECT_EQ(
            run.Out,
            (form->mmoMoon->toPlainText() + "\n" + form->mmoSun->toPlainText()).toStdString());
        EXPECT_EQ(FilesIn(dir.path()), QStringList{"moon.png"});

        QImage written(path, "PNG");
        ASSERT_EQ(written.size(), QSize(100, 100));
        EXPECT_TRUE(written.hasAlphaChannel());
        written = written.convertToFormat(QImage::Format_ARGB32);
        const TBitmap& picture = form->imgMoonPhase->Picture();
        int white = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x) {
                const bool isWhite = picture.Pixel(x, y) == clWhite;
                white += isWhite;
                EXPECT_EQ(qAlpha(written.pixel(x, y)), isWhite ? 0 : 255) << x << "," << y;
            }
        EXPECT_GT(white, 0);
        EXPECT_LT(white, 100 * 100);
        EXPECT_EQ(written,
                  form->imgMoonPhase->pixmap().toImage().convertToFormat(QImage::Format_ARGB32));
    }
}

// The PNG that libpng writes decodes to the window's picture, pixel for pixel and channel for
// channel, through a month of phases; the corners the turned disk leaves free are transparent.
TEST(LumitraCli, PngHoldsTheWindowsPixels) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("moon.png").toStdString();
    for (int day = 0; day < 30; day += 3) {
        const TDateTime utc = EncodeDate(2024, 6, 6) + day + 0.3;
        TMemoryImage image(PictureSize, PictureSize);
        DrawMoonPhase(image, utc, 48.85, 2.35);
        WritePicture(image.Picture, path);
        const QImage shown = ImageOf(image.Picture, true);
        const QImage written =
            QImage(QString::fromStdString(path), "PNG").convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(written.size(), QSize(100, 100)) << day;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                ASSERT_EQ(written.pixel(x, y), shown.pixel(x, y)) << day << ": " << x << "," << y;
        EXPECT_EQ(written.pixel(0, 0), 0u);
        EXPECT_EQ(written.pixel(99, 99), 0u);
    }
}

// An image control that counts the pictures painted on it.
class TCountingImage : public TMemoryImage {
  public:
    TCountingImage() : TMemoryImage(PictureSize, PictureSize) {}
    void SetPicture(const TBitmap& bitmap) override {
        ++Painted;
        TMemoryImage::SetPicture(bitmap);
    }
    int Painted = 0;
};

// Without --picture the pass paints no picture and none is written; with it, the pass paints
// it once and the command writes it: in either model and either output form. The classic
// pass's picture is the window's.
TEST(LumitraCli, PictureIsPaintedOnlyWhenAskedFor) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath("moon.png").toStdString();
    const std::vector<std::string> pass = {"--lat",      "52.52",  "--lon", "13.405",   "--date",
                                           "2024-06-21", "--time", "14:30", "--offset", "+02:00"};
    for (const char* model : {"classic", "precise"})
        for (bool json : {false, true})
            for (bool picture : {false, true}) {
                std::vector<std::string> args = pass;
                args.insert(args.end(), {"--model", model});
                if (json)
                    args.push_back("--json");
                if (picture)
                    args.insert(args.end(), {"--picture", path});
                const std::string asked = std::string(model) + (json ? " --json" : "") +
                                          (picture ? " --picture" : "");
                const TCliOptions options = ParseCommandLine(args);
                const TCliInput in = ReadInputs(options, 0, ZoneOfOptions(options));
                TCountingImage image;
                (void)RunCliPass(options, in.Pass, image);
                EXPECT_EQ(image.Painted, picture ? 1 : 0) << asked;
                std::remove(path.c_str());
                const TRun run = RunCommand(RunCli, args);
                ASSERT_EQ(run.Status, ExitOk) << asked << ": " << run.Err;
                EXPECT_EQ(QFile::exists(QString::fromStdString(path)), picture) << asked;
            }
    const TPassInputs in = ReadPassInputs("52.52", "13.405", 45464, 0.6, "+02:00");
    TCountingImage painted;
    (void)RunPass(in, &painted);
    TMemoryImage expected(PictureSize, PictureSize);
    DrawMoonPhase(expected, in.Utc, in.Lat, in.Lon);
    EXPECT_EQ(painted.Painted, 1);
    EXPECT_EQ(painted.Picture.Pixels(), expected.Picture.Pixels());
}

const QStringList SomePass = {"--lat",      "52.52",  "--lon", "13.405",   "--date",
                              "2024-06-21", "--time", "14:30", "--offset", "+02:00"};

// A path that is not a regular file is written straight and never replaced: a FIFO receives
// the PNG and stays a FIFO; a device that refuses the write is an error and stays a device.
TEST(LumitraCli, PictureIntoWhatIsNotARegularFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string fifo = dir.filePath("moon.fifo").toStdString();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Held open for reading and writing, the FIFO takes the picture into its buffer without
    // a reader waiting, and the program cannot block on it.
    const int held = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(held, 0);
    const TRun run =
        RunLumitra(QStringList(SomePass) << "--picture" << QString::fromStdString(fifo));
    EXPECT_EQ(run.Status, 0) << run.Err;
    std::string received;
    char buffer[4096];
    for (ssize_t n; (n = read(held, buffer, sizeof buffer)) > 0;)
        received.append(buffer, std::size_t(n));
    close(held);
    struct stat st {};
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    const QImage image = QImage::fromData(QByteArray::fromStdString(received), "PNG");
    EXPECT_EQ(image.size(), QSize(100, 100));
    EXPECT_EQ(QDir(dir.path())
                  .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"moon.fifo"});

    const TRun full = RunLumitra(QStringList(SomePass) << "--picture"
                                                       << "/dev/full");
    EXPECT_EQ(full.Status, 1);
    EXPECT_EQ(full.Err, "Unable to write to /dev/full: No space left on device.\n");
    EXPECT_EQ(full.Out, "");
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The picture may not go where the report or the messages go: that is a bad command line,
// and nothing is written there (a file that a stream goes to keeps only what the program
// wrote to that stream). The null device, which keeps nothing, is fine.
TEST(LumitraCli, PictureThatIsAStandardStream) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string report = dir.filePath("report.txt").toStdString();
    const std::string log = dir.filePath("messages.txt").toStdString();
    const std::string toOut = "' is standard output, where the report goes\n";
    const std::string toErr = "' is standard error, where the messages go\n";
    // "REPORT" and "LOG" stand for the files; an empty Out or Err file is a pipe.
    const struct {
        std::string Picture, Out, Err;
        int Status;
        std::string Message; // after "the picture file '<picture>"; empty for none
    } cases[] = {
        {"/dev/stdout", "REPORT", "", 2, toOut},
        {"REPORT", "REPORT", "", 2, toOut},
        {"/proc/self/fd/1", "REPORT", "", 2, toOut},
        {"/dev/stdout", "REPORT", "REPORT", 2, toOut},
        {"/dev/stderr", "REPORT", "LOG", 2, toErr},
        {"/proc/self/fd/2", "REPORT", "LOG", 2, toErr},
        {"LOG", "REPORT", "LOG", 2, toErr},
        {"/dev/stderr", "", "", 2, toErr},
        {"/dev/null", "/dev/null", "", 0, ""},
        {"/dev/null", "", "/dev/null", 0, ""},
    };
    const auto path = [&](const std::string& name) {
        return name == "REPORT" ? report : name == "LOG" ? log : name;
    };
    for (const auto& c : cases) {
        const std::string picture = path(c.Picture);
        const TRun run = RunProgram(
            LUMITRA_CLI_PATH, Strings(QStringList(SomePass) << "--picture" << picture.c_str()),
            {.OutputFile = path(c.Out), .ErrorFile = path(c.Err)});
        const std::string err = c.Err.empty() ? run.Err : FileText(path(c.Err));
        const std::string out = c.Out.empty() ? run.Out : FileText(path(c.Out));
        const std::string shown = picture + " (out " + c.Out + ", err " + c.Err + ")";
        EXPECT_EQ(run.Status, c.Status) << shown << ": " << err;
        if (c.Message.empty()) {
            EXPECT_EQ(err, "") << shown;
            if (c.Out != "/dev/null") {
                EXPECT_TRUE(out.starts_with("Moon\n")) << shown << ": " << out;
            }
        } else {
            // The message is all that either file holds: no picture, no report.
            EXPECT_EQ(err, "the picture file '" + picture + c.Message) << shown;
            const bool oneFile = !c.Out.empty() && c.Out == c.Err;
            EXPECT_EQ(out, oneFile ? err : "") << shown;
        }
        std::remove(report.c_str());
        std::remove(log.c_str());
    }
    struct stat st {};
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// Where a standard stream of a program run on a terminal goes.
enum class TStream {
    File,     // a file of its own
    Terminal, // the terminal, by its own name
    DevTty,   // the terminal, through /dev/tty
};
const char* const StreamNames[] = {"a file", "the terminal", "/dev/tty"};

// A run of lumitra with a pseudo-terminal as its controlling terminal: its status and what
// reached the terminal, standard output's file and standard error's.
struct TTerminalRun {
    int Status = 0;
    std::string Terminal, Out, Err;
    std::string Unusable; // why the terminal could not be made the controlling one, if not
    std::string Failed;   // why the program could not be run on it, if not
};

// The descriptor a stream is given in the child: the file, the terminal, or /dev/tty opened
// (the terminal being the controlling one by then); -1 when /dev/tty cannot be opened.
int StreamFd(TStream stream, int file, const TPseudoTerminal& terminal) {
    if (stream == TStream::File)
        return file;
    if (stream == TStream::Terminal)
        return terminal.Slave;
    return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
}

TTerminalRun RunOnTerminal(const TPseudoTerminal& terminal, const std::vector<std::string>& args,
                           TStream out, TStream err, const QTemporaryDir& dir) {
    std::vector<std::string> words = {LUMITRA_CLI_PATH};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    const std::string outPath = dir.filePath("out.txt").toStdString();
    const std::string errPath = dir.filePath("err.txt").toStdString();
    const int outFile = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFile = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int input = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int report[2] = {-1, -1}; // why the child could not run the program, closed by exec
    EXPECT_TRUE(outFile >= 0 && errFile >= 0 && input >= 0 && pipe2(report, O_CLOEXEC) == 0)
        << std::strerror(errno);
    const pid_t pid = fork();
    if (pid == 0) {
        // "!" before the reason when the terminal cannot be made the controlling one.
        const bool taken = TakeAsControllingTerminal(terminal);
        const int outFd = taken ? StreamFd(out, outFile, terminal) : -1;
        const int errFd = taken ? StreamFd(err, errFile, terminal) : -1;
        if (outFd >= 0 && errFd >= 0 && dup2(input, STDIN_FILENO) >= 0 &&
            dup2(outFd, STDOUT_FILENO) >= 0 && dup2(errFd, STDERR_FILENO) >= 0)
            execv(argv[0], argv.data());
        const std::string reason = (taken ? "" : "!") + std::string(std::strerror(errno));
        (void)!write(report[1], reason.data(), reason.size());
        _exit(127);
    }
    EXPECT_GT(pid, 0) << "fork: " << std::strerror(errno);
    for (const int fd : {outFile, errFile, input, report[1]})
        close(fd);
    std::string shown;
    for (const std::string& w : words)
        shown += (shown.empty() ? "" : " ") + w;
    TTerminalRun run;
    if (pid > 0)
        run.Status = ReadUntilEnded(terminal, pid, shown, run.Terminal);
    char reason[256] = {};
    if (read(report[0], reason, sizeof reason - 1) <= 0)
        reason[0] = '\0';
    if (reason[0] == '!')
        run.Unusable = reason + 1;
    else
        run.Failed = reason;
    close(report[0]);
    run.Out = FileText(outPath);
    run.Err = FileText(errPath);
    return run;
}

// The picture may not go to the terminal that standard output or standard error is on when
// it is named through /dev/tty (the controlling terminal), nor to the terminal by its own
// name when a stream is on /dev/tty; the message then reaches the terminal alone. A terminal
// that neither stream is on takes the picture.
TEST(LumitraCli, PictureOnTheControllingTerminal) {
    std::string why;
    TPseudoTerminal terminal = OpenPseudoTerminal(why);
    if (terminal.Master < 0)
        GTEST_SKIP() << "no pseudo-terminal can be made here: " << why;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string link = dir.filePath("tty.png").toStdString();
    ASSERT_EQ(symlink("/dev/tty", link.c_str()), 0);
    const std::string toOut = "' is standard output, where the report goes\n";
    const std::string toErr = "' is standard error, where the messages go\n";
    const std::vector<std::string> pass = Strings(SomePass);
    const std::vector<std::string> chart = {"chart",  "--lat",      "52.52",    "--lon", "13.405",
                                            "--date", "2024-06-21", "--offset", "+02:00"};
    const std::string png = "\x89PNG\r\n\x1a\n";
    const struct {
        bool Chart;          // lumitra chart --output, else the report's --picture
        std::string Picture; // "TERMINAL" for the terminal's own name
        TStream Out, Err;
        int Status;
        std::string Message; // after "the picture file '<picture>"; empty: a picture is drawn
    } cases[] = {
        {false, "/dev/tty", TStream::File, TStream::Terminal, 2, toErr},
        {false, "/dev/tty", TStream::Terminal, TStream::File, 2, toOut},
        {false, "/dev/tty", TStream::Terminal, TStream::Terminal, 2, toOut},
        {false, link, TStream::File, TStream::Terminal, 2, toErr},
        {false, "TERMINAL", TStream::File, TStream::DevTty, 2, toErr},
        {false, "TERMINAL", TStream::DevTty, TStream::File, 2, toOut},
        {false, "/dev/tty", TStream::File, TStream::File, 0, ""},
        {true, link, TStream::File, TStream::Terminal, 2, toErr},
        {true, link, TStream::Terminal, TStream::File, 0, ""},
    };
    const auto onTerminal = [](TStream s) { return s != TStream::File; };
    for (const auto& c : cases) {
        const std::string picture = c.Picture == "TERMINAL" ? terminal.Name : c.Picture;
        std::vector<std::string> args = c.Chart ? chart : pass;
        args.insert(args.end(), {c.Chart ? "--output" : "--picture", picture});
        const TTerminalRun run = RunOnTerminal(terminal, args, c.Out, c.Err, dir);
        if (!run.Unusable.empty())
            GTEST_SKIP() << "the pseudo-terminal cannot be made the controlling terminal here: "
                         << run.Unusable;
        const std::string shown = (c.Chart ? "chart " : "") + picture + " (standard output on " +
                                  StreamNames[int(c.Out)] + ", standard error on " +
                                  StreamNames[int(c.Err)] + ")";
        ASSERT_EQ(run.Failed, "") << shown << ": the program could not be run";
        EXPECT_EQ(run.Status, c.Status)
            << shown << ": the terminal received "
            << (run.Terminal.starts_with(png)
                    ? std::to_string(run.Terminal.size()) + " bytes of PNG"
                    : "\"" + run.Terminal + "\"")
            << ", standard error's file \"" << run.Err << "\"";
        if (c.Message.empty()) {
            // The picture, and only it, on the terminal; the messages none.
            EXPECT_TRUE(run.Terminal.starts_with(png))
                << shown << ": " << run.Terminal.size() << " bytes on the terminal";
            EXPECT_EQ(run.Err, "") << shown;
            EXPECT_EQ(run.Out.starts_with("Moon\n"), !c.Chart) << shown << ": " << run.Out;
        } else {
            // The message, on the terminal or in standard error's file, is all that was
            // written.
            const std::string message = "the picture file '" + picture + c.Message;
            EXPECT_EQ(run.Terminal, onTerminal(c.Err) ? message : "") << shown;
            EXPECT_EQ(run.Err, onTerminal(c.Err) ? "" : message) << shown;
            EXPECT_EQ(run.Out, "") << shown;
        }
    }
    ClosePseudoTerminal(terminal);
}

// Local times in JSON carry the shift the program applies, where ISO 8601 can write it.
TEST(LumitraCli, OffsetDesignators) {
    struct Case {
        double hours;
        const char* designator;
    } cases[] = {{2, "+02:00"},    {-5.5, "-05:30"}, {0, "+00:00"},    {5.75, "+05:45"},
                 {-0.5, "-00:30"}, {14, "+14:00"},   {23.5, "+23:30"}, {24, ""},
                 {-9999, ""},      {9999, ""}};
    for (const Case& c : cases)
        EXPECT_EQ(OffsetDesignator(c.hours), c.designator) << c.hours;
}

// A machine zone named by bytes that are not UTF-8 (TZ as a name, or as the path of a zone
// file, which is then read): the JSON reads back, its zone with U+FFFD for each broken
// sequence of the name, and the text is the report of the offset the C library takes from
// it; --tz refuses such a name, its message showing the bytes as given.
TEST(LumitraCli, ZoneNamesThatAreNotUtf8) {
    char folder[] = "/tmp/lumitra-zone-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string odd = std::string(folder) + "/\xFF\xE2\x82";
    const std::string file = odd + "/Kathmandu";
    ASSERT_EQ(mkdir(odd.c_str(), 0700), 0);
    ASSERT_EQ(symlink("/usr/share/zoneinfo/Asia/Kathmandu", file.c_str()), 0);
    const std::string shown = std::string(folder) + "/\uFFFD\uFFFD/Kathmandu";
    const struct {
        std::string Tz, Zone;
        const char* Offset; // that the C library takes from it
    } cases[] = {
        {"Europe/\xFF", "Europe/\uFFFD", "+00:00"},
        {"\xED\xA0\x80zone", "\uFFFD\uFFFD\uFFFDzone", "+00:00"},
        {"Caf\xC3\xA9\xC0\xAF", "Caf\u00E9\uFFFD\uFFFD", "+00:00"},
        {":" + file, shown, "+05:45"},
        {file, shown, "+05:45"},
    };
    const std::vector<std::string> pass = {"--lat", "27.7", "--lon", "85.3", "--date",
                                           "2024-06-01", "--time", "12:00"};
    const auto run = [&](std::vector<std::string> args, const std::string& tz) {
        return RunProgram(LUMITRA_CLI_PATH, args,
                          {.Unset = {"LANG", "LC_*"}, .Set = {{"LC_ALL", "C"}, {"TZ", tz}}});
    };
    for (const auto& c : cases) {
        const std::string what = testing::PrintToString(c.Tz);
        std::vector<std::string> args = pass;
        args.push_back("--json");
        const TRun report = run(args, c.Tz);
        EXPECT_EQ(report.Status, 0) << what << ": " << report.Err;
        EXPECT_EQ(report.Err, "") << what;
        ASSERT_TRUE(json::accept(report.Out)) << what << ": " << report.Out;
        const json input = json::parse(report.Out).at("input");
        EXPECT_EQ(input.at("zone"), c.Zone) << what;
        // The text, which names no zone, is that of the offset in force.
        args.back() = "--offset";
        args.push_back(c.Offset);
        const TRun text = run(pass, c.Tz);
        EXPECT_EQ(text.Status, 0) << what << ": " << text.Err;
        EXPECT_NE(text.Out.find("Rise:"), std::string::npos) << what << ": " << text.Out;
        EXPECT_EQ(text.Out, run(args, "UTC").Out) << what;
    }
    const TRun refused = run({"--tz", "Europe/\xFF", "--json"}, "UTC");
    EXPECT_EQ(refused.Status, 2);
    EXPECT_EQ(refused.Err, "unknown time zone 'Europe/\xFF' for --tz\n");
    EXPECT_EQ(refused.Out, "");
    EXPECT_EQ(unlink(file.c_str()), 0);
    EXPECT_EQ(rmdir(odd.c_str()), 0);
    EXPECT_EQ(rmdir(folder), 0);
}

} // namespace

int main(int argc, char** argv) {
    return RunWindowTests(argc, argv);
}
