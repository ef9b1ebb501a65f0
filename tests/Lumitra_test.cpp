#include "astronomy/Lumitra.h"
#include "platform/TextConvert.h"
#include "tools/u_DateTimeTools.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double OneSecond = 1.0 / 86400;

// An angle brought into (-pi, pi].
double Reduced(double a) {
    double r = std::remainder(a, 2 * Pi);
    return r <= -Pi ? r + 2 * Pi : r;
}

TEST(TimeScale, JulianDates) {
    EXPECT_EQ(JulianDateOf(0), 2415018.5);
    EXPECT_EQ(JulianDateOf(36526.5), J2000);
    EXPECT_EQ(DaysSinceJ2000(36526.5), 0);
    EXPECT_EQ(JulianDateOf(-693593.5), 1721425.0);
    EXPECT_EQ(DaysSinceJ2000(36525.25), -1.25);
    EXPECT_EQ(DateTimeOfJulian(J2000), 36526.5);
    EXPECT_EQ(DateTimeOfJulian(1721425.0), -693593.5);
    EXPECT_EQ(DateTimeOfJulian(std::nextafter(5373484.0, 0)),
              std::nextafter(5373484.0, 0) - 2415018.5);
}

TEST(TimeScale, OutsideTheCalendarIsAnError) {
    struct Case {
        double jd;
        const char* message;
    } cases[] = {
        {5373484.0, "5373484.00 Julian cannot be represented as a DateTime"},
        {std::nextafter(1721425.0, 0), "1721425.00 Julian cannot be represented as a DateTime"},
        {1721424.0, "1721424.00 Julian cannot be represented as a DateTime"},
        {-1e6, "-1000000.00 Julian cannot be represented as a DateTime"},
        {1e20, "100000000000000000000.00 Julian cannot be represented as a DateTime"},
    };
    for (const Case& c : cases) {
        try {
            DateTimeOfJulian(c.jd);
            ADD_FAILURE() << "accepted " << c.jd;
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(SunPosition, FifteenDegreesEastIsOneTwelfthOfATurn) {
    const double d = 8938.02;
    const double west = SiderealAngle(d, -10 * DegToRad); // 10 E
    const double east = SiderealAngle(d, -25 * DegToRad); // 25 E
    EXPECT_NEAR(east - west, Pi / 12, 1e-10);             // the angle is large: ulps of 1e-11
}

TEST(SunPosition, DueSouthIsAzimuthZero) {
    EXPECT_EQ(HorizonAzimuth(0, 52 * DegToRad, 10 * DegToRad), 0);
    EXPECT_NEAR(HorizonAltitude(0, 52 * DegToRad, 10 * DegToRad), 48 * DegToRad, 1e-12);
    // West of the meridian the azimuth grows toward +pi/2.
    EXPECT_GT(HorizonAzimuth(0.5, 52 * DegToRad, 10 * DegToRad), 0);
}

TEST(SunPosition, AtThePoles) {
    const TDateTime moments[] = {45464.52083, 45627.51, 36526.5, -100000.3};
    for (TDateTime t : moments) {
        const double d = DaysSinceJ2000(t);
        const TEquatorialCoords sc = SunEquatorialCoords(d);
        const double H = SiderealAngle(d, 17 * DegToRad) - sc.RA; // 17 W
        const TSunPosition north = ComputeSunPosition(t, 90, -17);
        EXPECT_NEAR(north.Altitude, sc.Dec, 1e-12);
        EXPECT_NEAR(std::remainder(north.Azimuth - Reduced(H), 2 * Pi), 0, 1e-9);
        const TSunPosition south = ComputeSunPosition(t, -90, -17);
        EXPECT_NEAR(south.Altitude, -sc.Dec, 1e-12);
        EXPECT_NEAR(std::remainder(south.Azimuth - Reduced(Pi - H), 2 * Pi), 0, 1e-9);
        EXPECT_TRUE(std::isfinite(north.Azimuth) && std::isfinite(south.Azimuth));
    }
}

TEST(SunPosition, EquatorialCoordsAtTheSolstice) {
    // Around 2024-06-20 20:51 UTC the Sun stands at its northern turning point.
    const TEquatorialCoords sc = SunEquatorialCoords(DaysSinceJ2000(45463.869));
    EXPECT_NEAR(sc.Dec, EarthObliquity, 1e-4);
    EXPECT_NEAR(sc.RA, Pi / 2, 0.01);
}

// Values of tests/reference/lumitra_reference.py for 2024-06-21 12:30 UTC at 52.52 N 13.405 E.
TEST(SunTimes, OrdinaryDayAgreesWithTheReferenceComputation) {
    const double expected[14] = {45464.46491243597,
                                 45463.96491243597,
                                 45464.114185214974,
                                 45464.81563965697,
                                 45464.11744975671,
                                 45464.81237511523,
                                 45464.07929519145,
                                 45464.850529680494,
                                 45464.02131715696,
                                 45464.90850771498,
                                 0,
                                 0,
                                 45464.15318421181,
                                 45464.77664066013};
    const TSunTimes times = ComputeSunTimes(45464.520833333336, 52.52, 13.405);
    for (int i = 0; i < 14; ++i) {
        EXPECT_NEAR(times[i].Time, expected[i], 1e-9) << i;
        EXPECT_EQ(times[i].Angle, DefaultSunTimes[i].Angle);
        EXPECT_EQ(times[i].IsRise, DefaultSunTimes[i].IsRise);
    }
    const TSunPosition p = ComputeSunPosition(45464.520833333336, 52.52, 13.405);
    EXPECT_NEAR(p.Azimuth, 0.6270314152939392, 1e-12);
    EXPECT_NEAR(p.Altitude, 0.9955510982627958, 1e-12);
}

TEST(SunTimes, MidLatitudeSummerDayFillsEveryEntryInOrder) {
    const TSunTimes t = ComputeSunTimes(45464.5, 45, 10);
    const double noon = t[0].Time;
    EXPECT_EQ(t[1].Time, DateTimeOfJulian(JulianDateOf(noon) - 0.5));
    EXPECT_NEAR(t[0].Time - t[1].Time, 0.5, 1e-9);
    for (int i = 2; i < 14; i += 2) {
        ASSERT_NE(t[i].Time, 0) << i;
        ASSERT_NE(t[i + 1].Time, 0) << i;
        EXPECT_LT(t[i].Time, noon);
        EXPECT_GT(t[i + 1].Time, noon);
        EXPECT_NEAR((t[i].Time + t[i + 1].Time) / 2, noon, 1e-9);
    }
    // The deeper the angle, the earlier the morning event.
    EXPECT_LT(t[10].Time, t[8].Time);
    EXPECT_LT(t[8].Time, t[6].Time);
    EXPECT_LT(t[6].Time, t[2].Time);
    EXPECT_LT(t[2].Time, t[4].Time);
    EXPECT_LT(t[4].Time, t[12].Time);
    // The Sun stands at each entry's altitude at its moment, within the closed form's slack.
    for (int i = 2; i < 14; ++i)
        EXPECT_NEAR(ComputeSunPosition(t[i].Time, 45, 10).Altitude / DegToRad, t[i].Angle, 0.25)
            << i;
}

TEST(SunTimes, PolarDayAndPolarNight) {
    const TSunTimes day = ComputeSunTimes(45464.5, 78.22, 15.65);
    EXPECT_NE(day[0].Time, 0);
    EXPECT_NE(day[1].Time, 0);
    for (int i = 2; i <= 11; ++i)
        EXPECT_EQ(day[i].Time, 0) << i;
    EXPECT_EQ(day[12].Time, 0); // at 78 N the Sun stays above 6 degrees too
    EXPECT_EQ(day[13].Time, 0);
    const TSunTimes high = ComputeSunTimes(45464.5, 68, 15);
    EXPECT_NE(high[12].Time, 0); // at 68 N it sinks below 6 degrees but not below 0
    EXPECT_EQ(high[2].Time, 0);

    const TSunTimes night = ComputeSunTimes(45647.5, 70, 19);
    for (int i : {2, 3, 4, 5, 12, 13})
        EXPECT_EQ(night[i].Time, 0) << i;
    for (int i : {6, 7, 8, 9, 10, 11})
        EXPECT_NE(night[i].Time, 0) << i;
    EXPECT_NE(night[0].Time, 0);
}

// The solar day follows the moment: east of Greenwich a late UTC evening already belongs to
// the next solar day; west of it the evening events fall on the next UTC date.
TEST(SunTimes, SolarDaySwitchEastAndWest) {
    const double lng = 120;
    // Mean transit at 120 E is near 04:00 UTC, so the switch lies near 16:00 UTC.
    const TSunTimes before = ComputeSunTimes(45464 + 15.5 / 24, 30, lng);
    const TSunTimes after = ComputeSunTimes(45464 + 16.5 / 24, 30, lng);
    EXPECT_NEAR(after[0].Time - before[0].Time, 1, 0.01);
    EXPECT_NEAR(before[0].Time, 45464 + 4.0 / 24, 0.02);

    const TSunTimes west = ComputeSunTimes(45464.5, 40, -120);
    EXPECT_EQ(DayStart(west[0].Time), 45464);
    EXPECT_EQ(DayStart(west[1].Time), 45464);
    EXPECT_EQ(DayStart(west[3].Time), 45465); // sunset after midnight UTC
    EXPECT_EQ(DayStart(west[7].Time), 45465);
}

TEST(SunTimes, EarlierResultsDoNotSurvive) {
    TSunTimes times = ComputeSunTimes(45464.5, 45, 10);
    times = ComputeSunTimes(45464.5, 78.22, 15.65);
    EXPECT_EQ(times[2].Time, 0);
    TSunTimes dirty;
    for (TSunTimeEntry& e : dirty)
        e = {99, 123, true};
    InitSunTimes(dirty);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(dirty[i].Time, 0);
        EXPECT_EQ(dirty[i].Angle, DefaultSunTimes[i].Angle);
        EXPECT_EQ(dirty[i].IsRise, DefaultSunTimes[i].IsRise);
    }
}

TEST(SunTimes, EndsOfTheCalendar) {
    EXPECT_THROW(ComputeSunTimes(2958465.4, 0, 0), EConvertError);
    EXPECT_NO_THROW(ComputeSunTimes(2958464.5, 0, 0));
    EXPECT_NO_THROW(ComputeSunTimes(-693592.0, 0, 0));
    EXPECT_THROW(ComputeSunTimes(-693593.5, 0, -100), EConvertError);
}

// Sunrise and sunset at Greenwich on 2024-03-20 as widely published (06:03 and 18:14 GMT);
// the closed form lies within two minutes of them.
TEST(SunTimes, AgreesWithPublishedTimes) {
    const TSunTimes t = ComputeSunTimes(EncodeDate(2024, 3, 20) + 0.5, 51.4769, 0);
    EXPECT_NEAR(t[2].Time, EncodeDate(2024, 3, 20) + EncodeTime(6, 3, 0, 0), 120 * OneSecond);
    EXPECT_NEAR(t[3].Time, EncodeDate(2024, 3, 20) + EncodeTime(18, 14, 0, 0), 120 * OneSecond);
}

} // namespace
