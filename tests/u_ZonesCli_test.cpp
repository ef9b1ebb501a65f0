// Zone names on the command line, run as the program: --tz in any case, the hint for a near
// miss, --tz list in every command that takes --tz, and the command "lumitra zones".
#include "RunProgram.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A folder for one test, removed afterwards.
struct TTestFolder {
    // No slash at the end; the tests append "/chart.svg" and the like.
    std::string Path;
    TTestFolder() {
        // mkdtemp writes the final name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char name[] = "/tmp/lumitra-zones-cli-XXXXXX";
        Path = mkdtemp(name) != nullptr ? name : "";
    }
    // Runs also when an ASSERT leaves the test early, since that is a plain return from the test's
    // body.
    ~TTestFolder() { std::filesystem::remove_all(Path); }
};

TRun Lumitra(const std::vector<std::string>& args, const TRunSetup& setup = {}) {
    return RunProgram(LUMITRA_CLI_PATH, args, setup);
}

// Binary mode keeps the bytes as written, so two pictures compare exactly. A file that cannot be
// opened gives an empty text, which the caller has to rule out.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A line break at the very end adds no empty last line: "a\r\nb\n" gives "a" and "b". An empty
// text gives no lines.
std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.ends_with("\r") ? line.substr(0, line.size() - 1) : line);
    return lines;
}

// Each command that takes --tz, with what it needs besides; its result is what it wrote to
// standard output, or for the chart the picture.
struct TCommand {
    const char* Name;
    std::vector<std::string> Args;
    // Tells ResultWith to read the result from the picture file, and exempts the chart from the
    // search for the zone's name.
    bool WritesPicture;
};

// The arguments leave out --tz, which the callers append. The dates are fixed so that two runs can
// be compared byte for byte, and the chart writes to the path given here, so the caller must look
// for the picture at that same path.
std::vector<TCommand> CommandsWithTz(const std::string& picture) {
    return {
        {"report",
         {"--lat", "53", "--lon", "28", "--date", "2025-06-21", "--time", "12:00", "--json"},
         false},
        {"almanac",
         {"almanac", "--lat", "51.5", "--lon", "-0.1", "--date", "2025-06-21", "--format", "json"},
         false},
        {"chart",
         {"chart", "--lat", "51.5", "--lon", "-0.1", "--date", "2025-06-21", "--output", picture},
         true},
    };
}

// The command's result for the zone, the run failing the test where it fails.
std::string ResultWith(const TCommand& command, const std::string& zone,
                       const std::string& picture) {
    // A picture left by the run before would otherwise pass for the result of a run that wrote
    // none. Removing a file that is not there is no error.
    std::filesystem::remove(picture);
    std::vector<std::string> args = command.Args;
    args.insert(args.end(), {"--tz", zone});
    const TRun run = Lumitra(args);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a string.
    EXPECT_EQ(run.Status, 0) << command.Name << " --tz " << zone << ": " << run.Err;
    EXPECT_EQ(run.Err, "") << command.Name << " --tz " << zone;
    return command.WritesPicture ? FileText(picture) : run.Out;
}

TEST(ZonesCli, NamesInAnyCaseAreTheZoneAsTheDatabaseSpellsIt) {
    TTestFolder folder;
    const std::string picture = folder.Path + "/chart.svg";
    for (const TCommand& command : CommandsWithTz(picture)) {
        const std::string exact = ResultWith(command, "Europe/London", picture);
        // Two empty results would be equal, and the comparisons below would then prove nothing.
        ASSERT_FALSE(exact.empty()) << command.Name;
        if (!command.WritesPicture) {
            // The text reports name the zone. Together with the equality below this shows that a
            // name typed as europe/london comes out in the database's spelling.
            EXPECT_NE(exact.find("Europe/London"), std::string::npos) << command.Name;
        }
        // Another zone gives another result: the comparison below can tell zones apart.
        EXPECT_NE(ResultWith(command, "Asia/Tokyo", picture), exact) << command.Name;
        for (const char* spelled : {"europe/london", "EUROPE/LONDON", "eUrOpE/lOnDoN"}) {
            EXPECT_EQ(ResultWith(command, spelled, picture), exact)
                << command.Name << " --tz " << spelled;
        }
        const std::string utc = ResultWith(command, "UTC", picture);
        EXPECT_EQ(ResultWith(command, "utc", picture), utc) << command.Name;
    }
}

