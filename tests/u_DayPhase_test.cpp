#include "almanac/u_AlmanacRows.h"
#include "almanac/u_DayEvents.h"
#include "platform/DateTime.h"
#include "platform/Zone.h"
#include "reports/u_Moon.h"

#include <cstddef>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// The name a day's phase index stands for.
std::string NameOf(int index) {
    return MoonPhaseNames.at(static_cast<std::size_t>(index));
}

TEST(DayPhase, QuarterOfTheDayOrTheIntervalItLiesIn) {
    const TDateTime t = EncodeDate(2026, 6, 1);
    struct Case {
        const char* what;
        std::vector<TPhaseMoment> moments;
        double noonPhase;
        const char* name;
    } cases[] = {
        {"new moon in the day", {{0, t}}, 0.99, "New Moon"},
        {"new moon before noon", {{0, t}}, 0.01, "New Moon"},
        {"first quarter after noon", {{1, t}}, 0.24, "First Quarter"},
        {"full moon in the day", {{2, t}}, 0.51, "Full Moon"},
        {"last quarter in the day", {{3, t}}, 0.74, "Last Quarter"},
        {"two quarters: the first names the day", {{3, t}, {0, t + 0.5}}, 0.8, "Last Quarter"},
        {"after new moon", {}, 0.1, "Waxing Crescent"},
        {"just after new moon", {}, 0.0, "Waxing Crescent"},
        {"a phase of exactly 1 has passed new moon", {}, 1.0, "Waxing Crescent"},
        {"just before first quarter", {}, 0.2499, "Waxing Crescent"},
        {"at first quarter, passed the day before", {}, 0.25, "Waxing Gibbous"},
        {"after first quarter", {}, 0.4, "Waxing Gibbous"},
        {"at full moon, passed the day before", {}, 0.5, "Waning Gibbous"},
        {"after full moon", {}, 0.6, "Waning Gibbous"},
        {"at last quarter, passed the day before", {}, 0.75, "Waning Crescent"},
        {"before new moon", {}, 0.97, "Waning Crescent"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NameOf(DayPhaseIndex(c.moments, c.noonPhase)), c.name) << c.what;
}

// London, and the zones furthest ahead of UTC (+14) and behind it (-12).
constexpr const char* Zones[] = {"Europe/London", "Pacific/Kiritimati", "Etc/GMT+12"};
constexpr TModel Models[] = {TModel::Classic, TModel::Precise};

TZone ZoneNamed(const char* name) {
    const std::optional<TZone> zone = NamedZone(name);
    if (!zone)
        ADD_FAILURE() << "the system has no zone " << name;
    return zone ? *zone : FixedZone(0, "UTC");
}

std::vector<TAlmanacRow> RowsOf(TModel model, const char* zone, TDateTime first, int count) {
    const TAlmanacTable table{
        .Lat = 51.5, .Lon = -0.13, .Zone = ZoneNamed(zone), .Altitude = {}, .Model = model};
    return ComputeAlmanacRows(table, first, count);
}

// Quarters of 2026 (new moon 18 January 19:52 UTC, first quarter 25 March 19:18, last quarter
// 7 July 19:29, full moon 24 December 01:28; the classic model's within hours of these) and
// the local date that holds each in a zone, in both models.
TEST(DayPhase, TheDayThatHoldsAQuarterAndItsNeighbours) {
    struct Case {
        const char* zone;
        int quarter;
        int y, m, d; // the local date that holds the quarter
    } cases[] = {
        {"Europe/London", 0, 2026, 1, 18},       {"Pacific/Kiritimati", 0, 2026, 1, 19},
        {"Etc/GMT+12", 0, 2026, 1, 18},          {"Europe/London", 1, 2026, 3, 25},
        {"Pacific/Kiritimati", 1, 2026, 3, 26},  {"Etc/GMT+12", 1, 2026, 3, 25},
        {"Europe/London", 3, 2026, 7, 7},        {"Pacific/Kiritimati", 3, 2026, 7, 8},
        {"Etc/GMT+12", 3, 2026, 7, 7},           {"Europe/London", 2, 2026, 12, 24},
        {"Pacific/Kiritimati", 2, 2026, 12, 24}, {"Etc/GMT+12", 2, 2026, 12, 23},
    };
    for (const TModel model : Models) {
        for (const Case& c : cases) {
            const std::string where = std::string(ModelName(model)) + " " + c.zone + " " +
                                      std::to_string(c.m) + "-" + std::to_string(c.d);
            const TDateTime date = EncodeDate(c.y, c.m, c.d);
            const std::vector<TAlmanacRow> rows = RowsOf(model, c.zone, date - 1, 3);
            ASSERT_EQ(rows.size(), 3u) << where;
            const TAlmanacDay& before = rows[0].Day;
            const TAlmanacDay& day = rows[1].Day;
            const TAlmanacDay& after = rows[2].Day;
            ASSERT_EQ(day.PhaseMoments.size(), 1u) << where;
            EXPECT_EQ(day.PhaseMoments[0].Quarter, c.quarter) << where;
            EXPECT_TRUE(before.PhaseMoments.empty()) << where;
            EXPECT_TRUE(after.PhaseMoments.empty()) << where;
            EXPECT_EQ(day.PhaseName, NameOf(2 * c.quarter)) << where;
            EXPECT_EQ(before.PhaseName, NameOf((2 * c.quarter + 7) % 8)) << where;
            EXPECT_EQ(after.PhaseName, NameOf(2 * c.quarter + 1)) << where;
            EXPECT_EQ(day.PhaseName, NameOf(day.PhaseIndex)) << where;
        }
    }
}

// Over every day of 2026, in both models and each zone: a day carries a quarter's name exactly
// when its own phase events hold that quarter, and every other day the name of the interval
// after the last quarter the rows before it held.
TEST(DayPhase, EveryDayOfAYearAgreesWithTheRowsPhaseEvents) {
    const TDateTime first = EncodeDate(2025, 12, 1); // a quarter before 2026 begins
    const int count = int(EncodeDate(2027, 1, 1) - first);
    for (const TModel model : Models) {
        for (const char* zone : Zones) {
            const std::string where = std::string(ModelName(model)) + " " + zone;
            const std::vector<TAlmanacRow> rows = RowsOf(model, zone, first, count);
            ASSERT_EQ(rows.size(), std::size_t(count)) << where;
            int last = -1; // the last quarter held so far
            int quarterDays = 0, intervalDays = 0;
            for (const TAlmanacRow& row : rows) {
                const TAlmanacDay& day = row.Day;
                const std::string at = where + " day " + std::to_string(int(row.Date - first));
                if (!day.PhaseMoments.empty()) {
                    EXPECT_EQ(day.PhaseName, NameOf(2 * day.PhaseMoments.front().Quarter)) << at;
                    EXPECT_EQ(day.PhaseMoments.size(), 1u) << at;
                    last = day.PhaseMoments.back().Quarter;
                    quarterDays += row.Date >= EncodeDate(2026, 1, 1);
                } else if (last >= 0) {
                    EXPECT_EQ(day.PhaseName, NameOf(2 * last + 1)) << at;
                    EXPECT_EQ(day.PhaseIndex % 2, 1) << at;
                    intervalDays += row.Date >= EncodeDate(2026, 1, 1);
                }
            }
            // 2026 has 50 quarters in every zone (from 3 January to 30 December).
            EXPECT_EQ(quarterDays, 50) << where;
            EXPECT_EQ(intervalDays, 365 - 50) << where;
        }
    }
}

// The Moon report keeps its own rule, a day ahead of its moment: at noon of the day before
// a full moon it says "Full Moon", while that day's row names the interval.
TEST(DayPhase, TheReportStillLooksADayAhead) {
    const TDateTime date = EncodeDate(2026, 12, 23);
    const TMoonRecord report = ComputeMoonRecord(date + 0.5, 51.5, -0.13);
    EXPECT_STREQ(report.PhaseName, "Full Moon");
    for (const TModel model : Models) {
        const std::vector<TAlmanacRow> rows = RowsOf(model, "Europe/London", date, 1);
        ASSERT_EQ(rows.size(), 1u) << ModelName(model);
        EXPECT_STREQ(rows[0].Day.PhaseName, "Waxing Gibbous") << ModelName(model);
    }
}

} // namespace
