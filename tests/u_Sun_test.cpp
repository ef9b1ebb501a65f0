#include "RegionalGuard.h"
#include "ReportLines.h"
#include "astronomy/Lumitra.h"
#include "platform/TextConvert.h"
#include "reports/u_Sun.h"
#include "tools/u_DateTimeTools.h"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace {

struct TPass {
    int Year, Month, Day, Hour, Minute, Second;
    double Offset, Lat, Lng;

    TDateTime Utc() const {
        return LocalToUtc(EncodeDate(Year, Month, Day) + EncodeTime(Hour, Minute, Second, 0),
                          Offset);
    }
};

// The expected texts come from tests/reference/lumitra_reference.py, a separate Python
// computation written from the program's documented formulas without the C++ code; every
// printed number there was checked to lie well away from a rounding edge.
TEST(SunReport, WholeTextsAgreeWithTheReferenceComputation) {
    struct Case {
        TPass Pass;
        const char* Text;
    } cases[] = {
        {{2024, 6, 21, 14, 30, 0, 2, 52.52, 13.405},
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
        {{2024, 12, 1, 7, 15, 0, -5, 40.7128, -74.006},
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
        {{2024, 6, 21, 12, 0, 0, 2, 78.22, 15.65},
         "Dawn:\t - \r\nRise:\t - \r\n"
         "Noon:\t13:00 21.06.24 [az: 180.26\xC2\xB0 alt: 35.22]\r\n"
         "Set:\t - \r\nDusk:\t - \r\n\r\nAzimuth:\t163.32\r\nAltitude:\t34.78\r\n\r\nShadow:\t1.44 "
         "m"},
        // Sun below the horizon at the moment.
        {{2025, 3, 14, 22, 5, 30, 5.75, 27.7172, 85.324},
         "Dawn:\t05:52 14.03.25 [az: 89.96\xC2\xB0]\r\n"
         "Rise:\t06:16 14.03.25 [az: 92.67\xC2\xB0]\r\n"
         "Noon:\t12:14 14.03.25 [az: 180.47\xC2\xB0 alt: 59.70]\r\n"
         "Set:\t18:12 14.03.25 [az: 267.73\xC2\xB0]\r\n"
         "Dusk:\t18:36 14.03.25 [az: 270.45\xC2\xB0]\r\n"
         "\r\nAzimuth:\t304.03\r\nAltitude:\t-50.37\r\n\r\nShadow:\t - "},
        // Printed at the wrong offset for the place: the events fall on other local dates.
        {{2024, 1, 10, 3, 0, 0, 0, -33.8688, 151.2093},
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
    const TPass p{2024, 6, 21, 14, 30, 0, 2, 52.52, 13.405};
    RegionalGuard comma(",", ".");
    const std::vector<std::string> lines = ReportLines(SunReport(p.Utc(), p.Offset, p.Lat, p.Lng));
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[2], "Noon:\t13.09 21.06.24 [az: 180,44\xC2\xB0 alt: 60,92]");
    EXPECT_EQ(lines[6], "Azimuth:\t215,93");
    EXPECT_EQ(lines[9], "Shadow:\t0,65 m");
}

// Polar night at 70 N in December: the Sun stays below -0.833 but climbs above -6 at noon.
TEST(SunReport, PolarNightKeepsTwilight) {
    const TPass p{2024, 12, 21, 12, 0, 0, 1, 70.0, 19.0};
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

TEST(SunReport, OutsideTheCalendarIsTheJulianError) {
    try {
        SunReport(EncodeDate(9999, 12, 31) + 0.4, 0, 0, 0);
        ADD_FAILURE() << "no error at the end of the calendar";
    } catch (const EConvertError& e) {
        EXPECT_NE(std::string(e.what()).find(" Julian cannot be represented as a DateTime"),
                  std::string::npos);
    }
}

} // namespace