TEST(ZonesCli, UnknownNamesWithTheHintOfANearOne) {
    TTestFolder folder;
    const std::string picture = folder.Path + "/chart.svg";
    // The first five have a slip in the city: a letter missing, two neighbours swapped or one
    // replaced. The hint keeps the database's capitals even for a name typed in lower case. The
    // rest get no hint: Europe/Lndnxx lacks two letters and has two extra, London lacks its
    // region, and LIST shows that the word list counts only in lower case.
    const struct {
        const char* Zone;
        const char* Err;
    } cases[] = {
        {"Europe/Londn", "unknown time zone 'Europe/Londn' for --tz; did you mean 'Europe/London'?"},
        {"europe/londn", "unknown time zone 'europe/londn' for --tz; did you mean 'Europe/London'?"},
        {"Europe/Lodnon", "unknown time zone 'Europe/Lodnon' for --tz; did you mean 'Europe/London'?"},
        {"America/New_Yrok",
         "unknown time zone 'America/New_Yrok' for --tz; did you mean 'America/New_York'?"},
        {"Asia/Tokio", "unknown time zone 'Asia/Tokio' for --tz; did you mean 'Asia/Tokyo'?"},
        {"Mars/Olympus", "unknown time zone 'Mars/Olympus' for --tz"},
        {"Europe/Lndnxx", "unknown time zone 'Europe/Lndnxx' for --tz"},
        {"London", "unknown time zone 'London' for --tz"},
        {"LIST", "unknown time zone 'LIST' for --tz"},
    };
    for (const TCommand& command : CommandsWithTz(picture)) {
        for (const auto& c : cases) {
            std::vector<std::string> args = command.Args;
            args.insert(args.end(), {"--tz", c.Zone});
            const TRun run = Lumitra(args);
            // Status 2 stands for a bad command line; a zone folder without names gives 1 instead,
            // as FolderWithoutZoneNames expects.
            EXPECT_EQ(run.Status, 2) << command.Name << " --tz " << c.Zone;
            EXPECT_EQ(run.Err, std::string(c.Err) + "\n") << command.Name;
            EXPECT_EQ(run.Out, "") << command.Name << " --tz " << c.Zone;
            // The name has to be refused before the chart writes anything. No run in this test
            // succeeds, so the picture may not exist after any of them.
            EXPECT_FALSE(std::filesystem::exists(picture)) << command.Name << " --tz " << c.Zone;
        }
    }
}

// The names of the system's zones, one a line, sorted, Europe/London and UTC among them.
void ExpectZoneList(const TRun& run, const std::string& what) {
    EXPECT_EQ(run.Status, 0) << what << ": " << run.Err;
    EXPECT_EQ(run.Err, "") << what;
    const std::vector<std::string> lines = LinesOf(run.Out);
    // A lower bound and not an exact count, since the number of zones differs from one system's
    // database to another.
    EXPECT_GT(lines.size(), 300u) << what;
    // The order is that of std::string, by character code, so capitals come before small letters
    // whatever the locale.
    EXPECT_TRUE(std::is_sorted(lines.begin(), lines.end())) << what;
    for (const char* name : {"Europe/London", "UTC", "America/New_York", "Asia/Kolkata"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), name), lines.end()) << what << ": " << name;
    // Entries that a zone folder may hold beside the zones proper: links, tables, a placeholder
    // and the separate tree under right/.
    for (const char* left : {"localtime", "posixrules", "Factory", "right/UTC", "zone.tab"})
        EXPECT_EQ(std::find(lines.begin(), lines.end(), left), lines.end()) << what << ": " << left;
    // LinesOf gives the same lines with or without a last line break, so the end is tested on the
    // raw text.
    EXPECT_TRUE(run.Out.ends_with("\n")) << what;
}

