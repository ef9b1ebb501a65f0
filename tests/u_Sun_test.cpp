#include "ExpectConvertError.h"
#include "RegionalGuard.h"
#include "ReportLines.h"
#include "astronomy/Lumitra.h"
#include "platform/TextConvert.h"
#include "reports/u_Sun.h"
#include "tools/u_DateTimeTools.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <sstream>
#include <vector>

namespace {

struct TPass {
    TDateTimeFields Local;
    double Offset, Lat, Lng;

    TDateTime Utc() const { return LocalToUtc(EncodeDateTime(Local), Offset); }
};

// The expected texts come from tests/reference/lumitra_reference.py, a separate Python
// computation written from the program's documented formulas without the C++ code; every
// printed number there was checked to lie well away from a rounding edge.
TEST(SunReport, WholeTextsAgreeWithTheReferenceComputation) {
    struct Case {
        TPass Pass;
        const char* Text;
    } cases[] = {
        {{.Local = {2024, 6, 21, 14, 30, 0, 0}, .Offset = 2, .Lat = 52.52, .Lng = 13.405},
         "Dawn:\t03:54 21.06.24 [az: 37.61\xC2\xB0]\r\n"
         "Rise:\t04:44 21.06.24 [az: 47.92\xC2\xB0]\r\n"
         "Noon:\t13:09 21.06.24 [az: 180.44\xC2\xB0 alt: 60.92]\r\n"
         "Set:\t21:34 21.06.24 [az: 312.45\xC2\xB0]\r\n"
         "Dusk:\t22:24 21.06.24 [az: 322.78\xC2\xB0]\r\n"
         "\r\n"
         "Azimuth:\t215.93\r\n"
         "Altitude:\t57.04\r\n"
         "\r\n"
         "Shadow:\t0.65 m"},
        {{.Local = {2024, 12, 1, 7, 15, 0, 0}, .Offset = -5, .Lat = 40.7128, .Lng = -74.006},
         "Dawn:\t06:32 01.12.24 [az: 114.00\xC2\xB0]\r\n"
         "Rise:\t07:02 01.12.24 [az: 118.82\xC2\xB0]\r\n"
         "Noon:\t11:46 01.12.24 [az: 180.31\xC2\xB0 alt: 27.40]\r\n"
         "Set:\t16:30 01.12.24 [az: 241.51\xC2\xB0]\r\n"
         "Dusk:\t17:01 01.12.24 [az: 246.31\xC2\xB0]\r\n"
         "\r\n"
         "Azimuth:\t120.85\r\n"
         "Altitude:\t1.43\r\n"
         "\r\n"
         "Shadow:\t40.02 m"},
        // Polar day: only noon happens among the five events.
        {{.Local = {2024, 6, 21, 12, 0, 0, 0}, .Offset = 2, .Lat = 78.22, .Lng = 15.65},
         "Dawn:\t - \r\nRise:\t - \r\n"
         "Noon:\t13:00 21.06.24 [az: 180.26\xC2\xB0 alt: 35.22]\r\n"
         "Set:\t - \r\nDusk:\t - \r\n\r\nAzimuth:\t163.32\r\nAltitude:\t34.78\r\n\r\nShadow:\t1.44 "
         "m"},
        // Sun below the horizon at the moment.
        {{.Local = {2025, 3, 14, 22, 5, 30, 0}, .Offset = 5.75, .Lat = 27.7172, .Lng = 85.324},
         "Dawn:\t05:52 14.03.25 [az: 89.96\xC2\xB0]\r\n"
         "Rise:\t06:16 14.03.25 [az: 92.67\xC2\xB0]\r\n"
         "Noon:\t12:14 14.03.25 [az: 180.47\xC2\xB0 alt: 59.70]\r\n"
         "Set:\t18:12 14.03.25 [az: 267.73\xC2\xB0]\r\n"
         "Dusk:\t18:36 14.03.25 [az: 270.45\xC2\xB0]\r\n"
         "\r\nAzimuth:\t304.03\r\nAltitude:\t-50.37\r\n\r\nShadow:\t - "},
        // Printed at the wrong offset for the place: the events fall on other local dates.
        {{.Local = {2024, 1, 10, 3, 0, 0, 0}, .Offset = 0, .Lat = -33.8688, .Lng = 151.2093},
         "Dawn:\t18:26 09.01.24 [az: 121.67\xC2\xB0]\r\n"
         "Rise:\t18:55 09.01.24 [az: 117.50\xC2\xB0]\r\n"
         "Noon:\t02:03 10.01.24 [az: 359.21\xC2\xB0 alt: 78.24]\r\n"
         "Set:\t09:11 10.01.24 [az: 242.37\xC2\xB0]\r\n"
         "Dusk:\t09:39 10.01.24 [az: 238.19\xC2\xB0]\r\n"
         "\r\nAzimuth:\t309.30\r\nAltitude:\t72.75\r\n\r\nShadow:\t0.31 m"},
    };
    for (const Case& c : cases) {
        const TPass& p = c.Pass;
        EXPECT_EQ(SunReport(p.Utc(), p.Offset, p.Lat, p.Lng), c.Text) << p.Lat << " " << p.Lng;
    }
}

TEST(SunReport, RegionalSeparatorsReachEveryNumberAndTime) {
    const TPass p{.Local = {2024, 6, 21, 14, 30, 0, 0}, .Offset = 2, .Lat = 52.52, .Lng = 13.405};
    RegionalGuard comma(",", ".");
    const std::vector<std::string> lines = ReportLines(SunReport(p.Utc(), p.Offset, p.Lat, p.Lng));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[2], "Noon:\t13.09 21.06.24 [az: 180,44\xC2\xB0 alt: 60,92]");
    EXPECT_EQ(lines[6], "Azimuth:\t215,93");
    EXPECT_EQ(lines[9], "Shadow:\t0,65 m");
}

