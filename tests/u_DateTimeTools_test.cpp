/*
 * Checks how UTC offsets in hours are written, read back and applied to date-times, and how the
 * system's own offset follows the TZ variable. Expected date-times are built from calendar parts,
 * and shifted ones are compared within a tolerance because the shift adds binary fractions of a
 * day. The text tests install regional separators through scoped guards. The system offset tests
 * change TZ for the whole process, so their fixture saves it before each test and puts it back
 * afterwards.
 */
#include "ExpectConvertError.h"
#include "RegionalGuard.h"
#include "platform/TextConvert.h"
#include "tools/u_DateTimeTools.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <gtest/gtest.h>
#include <optional>

namespace {

TDateTime At(int y, int mo, int d, int h, int mi, int s = 0, int ms = 0) {
    return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, ms);
}

// Hours and minutes are taken apart before the minutes are rounded, with no carry: 59.5 minutes
// gives "+00:60". The sign is written separately, so -0.5 keeps its minus although its hour is
// zero.
TEST(UtcOffsetText, Writes) {
    struct Case {
        double hours;
        const char* text;
    } cases[] = {{3, "+03:00"},    {5.75, "+05:45"}, {-5.5, "-05:30"},     {-0.5, "-00:30"},
                 {0, "+00:00"},    {14, "+14:00"},   {-12, "-12:00"},      {12.75, "+12:45"},
                 {-3.5, "-03:30"}, {100, "+100:00"}, {59.5 / 60, "+00:60"}};
    for (const Case& c : cases)
        EXPECT_EQ(UtcOffsetToText(c.hours), c.text) << c.hours;
}

// The sign covers the minutes too: " -01:15" is -(1 + 15/60) = -1.25, and "-00:30" stays negative
// although its hour is zero. Missing minutes count as zero.
TEST(UtcOffsetText, Reads) {
    struct Case {
        const char* text;
        double hours;
    } cases[] = {{"", 0},         {"3", 3},           {"-3", -3},       {"+05:30", 5.5},
                 {"05:30", 5.5},  {"5:", 5},          {"-05:30", -5.5}, {"-00:30", -0.5},
                 {"+00:30", 0.5}, {" -01:15", -1.25}, {"2: 30", 2.5},   {"-0:0", 0}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(TextToUtcOffset(c.text), c.hours) << c.text;
}

// The text is split at its first colon only, so "1:2:3" fails on "2:3". The hours are converted
// first, so "x:y" names "x". A leading space is accepted, a trailing one is not.
TEST(UtcOffsetText, ReadErrorsNameThePiece) {
    struct Case {
        const char* text;
        const char* piece;
    } cases[] = {
        {":30", ""},      {"5.5", "5.5"},     {"05:3x", "3x"},    {"x:y", "x"},
        {"+3 ", "+3 "},   {"+03:00 ", "00 "}, {"GMT+3", "GMT+3"}, {"99999999999:00", "99999999999"},
        {"1:2:3", "2:3"}, {"--1", "--1"}};
    for (const Case& c : cases) {
        EXPECT_TRUE(
            RaisesConvertError([&] { TextToUtcOffset(c.text); },
                               std::string("'") + c.piece + "' is not a valid integer value"));
    }
}

TEST(UtcOffsetText, WholeMinuteOffsetsRoundTrip) {
    for (int minutes = -14 * 60; minutes <= 14 * 60; ++minutes) {
        const double hours = minutes / 60.0;
        const double back = TextToUtcOffset(UtcOffsetToText(hours));
        // Most minute counts have no exact value in hours, so the comparison is made on rounded
        // minutes.
        EXPECT_EQ(std::lround(back * 60), minutes) << UtcOffsetToText(hours);
        EXPECT_EQ(UtcOffsetToText(back), UtcOffsetToText(hours));
    }
}

TEST(ShiftByHours, WholeHoursThenMinutes) {
    const TDateTime t = At(2024, 3, 2, 7, 12);
    const TDateTime odd = 45353.123456789123;
    const TDateTime same = ShiftByHours(odd, 0);
    // A zero shift must return the same bits; going through whole milliseconds would lose the last
    // digits of this value.
    EXPECT_EQ(std::memcmp(&same, &odd, sizeof odd), 0);
    // The tolerance is in days: 1e-9 is about 0.09 milliseconds.
    EXPECT_NEAR(ShiftByHours(t, 5.5), At(2024, 3, 2, 12, 42), 1e-9);
    EXPECT_NEAR(ShiftByHours(t, -5.5), At(2024, 3, 2, 1, 42), 1e-9);
    EXPECT_NEAR(ShiftByHours(t, -8), At(2024, 3, 1, 23, 12), 1e-9);
    // A fraction that rounds to 60 minutes adds the whole hours and then 60 minutes.
    EXPECT_NEAR(ShiftByHours(t, 2 + 59.6 / 60), At(2024, 3, 2, 10, 12), 1e-9);
    // Seconds in the fraction of an hour are lost to the rounding of the minutes.
    EXPECT_NEAR(ShiftByHours(t, 1 + 20.0 / 3600), At(2024, 3, 2, 8, 12), 1e-9);
}

TEST(LocalTime, UtcAndTextWithRegionalSeparators) {
    EXPECT_NEAR(LocalToUtc(At(2024, 3, 2, 7, 12), 3), At(2024, 3, 2, 4, 12), 1e-9);
    EXPECT_NEAR(LocalToUtc(At(2024, 3, 2, 1, 0), 3), At(2024, 3, 1, 22, 0), 1e-9);
    const TDateTime utc = At(2024, 3, 2, 4, 12, 59);
    // Seconds are cut, not rounded: 04:12:59 plus 3 hours prints as 07:12.
    EXPECT_EQ(LocalTimeText(utc, 3), "07:12 02.03.24");
    EXPECT_EQ(LocalTimeText(utc, -5), "23:12 01.03.24");
    EXPECT_EQ(LocalTimeText(At(2024, 12, 31, 23, 59, 59, 999), 0), "23:59 31.12.24");
    EXPECT_EQ(LocalTimeText(At(2024, 12, 31, 23, 59, 59, 999) + 0.6 / 86400000, 0),
              "00:00 01.01.25"); // rounded to the millisecond first
    EXPECT_EQ(LocalTimeText(At(1, 1, 1, 0, 0), 0), "00:00 01.01.01");
    EXPECT_EQ(LocalTimeText(At(1805, 7, 9, 6, 5), 0), "06:05 09.07.05");
    {
        // Only the separator between hours and minutes is regional; the dots of the date stay
        // under either guard.
        RegionalGuard dot(",", ".");
        EXPECT_EQ(LocalTimeText(utc, 3), "07.12 02.03.24");
        EXPECT_EQ(LocalTimeText(ShiftByHours(utc, 5.5), 0), "09.42 02.03.24");
    }
    RegionalGuard colon(".", ":");
    EXPECT_EQ(LocalTimeText(utc, 5.5), "09:42 02.03.24");
}

class SystemUtcOffsetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        // An unset TZ is kept apart from an empty one, since the C library treats them
        // differently. The copy is needed because setenv may invalidate the pointer from getenv.
        saved_ = tz ? std::optional<std::string>(tz) : std::nullopt;
    }
    void TearDown() override {
        if (saved_)
            setenv("TZ", saved_->c_str(), 1);
        else
            unsetenv("TZ");
        // Makes the C library drop the zone it cached from the test's TZ.
        tzset();
    }
    // Sets the variable without tzset, so the tests also require SystemUtcOffset to notice a
    // changed TZ by itself.
    static void Zone(const char* tz) { setenv("TZ", tz, 1); }
    std::optional<std::string> saved_;
};

