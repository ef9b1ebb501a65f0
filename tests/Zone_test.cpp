#include "platform/Zone.h"

#include "platform/DateTime.h"

#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <string>

namespace {

TDateTime At(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return EncodeDateTime({y, mo, d, h, mi, s, ms});
}

// The machine's zone set through TZ for one test, and put back afterwards.
struct TMachineZoneGuard {
    std::string Before;
    bool Had;
    explicit TMachineZoneGuard(const char* tz) {
        const char* old = std::getenv("TZ");
        Had = old != nullptr;
        Before = Had ? old : "";
        setenv("TZ", tz, 1);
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

struct TLocalCase {
    const char* Zone;
    TDateTime Local;
    TLocalKind Kind;
    TDateTime Utc; // the first moment, or the change for a skipped time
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

void ExpectCase(const TZone& zone, const TLocalCase& c) {
    const TLocalMoment found = UtcOfLocal(zone, c.Local);
    EXPECT_EQ(found.Kind, c.Kind);
    EXPECT_NEAR(found.Utc, c.Utc, 0.5 / MillisecondsPerDay);
    EXPECT_EQ(OffsetSecondsAt(zone, found.Utc), c.OffsetSeconds);
}

TEST(Zone, NamedZonesAroundTheirChanges) {
    for (const TLocalCase& c : LocalCases) {
        SCOPED_TRACE(std::string(c.Zone) + " " + std::to_string(c.Local));
        const std::optional<TZone> zone = NamedZone(c.Zone);
        ASSERT_TRUE(zone);
        ExpectCase(*zone, c);
    }
}

// A named zone's span runs to its next change, also past the changes the zone database
// lists (to 2437), where its rule for the future repeats every 400 years; a zone without
// changes ahead keeps its offset over the whole span.
TEST(Zone, OffsetSpanToTheNextChange) {
    const double second = 1.0 / 86400;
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
        EXPECT_EQ(span.From, c.Utc);
        if (c.NextChange != 0) {
            EXPECT_NEAR(span.To, c.NextChange, 0.5 / MillisecondsPerDay);
            EXPECT_EQ(OffsetSecondsAt(zone, span.To - second), c.Offset);
            EXPECT_NE(OffsetSecondsAt(zone, span.To), c.Offset);
        } else {
            EXPECT_GT(span.To, span.From);
            EXPECT_EQ(OffsetSecondsAt(zone, std::min(span.To, 2958465.0) - second), c.Offset);
        }
    }
}

// The machine's zone by the C library's rules gives the same moments, for a zone named in TZ
// and for a POSIX rule string.
TEST(Zone, MachineZoneAroundItsChanges) {
    for (const TLocalCase& c : LocalCases) {
        SCOPED_TRACE(std::string(c.Zone) + " " + std::to_string(c.Local));
        const TMachineZoneGuard tz(c.Zone);
        const TZone zone = MachineZone();
        EXPECT_EQ(zone.Name, c.Zone);
        ExpectCase(zone, c);
    }
    const TMachineZoneGuard tz("EST5EDT,M3.2.0,M11.1.0");
    ExpectCase(MachineZone(), {"", At(2024, 3, 10, 2, 30), TLocalKind::Skipped, At(2024, 3, 10, 7, 0), -4 * 3600});
    ExpectCase(MachineZone(), {"", At(2024, 11, 3, 1, 30), TLocalKind::Repeated, At(2024, 11, 3, 5, 30), -4 * 3600});
    ExpectCase(MachineZone(), {"", At(2024, 3, 10, 5, 0), TLocalKind::Unique, At(2024, 3, 10, 9, 0), -4 * 3600});
}

TEST(Zone, FixedZone) {
    const TZone zone = FixedZone(-(9 * 3600 + 1800), "-09:30");
    ExpectCase(zone, {"", At(2024, 1, 1, 0, 0), TLocalKind::Unique, At(2024, 1, 1, 9, 30), -(9 * 3600 + 1800)});
}

TEST(Zone, NamesThatAreNoZone) {
    for (const char* name : {"", "Mars/Olympus", "Europe/london", "/etc/passwd", "../zoneinfo/UTC",
                             "Europe/../UTC", "Europe//London", "Europe/London/", "Europe London",
                             "/dev/stdin", "Europe/London\n", "localtime", "posixrules",
                             "Factory", "right/Europe/London"})
        EXPECT_FALSE(NamedZone(name)) << name;
    EXPECT_TRUE(NamedZone("Etc/GMT+5"));
}

TEST(Zone, OffsetText) {
    EXPECT_EQ(OffsetText(0), "+00:00");
    EXPECT_EQ(OffsetText(5 * 3600 + 2700), "+05:45");
    EXPECT_EQ(OffsetText(-(3 * 3600 + 1800)), "-03:30");
    EXPECT_EQ(OffsetText(-75), "-00:01:15"); // London's local mean time
}

} // namespace
