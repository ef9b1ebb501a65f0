/*
 * Checks time zone lookup in both directions, UTC from local time and offset from UTC, and the
 * listing and matching of zone names. Tables of expected moments run through one shared check, so
 * a zone loaded by name, the machine's zone and a fixed offset are held to the same meaning of
 * unique, skipped and repeated local times. The name tests build small zone folders under /tmp or
 * read the system's own. Several tests change the process-wide variables TZ and TZDIR and must put
 * them back, since later tests in the same process read them.
 */
#include "platform/Zone.h"

#include "platform/DateTime.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// Lets the tables below state moments as calendar fields. Seconds and milliseconds default to
// zero, so At(2024, 3, 31, 1, 30) is 01:30:00.000 with no zone attached; whether it means local
// time or UTC depends on the field it fills.
TDateTime At(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return EncodeDateTime({y, mo, d, h, mi, s, ms});
}

// The machine's zone set through TZ for one test, and put back afterwards.
struct TMachineZoneGuard {
    std::string Before;
    // Keeps an unset TZ apart from one set to an empty text, because Before is empty in both cases
    // and the destructor must restore the right one.
    bool Had;
    explicit TMachineZoneGuard(const char* tz) {
        const char* old = std::getenv("TZ");
        Had = old != nullptr;
        // Copies the text, since the pointer from getenv may no longer hold the old value once
        // setenv has run.
        Before = Had ? old : "";
        setenv("TZ", tz, 1);
        // Makes the C library take up the new TZ at once; setenv alone changes only the
        // environment.
        tzset();
    }
    ~TMachineZoneGuard() {
        if (Had)
            setenv("TZ", Before.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
};

// One expected conversion. A repeated time has two moments and the table wants the earlier: London
// 01:30 on 27 October 2024 is 00:30 UTC at offset 3600 and again 01:30 UTC at offset 0, so the row
// holds 00:30 and 3600. A skipped time such as 01:30 on 31 March maps to the change itself, 01:00
// UTC, where the new offset 3600 already holds.
struct TLocalCase {
    const char* Zone;
    TDateTime Local;
    TLocalKind Kind;
    TDateTime Utc; // the first moment, or the change for a skipped time
    // Seconds to add to UTC to get local time, so zones west of Greenwich are negative: New York
    // in summer is -4 * 3600 = -14400.
    long OffsetSeconds; // in force at that moment
};

// Local times around the changes of real zones: the two offsets of each, the gap where the
// clocks go forward and the hour they repeat going back, half-hour and 45-minute offsets,
// zones whose clocks change at midnight.
const TLocalCase LocalCases[] = {
    {"Europe/London", At(2024, 3, 31, 0, 59, 59), TLocalKind::Unique, At(2024, 3, 31, 0, 59, 59), 0},
    {"Europe/London", At(2024, 3, 31, 1, 30), TLocalKind::Skipped, At(2024, 3, 31, 1, 0), 3600},
    {"Europe/London", At(2024, 3, 31, 2, 0), TLocalKind::Unique, At(2024, 3, 31, 1, 0), 3600},
    {"Europe/London", At(2024, 10, 27, 1, 30), TLocalKind::Repeated, At(2024, 10, 27, 0, 30), 3600},
    {"Europe/London", At(2024, 10, 27, 2, 0), TLocalKind::Unique, At(2024, 10, 27, 2, 0), 0},
    {"America/New_York", At(2024, 3, 10, 2, 30), TLocalKind::Skipped, At(2024, 3, 10, 7, 0), -4 * 3600},
    {"America/New_York", At(2024, 3, 10, 3, 0), TLocalKind::Unique, At(2024, 3, 10, 7, 0), -4 * 3600},
    {"America/New_York", At(2024, 11, 3, 1, 30, 15, 250), TLocalKind::Repeated, At(2024, 11, 3, 5, 30, 15, 250), -4 * 3600},
    {"America/New_York", At(2024, 11, 3, 2, 30), TLocalKind::Unique, At(2024, 11, 3, 7, 30), -5 * 3600},
    {"America/Los_Angeles", At(2024, 3, 10, 5, 0), TLocalKind::Unique, At(2024, 3, 10, 12, 0), -7 * 3600},
    {"America/St_Johns", At(2024, 1, 15, 12, 0), TLocalKind::Unique, At(2024, 1, 15, 15, 30), -(3 * 3600 + 1800)},
    {"America/St_Johns", At(2024, 7, 15, 12, 0), TLocalKind::Unique, At(2024, 7, 15, 14, 30), -(2 * 3600 + 1800)},
    {"Asia/Kolkata", At(2024, 6, 1, 0, 0), TLocalKind::Unique, At(2024, 5, 31, 18, 30), 5 * 3600 + 1800},
    {"Asia/Kathmandu", At(2024, 6, 1, 12, 0), TLocalKind::Unique, At(2024, 6, 1, 6, 15), 5 * 3600 + 2700},
    {"Australia/Lord_Howe", At(2024, 10, 6, 2, 15), TLocalKind::Skipped, At(2024, 10, 5, 15, 30), 11 * 3600},
    {"Australia/Lord_Howe", At(2024, 4, 7, 1, 45), TLocalKind::Repeated, At(2024, 4, 6, 14, 45), 11 * 3600},
    // Cuba's clocks go from 00:00 to 01:00 in March and from 01:00 back to 00:00 in November.
    {"America/Havana", At(2024, 3, 10, 0, 0), TLocalKind::Skipped, At(2024, 3, 10, 5, 0), -4 * 3600},
    {"America/Havana", At(2024, 11, 3, 0, 30), TLocalKind::Repeated, At(2024, 11, 3, 4, 30), -4 * 3600},
    {"Asia/Beirut", At(2023, 3, 26, 0, 30), TLocalKind::Skipped, At(2023, 3, 25, 22, 0), 3 * 3600},
    {"UTC", At(2024, 6, 1, 12, 0), TLocalKind::Unique, At(2024, 6, 1, 12, 0), 0},
};

// Converts the local time and then asks for the offset at the result, so both directions must
// agree. It reads neither the zone name in the case nor the name of the zone, which is why callers
// may leave the former empty.
void ExpectCase(const TZone& zone, const TLocalCase& c) {
    const TLocalMoment found = UtcOfLocal(zone, c.Local);
    EXPECT_EQ(found.Kind, c.Kind);
    // A TDateTime counts days in floating point, so the tolerance of half a millisecond is written
    // as a fraction of a day.
    EXPECT_NEAR(found.Utc, c.Utc, 0.5 / MillisecondsPerDay);
    // Asks at the moment found, not at the expected one. For a skipped time, a result rounded to
    // just before the change would pass the tolerance above but give the old offset here.
    EXPECT_EQ(OffsetSecondsAt(zone, found.Utc), c.OffsetSeconds);
}

TEST(Zone, NamedZonesAroundTheirChanges) {
    for (const TLocalCase& c : LocalCases) {
        SCOPED_TRACE(std::string(c.Zone) + " " + std::to_string(c.Local));
        const std::optional<TZone> zone = NamedZone(c.Zone);
        // Must be an ASSERT, as the next line dereferences the optional.
        ASSERT_TRUE(zone);
        ExpectCase(*zone, c);
    }
}

// A named zone's span runs to its next change, also past the changes the zone database
// lists (to 2437), where its rule for the future repeats every 400 years; a zone without
// changes ahead keeps its offset over the whole span.
TEST(Zone, OffsetSpanToTheNextChange) {
    const double second = 1.0 / 86400;
    // Far years can be worked out from near ones: 400 Gregorian years are 146097 days, exactly
    // 20871 weeks, so 3100 has the same weekdays as 2700 and 2300. Next changes are in UTC:
    // Chatham's 14:00 on 31 March 3100 is 03:45 on 1 April by its clocks at +13:45.
    struct Case {
        const char* Zone;
        TDateTime Utc;
        long Offset;
        TDateTime NextChange; // 0: none ahead
    } cases[] = {
        {"Europe/London", At(2024, 1, 10, 12, 0), 0, At(2024, 3, 31, 1, 0)},
        {"Europe/London", At(2437, 11, 1, 0, 0), 0, At(2438, 3, 28, 1, 0)},
        {"Europe/London", At(2438, 1, 1, 0, 0), 0, At(2438, 3, 28, 1, 0)},
        {"Europe/London", At(3100, 7, 1, 0, 0), 3600, At(3100, 10, 28, 1, 0)},
        {"Europe/London", At(9999, 6, 1, 0, 0), 3600, At(9999, 10, 31, 1, 0)},
        {"Pacific/Chatham", At(3100, 3, 1, 0, 0), 13 * 3600 + 2700, At(3100, 3, 31, 14, 0)},
        {"Asia/Tokyo", At(3100, 3, 1, 0, 0), 9 * 3600, 0},
        {"UTC", At(5000, 3, 1, 0, 0), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Zone) + " " + std::to_string(c.Utc));
        const TZone zone = *NamedZone(c.Zone);
        const TOffsetSpan span = OffsetSpanAt(zone, c.Utc);
        EXPECT_EQ(span.Offset, c.Offset);
        // The span starts at the moment asked about, not at the previous change, and must equal it
        // exactly.
        EXPECT_EQ(span.From, c.Utc);
        if (c.NextChange != 0) {
            EXPECT_NEAR(span.To, c.NextChange, 0.5 / MillisecondsPerDay);
            // The end of a span is exclusive: one second before it the old offset still holds, and
            // at the end itself another one does. For London in January 2024 that is 0 at 00:59:59
            // UTC on 31 March and 3600 at 01:00.
            EXPECT_EQ(OffsetSecondsAt(zone, span.To - second), c.Offset);
            EXPECT_NE(OffsetSecondsAt(zone, span.To), c.Offset);
        } else {
            EXPECT_GT(span.To, span.From);
            // The end may lie far ahead for a zone without changes, so the probe is held to one
            // second before day 2958465 at the latest.
            EXPECT_EQ(OffsetSecondsAt(zone, std::min(span.To, 2958465.0) - second), c.Offset);
        }
    }
}

// The machine's zone by the C library's rules gives the same moments, for a zone named in TZ
// and for a POSIX rule string.
TEST(Zone, MachineZoneAroundItsChanges) {
    for (const TLocalCase& c : LocalCases) {
        SCOPED_TRACE(std::string(c.Zone) + " " + std::to_string(c.Local));
        // Must stand before MachineZone and live until the case is checked, so that the zone is
        // both read and used under this TZ. It is destroyed at the end of each round, before the
        // next guard saves the variable again.
        const TMachineZoneGuard tz(c.Zone);
        const TZone zone = MachineZone();
        EXPECT_EQ(zone.Name, c.Zone);
        ExpectCase(zone, c);
    }
    // The rule means five hours behind UTC, with summer time from the second Sunday in March to
    // the first Sunday in November. The change hour is left out and so is 02:00 local, which in
    // 2024 gives 10 March and 3 November.
    const TMachineZoneGuard tz("EST5EDT,M3.2.0,M11.1.0");
    ExpectCase(MachineZone(), {"", At(2024, 3, 10, 2, 30), TLocalKind::Skipped, At(2024, 3, 10, 7, 0), -4 * 3600});
    ExpectCase(MachineZone(), {"", At(2024, 11, 3, 1, 30), TLocalKind::Repeated, At(2024, 11, 3, 5, 30), -4 * 3600});
    // Catches a lookup that treats the local time as if it were UTC. The change is at 07:00 UTC,
    // so 05:00 read as UTC would still get -5 hours and yield 10:00 instead of 09:00.
    ExpectCase(MachineZone(), {"", At(2024, 3, 10, 5, 0), TLocalKind::Unique, At(2024, 3, 10, 9, 0), -4 * 3600});
}

TEST(Zone, FixedZone) {
    // The offset is -34200 seconds, so local midnight is 09:30 UTC on the same day. A fixed zone
    // has no changes, so its local times are unique.
    const TZone zone = FixedZone(-(9 * 3600 + 1800), "-09:30");
    ExpectCase(zone, {"", At(2024, 1, 1, 0, 0), TLocalKind::Unique, At(2024, 1, 1, 9, 30), -(9 * 3600 + 1800)});
}

TEST(Zone, NamesThatAreNoZone) {
    // Some of these would reach a real file if simply joined to the zone folder, such as
    // "Europe/../UTC" or "Europe//London", so the name itself must be refused. Letter case counts
    // as well: "Europe/london" is no zone.
    for (const char* name : {"", "Mars/Olympus", "Europe/london", "/etc/passwd", "../zoneinfo/UTC",
                             "Europe/../UTC", "Europe//London", "Europe/London/", "Europe London",
                             "/dev/stdin", "Europe/London\n", "localtime", "posixrules",
                             "Factory", "right/Europe/London"})
        EXPECT_FALSE(NamedZone(name)) << name;
    // The counterpart to the refusals: digits and a plus sign are valid in a name, so a stricter
    // check on characters must still let this one through.
    EXPECT_TRUE(NamedZone("Etc/GMT+5"));
}

// A folder of files for one test, removed afterwards.
struct TFixtureFolder {
    std::string Path;
    TFixtureFolder() {
        // Has to be a writable array, because mkdtemp replaces the X letters in place with the
        // name it made.
        char name[] = "/tmp/lumitra-zones-XXXXXX";
        Path = mkdtemp(name) != nullptr ? name : "";
    }
    ~TFixtureFolder() { std::filesystem::remove_all(Path); }
    // A file under the folder, its folders made first.
    void Write(const std::string& name, const std::string& content) const {
        const std::filesystem::path path = Path + "/" + name;
        std::filesystem::create_directories(path.parent_path());
        // The stream is a temporary that closes at the end of this statement, so the content is on
        // file before a test lists the folder.
        std::ofstream(path, std::ios::binary) << content;
    }
};

// Twenty bytes: the mark "TZif", the version digit and fifteen zero bytes, added through a count
// because a literal would end at the first zero. No zone data follows, so the listing tests using
// it expect a file to count as a zone by its start alone.
const std::string ZoneFileStart = std::string("TZif2") + std::string(15, '\0');

TEST(ZoneNames, TheSystemsNames) {
    const std::vector<std::string> names = ZoneNamesIn(ZoneFolder());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // With the list sorted, equal names would be neighbours, so this proves there are no
    // duplicates. The binary searches below rely on the same order.
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    for (const char* listed : {"Europe/London", "UTC", "America/St_Johns", "Etc/GMT+5"})
        EXPECT_TRUE(std::binary_search(names.begin(), names.end(), listed)) << listed;
    for (const char* left : {"Factory", "localtime", "posixrules", "right/UTC", "posix/UTC",
                             "zone.tab", "tzdata.zi"})
        EXPECT_FALSE(std::binary_search(names.begin(), names.end(), left)) << left;
    // Ties the listing to the loading: a name offered by ZoneNamesIn must also be accepted by
    // NamedZone.
    for (const std::string& name : names)
        EXPECT_TRUE(NamedZone(name)) << name;
}

TEST(ZoneNames, FolderOfTzdataZi) {
    TFixtureFolder folder;
    // In this format a Z line has its name in the second field and an L line has the new name in
    // the third, so "L Europe/London GB" contributes GB. The line starting with 0 continues the
    // zone above it and names nothing, and the R line is a rule.
    folder.Write("tzdata.zi", "# version 2099a\n"
                              "R EU 1981 ma - Mar lastSu 1u 1 S\n"
                              "Z Europe/London -0:1:15 - LMT 1847 D 1\n"
                              "0 EU GMT/BST\n"
                              "Z Gone/Away 0 - X\n"
                              "Z Factory 0 - -00\n"
                              "L Europe/London GB\n"
                              "L Europe/London ../escape\n"
                              "Z Etc/UTC 0 - UTC\n"
                              "L Etc/UTC UTC\n");
    for (const char* zone : {"Europe/London", "GB", "Etc/UTC", "UTC", "Factory", "Extra/Zone"})
        folder.Write(zone, ZoneFileStart);
    // Listed but without a file, listed as no zone, or a file that is not listed: left out.
    EXPECT_EQ(ZoneNamesIn(folder.Path),
              (std::vector<std::string>{"Etc/UTC", "Europe/London", "GB", "UTC"}));
}

TEST(ZoneNames, FolderOfZoneTabs) {
    TFixtureFolder folder;
    // The name is the third tab-separated field; the remark after it is ignored. The comment line
    // carries Europe/Paris in that same position, and a file of that name is written below, so
    // failing to skip comments would show up as an extra name.
    const std::string tab = "# comment\tline\tEurope/Paris\n"
                            "GB\t+513030-0000731\tEurope/London\n"
                            "\n"
                            "CA\t+4734-05243\tAmerica/St_Johns\tNewfoundland\n";
    folder.Write("zone.tab", tab);
    for (const char* zone : {"Europe/London", "America/St_Johns", "UTC", "Europe/Paris"})
        folder.Write(zone, ZoneFileStart);
    // UTC appears although the table does not list it, because its file is there, while the
    // equally present Europe/Paris stays out. The result is sorted, not in table order.
    EXPECT_EQ(ZoneNamesIn(folder.Path),
              (std::vector<std::string>{"America/St_Johns", "Europe/London", "UTC"}));
    // zone1970.tab first where both are there.
    folder.Write("zone1970.tab", "FR,MC\t+4852+00220\tEurope/Paris\n");
    // The older table is still in the folder, yet London and St_Johns are gone: the two tables are
    // not merged.
    EXPECT_EQ(ZoneNamesIn(folder.Path), (std::vector<std::string>{"Europe/Paris", "UTC"}));
}

TEST(ZoneNames, FolderWithoutLists) {
    TFixtureFolder folder;
    // With no list to go by, the names come from walking the folder, at more than one level of
    // subfolders. The posix and right trees and the special names are left out although their
    // files start like zones.
    for (const char* zone : {"Europe/London", "UTC", "America/Argentina/Salta", "posix/UTC",
                             "right/UTC", "localtime", "posixrules", "Factory"})
        folder.Write(zone, ZoneFileStart);
    for (const char* other : {"iso3166.tab", "leapseconds", "Europe/README"})
        folder.Write(other, "# not a zone\n");
    // Shorter than the mark itself, so the check of a file's start must cope with a file that ends
    // early.
    folder.Write("Short", "TZ");
    EXPECT_EQ(ZoneNamesIn(folder.Path),
              (std::vector<std::string>{"America/Argentina/Salta", "Europe/London", "UTC"}));
}

TEST(ZoneNames, FolderWithoutZones) {
    TFixtureFolder folder;
    // An empty folder and a missing one both give an empty list rather than an error.
    EXPECT_EQ(ZoneNamesIn(folder.Path), std::vector<std::string>{});
    EXPECT_EQ(ZoneNamesIn(folder.Path + "/missing"), std::vector<std::string>{});
}

TEST(ZoneNames, ZoneFolderFromTzdir) {
    const char* before = std::getenv("TZDIR");
    // A copy, because the setenv calls below may overwrite the text that before points to.
    // Afterwards before serves only to tell whether the variable was set.
    const std::string kept = before != nullptr ? before : "";
    const struct {
        const char* Tzdir; // null: unset
        const char* Folder;
    } cases[] = {{nullptr, "/usr/share/zoneinfo"}, {"", "/usr/share/zoneinfo"},
                 {"/opt/zones", "/opt/zones"}};
    for (const auto& c : cases) {
        if (c.Tzdir != nullptr)
            setenv("TZDIR", c.Tzdir, 1);
        else
            unsetenv("TZDIR");
        // An EXPECT, not an ASSERT, so that a mismatch does not leave the test before TZDIR is
        // restored.
        EXPECT_EQ(ZoneFolder(), c.Folder) << (c.Tzdir != nullptr ? c.Tzdir : "(unset)");
    }
    if (before != nullptr)
        setenv("TZDIR", kept.c_str(), 1);
    else
        unsetenv("TZDIR");
}

// Letter case costs nothing, and swapping two neighbouring letters is one edit, as "ab" to "ba"
// shows. A swapped pair is not edited again: "abc" to "ca" is 3, where swapping after dropping the
// b would give 2.
TEST(ZoneNames, Distance) {
    const struct {
        const char* A;
        const char* B;
        int Distance;
    } cases[] = {
        {"Europe/London", "Europe/London", 0}, {"europe/LONDON", "Europe/London", 0},
        {"Europe/Londn", "Europe/London", 1},  {"Europe/Lodnon", "Europe/London", 1},
        {"Europe/Londonn", "Europe/London", 1}, {"Europa/Londen", "Europe/London", 2},
        {"", "UTC", 3},                         {"UTC", "", 3},
        {"kitten", "sitting", 3},               {"ab", "ba", 1},
        {"abc", "ca", 3},                       {"Asia/Calcutta", "Asia/Kolkata", 5},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(NameDistance(c.A, c.B), c.Distance) << c.A << " to " << c.B;
        // The distance must not depend on which name comes first.
        EXPECT_EQ(NameDistance(c.B, c.A), c.Distance) << c.B << " to " << c.A;
    }
}

TEST(ZoneNames, OfAnyCase) {
    const std::vector<std::string> names = {"America/Sao_Paulo", "EST", "Europe/London", "Odd/a",
                                            "Odd/A", "UTC"};
    const struct {
        const char* Name;
        std::optional<std::string> Found;
    } cases[] = {
        {"europe/london", "Europe/London"}, {"EUROPE/LONDON", "Europe/London"},
        {"Europe/London", "Europe/London"}, {"utc", "UTC"},
        {"america/sao_paulo", "America/Sao_Paulo"},
        {"odd/a", std::nullopt}, // two names differ in case alone: neither
        {"Europe/Londn", std::nullopt},     {"europe/london ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZoneNameOfAnyCase(c.Name, names), c.Found) << c.Name;
}

// A suggestion needs to be within two edits, and short names allow fewer: "UTX" may change one
// letter to reach UTC, while "UT" may change none. Among names within reach the nearest wins:
// "Europe/Lonbon" is one edit from London and two from Lisbon.
TEST(ZoneNames, NearName) {
    const std::vector<std::string> names = {"America/St_Johns", "EST", "Europe/Lisbon",
                                            "Europe/London", "Europe/Paris", "UTC"};
    const struct {
        const char* Name;
        std::optional<std::string> Near;
    } cases[] = {
        {"Europe/Londn", "Europe/London"},     {"europe/londn", "Europe/London"},
        {"Europe/Lodnon", "Europe/London"},    {"Europe/Lndn", "Europe/London"},
        {"Europa/Londen", "Europe/London"},    {"Europe/Paaris", "Europe/Paris"},
        {"America/St_John", "America/St_Johns"},
        {"Europe/Lndnx", std::nullopt},        // three edits away
        {"Mars/Olympus", std::nullopt},        {"UTX", "UTC"},
        {"UT", std::nullopt},                  // a third of two letters is no edit
        {"ESX", "EST"},                        {"XYZ", std::nullopt},
        {"Europe/Lisbn", "Europe/Lisbon"},     // nearer to Lisbon than to London
        {"Europe/Lonbon", "Europe/London"},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NearZoneName(c.Name, names), c.Near) << c.Name;
    // Of names equally near, the first.
    EXPECT_EQ(NearZoneName("Abcd/Efx", {"Abcd/Efg", "Abcd/Efh"}), "Abcd/Efg");
    // The same names in reverse order give the other answer, so the order of the list decides a
    // tie, not the alphabet.
    EXPECT_EQ(NearZoneName("Abcd/Efx", {"Abcd/Efh", "Abcd/Efg"}), "Abcd/Efh");
}

// Seconds are written only when there are some. The sign belongs to the whole offset, not to the
// hours: -75 seconds is 0 hours, 1 minute and 15 seconds, and still shows its minus.
TEST(Zone, OffsetText) {
    EXPECT_EQ(OffsetText(0), "+00:00");
    EXPECT_EQ(OffsetText(5 * 3600 + 2700), "+05:45");
    EXPECT_EQ(OffsetText(-(3 * 3600 + 1800)), "-03:30");
    EXPECT_EQ(OffsetText(-75), "-00:01:15"); // London's local mean time
}

} // namespace