// POSIX zone strings count hours west of Greenwich, so "<+03>-3" is 3 hours ahead of UTC. The
// offset is in whole minutes: 20 minutes 30 seconds west gives -20/60.
TEST_F(SystemUtcOffsetTest, FixedZones) {
    const TDateTime t = At(2024, 6, 21, 12, 0, 30, 500);
    struct Case {
        const char* tz;
        double hours;
    } cases[] = {{"UTC0", 0},
                 {"<+03>-3", 3},
                 {"<-05>5", -5},
                 {"<+0545>-5:45", 5.75},
                 {"<-0930>9:30", -9.5},
                 {"<+14>-14", 14},
                 {"<-0020>0:20:30", -20 / 60.0}};
    for (const Case& c : cases) {
        Zone(c.tz);
        EXPECT_DOUBLE_EQ(SystemUtcOffset(t), c.hours) << c.tz;
    }
}

TEST_F(SystemUtcOffsetTest, FollowsDaylightSaving) {
    Zone("CET-1CEST,M3.5.0,M10.5.0/3");
    EXPECT_EQ(SystemUtcOffset(At(2024, 1, 15, 12, 0)), 1);
    EXPECT_EQ(SystemUtcOffset(At(2024, 7, 15, 12, 0)), 2);
    // The change happens at 01:00 UTC on 2024-03-31; the clock reading is taken as UTC.
    EXPECT_EQ(SystemUtcOffset(At(2024, 3, 31, 0, 59)), 1);
    EXPECT_EQ(SystemUtcOffset(At(2024, 3, 31, 1, 0)), 2);
    Zone("EST5EDT,M3.2.0,M11.1.0");
    EXPECT_EQ(SystemUtcOffset(At(2024, 1, 15, 12, 0)), -5);
    EXPECT_EQ(SystemUtcOffset(At(2024, 7, 15, 12, 0)), -4);
}

TEST_F(SystemUtcOffsetTest, ZoneDatabaseNames) {
    Zone("Asia/Kathmandu");
    // The C library falls back to UTC for a zone name it cannot find, so zero here means the name
    // was not resolved.
    if (SystemUtcOffset(At(2024, 1, 1, 0, 0)) == 0)
        GTEST_SKIP() << "no zone database on this machine";
    EXPECT_EQ(SystemUtcOffset(At(2024, 1, 1, 0, 0)), 5.75);
    Zone("Europe/Berlin");
    EXPECT_EQ(SystemUtcOffset(At(2024, 7, 1, 0, 0)), 2);
}

} // namespace