TEST(ZonesCli, EveryCommandThatTakesTzListsTheZones) {
    TTestFolder folder;
    const std::string picture = folder.Path + "/chart.svg";
    const TRun zones = Lumitra({"zones"});
    ExpectZoneList(zones, "lumitra zones");
    // Some of these lines lack the coordinates, others describe a whole job with its output. Both
    // must print the list and leave the job undone, so a missing option is no error here and no
    // picture appears.
    const std::vector<std::vector<std::string>> lists = {
        {"--tz", "list"},
        {"--tz=list"},
        {"--tz", "list", "--date", "2025-06-21", "--json"},
        {"--tz", "list", "--picture", picture},
        {"--tz", "list", "--offset", "+01:00"},
        {"almanac", "--tz", "list"},
        {"almanac", "--tz", "list", "--lat", "51.5", "--lon", "0", "--format", "csv"},
        {"chart", "--tz", "list"},
        {"chart", "--tz", "list", "--lat", "51.5", "--lon", "0", "--output", picture},
    };
    for (const std::vector<std::string>& args : lists) {
        std::string what = "lumitra";
        for (const std::string& a : args)
            what += " " + a;
        const TRun run = Lumitra(args);
        ExpectZoneList(run, what);
        // Byte for byte the output of "lumitra zones", so the commands cannot drift apart in what
        // they list.
        EXPECT_EQ(run.Out, zones.Out) << what;
        EXPECT_FALSE(std::filesystem::exists(picture)) << what;
    }
}

TEST(ZonesCli, ListOfTheFolderInTzdir) {
    TTestFolder folder;
    // The subfolder comes first, because copy_file creates no folders. The copies need the
    // system's own database under /usr/share/zoneinfo; where a file is missing copy_file throws
    // and the test fails.
    std::filesystem::create_directories(folder.Path + "/Europe");
    std::filesystem::copy_file("/usr/share/zoneinfo/Europe/London",
                               folder.Path + "/Europe/London");
    std::filesystem::copy_file("/usr/share/zoneinfo/Etc/UTC", folder.Path + "/UTC");
    // A table that names a zone but is none itself. The expected list has just two lines, so the
    // table is left out and its entry does not add Europe/London a second time. The temporary
    // stream closes at the end of the statement, before any run reads the folder.
    std::ofstream(folder.Path + "/zone.tab") << "GB\t+513030-0000731\tEurope/London\n";
    const TRunSetup setup = {.Set = {{"TZDIR", folder.Path}}};
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"zones"}, {"almanac", "--tz", "list"}})
        EXPECT_EQ(Lumitra(args, setup).Out, "Europe/London\nUTC\n") << args[0];
    // The hint comes from the same folder: Europe/Paris is not in it.
    const TRun paris = Lumitra({"almanac", "--lat", "48.9", "--lon", "2.3", "--tz", "Europe/Pari"},
                               setup);
    EXPECT_EQ(paris.Status, 2);
    EXPECT_EQ(paris.Err, "unknown time zone 'Europe/Pari' for --tz\n");
    const TRun london = Lumitra({"almanac", "--lat", "51.5", "--lon", "0", "--date",
                                 "2025-06-21", "--tz", "europe/london", "--format", "csv"},
                                setup);
    EXPECT_EQ(london.Status, 0) << london.Err;
    // London is on summer time on 21 June, so +01:00 shows that the rules of the zone were applied
    // to a name typed in lower case.
    EXPECT_NE(london.Out.find("+01:00"), std::string::npos) << london.Out;
}