// Polar night at 70 N in December: the Sun stays below -0.833 but climbs above -6 at noon.
TEST(SunReport, PolarNightKeepsTwilight) {
    const TPass p{.Local = {2024, 12, 21, 12, 0, 0, 0}, .Offset = 1, .Lat = 70.0, .Lng = 19.0};
    const std::vector<std::string> lines = ReportLines(SunReport(p.Utc(), p.Offset, p.Lat, p.Lng));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[0].rfind("Dawn:\t", 0), 0u);
    EXPECT_NE(lines[0], "Dawn:\t - ");
    EXPECT_EQ(lines[1], "Rise:\t - ");
    EXPECT_EQ(lines[3], "Set:\t - ");
    EXPECT_NE(lines[4], "Dusk:\t - ");
    EXPECT_EQ(lines[9], "Shadow:\t - ");
    EXPECT_EQ(lines[8], "");
    EXPECT_EQ(lines[5], "");
}

// Each named entry of the record's table is the event its name says: the Sun's altitude
// there is the name's angle, the dawns come before noon and the dusks after it, and the
// altitudes go in the order of the angles (the closed-form method puts an event up to about a
// third of a degree off its angle, more than half the 0.53 degrees between sunrise and the end
// of sunrise, so the order is what tells those two apart). Noon is the day's highest point
// and midnight its lowest.
TEST(SunRecord, EveryNamedEntryIsItsEvent) {
    struct TNamed {
        const char* Name;
        double Angle;
        bool Morning;
    };
    // In the order of the angles within each half of the day.
    const TNamed named[] = {
        {"astronomical_dawn", -18, true},   {"nautical_dawn", -12, true},
        {"civil_dawn", -6, true},           {"sunrise", -0.833, true},
        {"end_of_sunrise", -0.3, true},     {"end_of_golden_hour", 6, true},
        {"start_of_golden_hour", 6, false}, {"start_of_sunset", -0.3, false},
        {"sunset", -0.833, false},          {"civil_dusk", -6, false},
        {"nautical_dusk", -12, false},      {"astronomical_dusk", -18, false},
    };
    auto entryNamed = [](const std::string& name) {
        for (const TSunTimeName& t : SunTimesOfTheDay)
            if (name == t.Name)
                return t.Entry;
        ADD_FAILURE() << "no entry named " << name;
        return SolarNoon;
    };
    struct TPlace {
        double Lat, Lng;
    } places[] = {{0, 0},     {17.5, 165}, {-33.87, 151.21}, {40.71, -74.01},
                  {51.48, 0}, {-45, -70},  {60, 25},         {-60, -60}};
    int checked = 0;
    for (const TPlace& p : places)
        for (int month = 1; month <= 12; ++month) {
            const TDateTime utc = EncodeDate(2024, month, 21) + 0.5 - p.Lng / 360;
            const TSunRecord sun = ComputeSunRecord(utc, p.Lat, p.Lng);
            const TMaybeEvent& noon = sun.Times[entryNamed("solar_noon")];
            const TMaybeEvent& midnight = sun.Times[entryNamed("solar_midnight")];
            ASSERT_TRUE(noon && midnight);
            EXPECT_NEAR(noon->Time - midnight->Time, 0.5, 1e-9);
            for (double step : {-1.0 / 48, 1.0 / 48}) {
                const double nearNoon =
                    ComputeSunPosition(noon->Time + step, p.Lat, p.Lng).Altitude;
                const double nearMidnight =
                    ComputeSunPosition(midnight->Time + step, p.Lat, p.Lng).Altitude;
                EXPECT_GT(noon->Altitude, nearNoon * RadToDeg) << p.Lat << " " << month;
                EXPECT_LT(midnight->Altitude, nearMidnight * RadToDeg);
            }
            const TMaybeEvent* previous = nullptr;
            for (const TNamed& n : named) {
                const TMaybeEvent& e = sun.Times[entryNamed(n.Name)];
                if (!e)
                    continue;
                ++checked;
                const double altitude = ComputeSunPosition(e->Time, p.Lat, p.Lng).Altitude;
                EXPECT_NEAR(altitude * RadToDeg, n.Angle, 0.35) << n.Name << " " << p.Lat;
                EXPECT_EQ(e->Altitude, altitude * RadToDeg);
                EXPECT_EQ(e->Time < noon->Time, n.Morning) << n.Name << " " << p.Lat;
                if (previous && *previous && n.Morning == ((*previous)->Time < noon->Time)) {
                    EXPECT_EQ(e->Altitude > (*previous)->Altitude, n.Morning)
                        << n.Name << " " << p.Lat << " " << month;
                }
                previous = &e;
            }
        }
    EXPECT_GT(checked, 8 * 12 * 10);
}

