#include "ExpectConvertError.h"
#include "platform/DateTime.h"
#include "platform/TextConvert.h"

#include <chrono>
#include <cmath>
#include <gtest/gtest.h>
#include <set>
#include <string>

namespace {

TEST(DateTime, EncodeDateKnownDays) {
    struct Case {
        int y, m, d;
        double v;
    } cases[] = {
        {1899, 12, 30, 0},   {1900, 1, 1, 2},       {2000, 1, 1, 36526},
        {2024, 3, 2, 45353}, {1, 1, 1, -693593},    {9999, 12, 31, 2958465},
        {1899, 12, 29, -1},  {1600, 3, 1, -109511}, {2000, 2, 29, 36585},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.v) << c.y << "-" << c.m << "-" << c.d;
        TDateTimeFields f = DecodeDateTime(c.v);
        EXPECT_EQ(f.Year, c.y);
        EXPECT_EQ(f.Month, c.m);
        EXPECT_EQ(f.Day, c.d);
    }
}

TEST(DateTime, InvalidDatesAndTimesAreErrors) {
    EXPECT_THROW(EncodeDate(0, 12, 31), EConvertError);
    EXPECT_THROW(EncodeDate(10000, 1, 1), EConvertError);
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(1900, 2, 29), EConvertError);
    EXPECT_NO_THROW(EncodeDate(2000, 2, 29));
    EXPECT_THROW(EncodeDate(2024, 13, 1), EConvertError);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
}

// The day of a moment before 1899-12-30 is the floor of the count: -0.25 is 1899-12-29 18:00,
// not a moment of 1899-12-30.
TEST(DateTime, MomentsBeforeTheOriginKeepTheirDay) {
    EXPECT_EQ(DayStart(-0.25), -1);
    EXPECT_EQ(TimeOfDayPart(-0.25), 0.75);
    TDateTimeFields f = DecodeDateTime(-0.25);
    EXPECT_EQ(f.Day, 29);
    EXPECT_EQ(f.Hour, 18);
    EXPECT_EQ(DayStart(36526.75), 36526);
    EXPECT_EQ(TimeOfDayPart(36526.75), 0.75);
}

TEST(DateTime, DecodeRoundsToTheMillisecond) {
    const TDateTime v = EncodeDate(2024, 3, 2) + EncodeTime(23, 59, 59, 999);
    TDateTimeFields f = DecodeDateTime(v);
    EXPECT_EQ(f.Hour, 23);
    EXPECT_EQ(f.Second, 59);
    EXPECT_EQ(f.Millisecond, 999);
    // Four tenths of a millisecond before midnight rounds up into the next day.
    f = DecodeDateTime(EncodeDate(2024, 3, 3) - 0.4 / MillisecondsPerDay);
    EXPECT_EQ(f.Day, 3);
    EXPECT_EQ(f.Hour, 0);
    EXPECT_EQ(f.Millisecond, 0);
}

// Moments just outside the years 1 to 9999 still split into fields (a local time printed at
// a large offset can fall there); only absurd moments are an error.
TEST(DateTime, DecodeBeyondTheCalendarYears) {
    TDateTimeFields f = DecodeDateTime(2958466.25);
    EXPECT_EQ(f.Year, 10000);
    EXPECT_EQ(f.Month, 1);
    EXPECT_EQ(f.Day, 1);
    EXPECT_EQ(f.Hour, 6);
    f = DecodeDateTime(-693593.5); // the noon before 0001-01-01
    EXPECT_EQ(f.Year, 0);
    EXPECT_EQ(f.Month, 12);
    EXPECT_EQ(f.Day, 31);
    EXPECT_EQ(f.Hour, 12);
    EXPECT_EQ(DecodeDateTime(-1e8).Year, -271891); // 1e8 days of 365.2425 before 1899.99
    EXPECT_THROW(DecodeDateTime(1e300), EConvertError);
    EXPECT_THROW(DecodeDateTime(NAN), EConvertError);
    EXPECT_TRUE(RaisesConvertError([] { DecodeDateTime(1e11); },
                                   "100002415018.50 Julian cannot be represented as a DateTime"));
}

TEST(DateTime, AddOperations) {
    EXPECT_EQ(AddDays(1.25, -2), -0.75);
    EXPECT_DOUBLE_EQ(AddHours(45353.0, 7), 45353.0 + 7.0 / 24);
    EXPECT_DOUBLE_EQ(AddMinutes(45353.0, -90), 45353.0 - 1.5 / 24);
    EXPECT_EQ(AddMilliseconds(45353.0, 43200000), 45353.5);
}

// Read over and over, the clock moves by a single millisecond at some step: a clock of whole
// seconds or of hundredths never does. The readings go on until such a step, for up to a
// minute (a machine busy with other work may keep the test from running for a while).
TEST(DateTime, NowHasMilliseconds) {
    const TDateTime a = Now();
    EXPECT_GT(a, EncodeDate(2020, 1, 1));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int last = DecodeDateTime(a).Millisecond;
    std::set<int> milliseconds{last};
    bool stepOfOne = false;
    while (!stepOfOne && std::chrono::steady_clock::now() < until) {
        const int millisecond = DecodeDateTime(Now()).Millisecond;
        stepOfOne = (millisecond - last + 1000) % 1000 == 1;
        milliseconds.insert(millisecond);
        last = millisecond;
    }
    std::string seen;
    for (const int m : milliseconds)
        seen.append(" ").append(std::to_string(m));
    EXPECT_TRUE(stepOfOne) << "in 60 s of readings the clock never moved by one millisecond; "
                           << "the milliseconds it showed:" << seen;
}

} // namespace