TEST(ZonesCli, FolderWithoutZoneNames) {
    TTestFolder folder;
    const TRunSetup setup = {.Set = {{"TZDIR", folder.Path}}};
    // The folder is left empty. The command lines are right and only the data is missing, hence
    // status 1, with one message for all the commands that names the folder searched.
    const std::string err = "Unable to find the names of the time zones in " + folder.Path + ".\n";
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"zones"}, {"--tz", "list"}, {"almanac", "--tz", "list"}, {"chart", "--tz", "list"}}) {
        const TRun run = Lumitra(args, setup);
        EXPECT_EQ(run.Status, 1) << args[0];
        EXPECT_EQ(run.Err, err) << args[0];
        EXPECT_EQ(run.Out, "") << args[0];
    }
}

TEST(ZonesCli, ZonesCommandLine) {
    const TRun help = Lumitra({"zones", "--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_TRUE(help.Out.starts_with("Usage: lumitra zones\n")) << help.Out;
    EXPECT_EQ(Lumitra({"zones", "-h"}).Out, help.Out);
    // The size counts bytes without the line break, so the help fits a terminal 80 columns wide.
    for (const std::string& line : LinesOf(help.Out))
        EXPECT_LE(line.size(), 80u) << line;
    // The command is the list itself and takes neither a name nor --tz. A value given to --help is
    // an error too, and does not print the help.
    const struct {
        std::vector<std::string> Args;
        const char* Err;
    } cases[] = {
        {{"zones", "Europe"}, "unexpected argument 'Europe'; see lumitra zones --help"},
        {{"zones", "--tz", "list"}, "unknown option '--tz'; see lumitra zones --help"},
        {{"zones", "--help=x"}, "option '--help' takes no value: '--help=x'"},
    };
    for (const auto& c : cases) {
        const TRun run = Lumitra(c.Args);
        EXPECT_EQ(run.Status, 2) << c.Err;
        EXPECT_EQ(run.Err, std::string(c.Err) + "\n");
        EXPECT_EQ(run.Out, "") << c.Err;
    }
}

// The batch's "tz" key: any case, the same hint in the error row, and no list.
TEST(ZonesCli, BatchRequests) {
    // The % marks the place of the zone name and occurs once. The names put there hold no quote or
    // backslash, so the line stays valid JSON.
    const std::string request =
        R"({"lat": 51.5, "lon": 0, "date": "2025-06-21", "tz": "%"})";
    const auto run = [&](const std::string& zone) {
        std::string line = request;
        line.replace(line.find('%'), 1, zone);
        return Lumitra({"batch", "--format", "csv"}, {.Input = line + "\n"});
    };
    const TRun exact = run("Europe/London");
    ASSERT_EQ(exact.Status, 0) << exact.Err;
    // The whole output is compared, so the spelling typed may leave no trace in the row.
    EXPECT_EQ(run("europe/LONDON").Out, exact.Out);
    const struct {
        const char* Zone;
        const char* Error;
    } cases[] = {
        {"Europe/Londn", "unknown time zone 'Europe/Londn' for tz; did you mean 'Europe/London'?"},
        {"Mars/Olympus", "unknown time zone 'Mars/Olympus' for tz"},
        {"list", "unknown time zone 'list' for tz"},
    };
    for (const auto& c : cases) {
        const TRun failed = run(c.Zone);
        // A request that fails gives status 1 and not 2, since the command line itself is right.
        EXPECT_EQ(failed.Status, 1) << c.Zone;
        const std::vector<std::string> lines = LinesOf(failed.Out);
        // The header and the one error row. ASSERT, because lines[1] is read next.
        ASSERT_EQ(lines.size(), 2u) << failed.Out;
        // The message is the last column, and the comma before it shows that the field holds
        // nothing else. It can be compared unquoted because no message contains a comma or a
        // double quote.
        EXPECT_TRUE(lines[1].ends_with(std::string(",") + c.Error)) << lines[1];
    }
}

} // namespace