// The table's names run in the order of the day: where every event happens, each moment
// follows the one before.
TEST(SunRecord, NamesInTheOrderOfTheDay) {
    const TSunRecord sun = ComputeSunRecord(EncodeDate(2024, 3, 20) + 0.5, 45, 0);
    const TMaybeEvent* previous = nullptr;
    for (const TSunTimeName& t : SunTimesOfTheDay) {
        const TMaybeEvent& e = sun.Times[t.Entry];
        ASSERT_TRUE(e) << t.Name;
        if (previous) {
            EXPECT_GT(e->Time, (*previous)->Time) << t.Name;
        }
        previous = &e;
    }
}

// The record's other values: the Sun at the moment, its geocentric place, and the shadow
// decided by the altitude.
TEST(SunRecord, TheMomentsValues) {
    const TDateTime utc = LocalToUtc(EncodeDate(2024, 6, 21) + EncodeTime(14, 30, 0, 0), 2);
    const TSunRecord sun = ComputeSunRecord(utc, 52.52, 13.405);
    // The reference computation's values for this moment: azimuth 215.93, altitude 57.04,
    // shadow 0.65 m.
    EXPECT_NEAR(sun.Azimuth, 215.93, 0.005);
    EXPECT_NEAR(sun.Altitude, 57.04, 0.005);
    ASSERT_TRUE(sun.Shadow);
    EXPECT_NEAR(*sun.Shadow, 1 / std::tan(57.04 * DegToRad), 0.001);
    // At the June solstice the Sun stands near RA 6 h, declination +23.44.
    EXPECT_NEAR(sun.RightAscension, 90, 0.5);
    EXPECT_NEAR(sun.Declination, 23.44, 0.01);
    // In December RA is near 18 h: a right ascension past 180 degrees stays positive.
    const TSunRecord winter = ComputeSunRecord(EncodeDate(2024, 12, 21) + 0.5, 52.52, 13.405);
    EXPECT_NEAR(winter.RightAscension, 270, 0.5);
    EXPECT_NEAR(winter.Declination, -23.44, 0.01);
    EXPECT_FALSE(ComputeSunRecord(EncodeDate(2024, 6, 21), 52.52, 13.405).Shadow);
}

TEST(SunReport, OutsideTheCalendarIsTheJulianError) {
    EXPECT_TRUE(RaisesConvertError([] { SunReport(EncodeDate(9999, 12, 31) + 0.4, 0, 0, 0); },
                                   "5373484.00 Julian cannot be represented as a DateTime"));
}

} // namespace
