#include "RegionalGuard.h"
#include "ReportLines.h"
#include "astronomy/Lumitra.h"
#include "reports/u_Moon.h"
#include "tools/u_DateTimeTools.h"

#include "tools/u_CommonTools.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <string>
#include <vector>

namespace {

TDateTime Utc(int y, int mo, int d, int h, int mi, int s, double offset) {
    return LocalToUtc(EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0), offset);
}

TEST(MoonPhaseIndex, WholeTable) {
    struct Case {
        double p0, p1;
        int index;
    } cases[] = {
        // the examples
        {0.98, 0.01, 0},
        {0.10, 0.13, 1},
        {0.24, 0.27, 2},
        {0.30, 0.33, 3},
        {0.49, 0.52, 4},
        {0.5, 0.53, 4},
        {0.60, 0.63, 5},
        {0.74, 0.77, 6},
        {0.80, 0.83, 7},
        {0.97, 1.0, 0},
        {0.25, 0.25, 2},
        // where p0 lies, with p1 below and at or past the next threshold
        {0.0, 0.03, 0},
        {0.0, 0.0, 0},
        {0.01, 0.2, 1},
        {0.2, 0.25, 2},
        {0.25, 0.26, 2},
        {0.26, 0.49, 3},
        {0.3, 0.5, 4},
        {0.5, 0.5, 4},
        {0.51, 0.74, 5},
        {0.6, 0.75, 6},
        {0.75, 0.8, 6},
        {0.76, 0.99, 7},
        {0.9, 1.0, 0},
        {1.0, 1.0, 0},
        // both phases below 0, which the engine never gives: just before a new moon
        {-0.2, -0.1, 7},
        {-0.1, 0.0, 0},
        // beyond 1: past every threshold
        {1.1, 1.2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MoonPhaseIndex(c.p0, c.p1), c.index) << c.p0 << " " << c.p1;
        EXPECT_GE(MoonPhaseIndex(c.p0, c.p1), 0);
        EXPECT_LT(MoonPhaseIndex(c.p0, c.p1), 8);
    }
    EXPECT_STREQ(MoonPhaseNames[0], "New Moon");
    EXPECT_STREQ(MoonPhaseNames[3], "Waxing Gibbous");
    EXPECT_STREQ(MoonPhaseNames[7], "Waning Crescent");
}

// The expected texts come from tests/reference/lumitra_reference.py, a separate Python
// computation written from the program's documented formulas without the C++ code; every
// printed number there was checked to lie well away from a rounding edge.
TEST(MoonReport, WholeTextsAgreeWithTheReferenceComputation) {
    struct Case {
        TDateTime utc;
        double offset, lat, lng;
        const char* text;
    } cases[] = {
        {Utc(2024, 6, 21, 14, 30, 0, 2), 2, 52.52, 13.405,
         "Rise:\t21:49 21.06.24 [az: 141.01\xC2\xB0]\r\n"
         "Set:\t03:20 21.06.24 [az: 220.86\xC2\xB0]\r\n"
         "\r\n"
         "Azimuth:\t52.30\r\n"
         "Altitude:\t-57.32\r\n"
         "Distance:\t384949 km\r\n"
         "Parallactic Angle: -33.130466\r\n"
         "\r\n"
         "Fraction:\t99.41%\r\n"
         "Phase:\t0.48 [Full Moon]\r\n"
         "Angle:\t-121.15\r\n"
         "\r\n"
         "Shadow:\t - "},
        {Utc(2025, 3, 14, 22, 5, 30, 5.75), 5.75, 27.7172, 85.324,
         "Rise:\t18:25 14.03.25 [az: 88.62\xC2\xB0]\r\n"
         "Set:\t06:18 14.03.25 [az: 274.76\xC2\xB0]\r\n"
         "\r\n"
         "Azimuth:\t121.18\r\n"
         "Altitude:\t45.00\r\n"
         "Distance:\t402636 km\r\n"
         "Parallactic Angle: -49.234325\r\n"
         "\r\n"
         "Fraction:\t99.75%\r\n"
         "Phase:\t0.52 [Waning Gibbous]\r\n"
         "Angle:\t112.19\r\n"
         "\r\n"
         "Shadow:\t1.00 m"},
        {Utc(2024, 1, 10, 3, 0, 0, 0), 0, -33.8688, 151.2093,
         "Rise:\t17:53 10.01.24 [az: 124.91\xC2\xB0]\r\n"
         "Set:\t08:22 10.01.24 [az: 234.88\xC2\xB0]\r\n"
         "\r\nAzimuth:\t271.20\r\nAltitude:\t60.37\r\nDistance:\t376042 km\r\n"
         "Parallactic Angle: 109.298523\r\n\r\nFraction:\t2.74%\r\n"
         "Phase:\t0.95 [Waning Crescent]\r\nAngle:\t75.11\r\n\r\nShadow:\t0.57 m"},
        // The Moon below the horizon all UTC day.
        {Utc(2024, 6, 21, 12, 0, 0, 2), 2, 78.22, 15.65,
         "Rise:\t - \r\nSet:\t - \r\n\r\nAzimuth:\t354.00\r\nAltitude:\t-39.38\r\n"
         "Distance:\t385445 km\r\nParallactic Angle: 1.387134\r\n\r\nFraction:\t99.26%\r\n"
         "Phase:\t0.47 [Full Moon]\r\nAngle:\t-116.19\r\n\r\nShadow:\t - "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MoonReport(c.utc, c.offset, c.lat, c.lng), c.text) << c.lat;
}

TEST(MoonReport, RegionalSeparatorsReachEveryNumberAndTime) {
    RegionalGuard comma(",", ".");
    const std::vector<std::string> lines =
        ReportLines(MoonReport(Utc(2024, 12, 1, 7, 15, 0, -5), -5, 40.7128, -74.006));
    ASSERT_EQ(lines.size(), 13u);
    EXPECT_EQ(lines[0], "Rise:\t07.34 01.12.24 [az: 126,66\xC2\xB0]");
    EXPECT_EQ(lines[5], "Distance:\t395580 km");
    EXPECT_EQ(lines[6], "Parallactic Angle: -45,144024");
    EXPECT_EQ(lines[8], "Fraction:\t0,22%");
    EXPECT_EQ(lines[9], "Phase:\t0,01 [Waxing Crescent]");
}

// A day at Berlin with only one of the two events prints the other as absent; the rest of
// the report is there in full.
TEST(MoonReport, MissingEventPrintsAsAbsent) {
    int found = 0;
    for (int day = 45292; day < 45352; ++day) {
        const TMoonTimes t = ComputeMoonTimes(day + 0.5, 52.52, 13.405);
        if ((t.Rise == 0) == (t.Set == 0))
            continue;
        ++found;
        const std::vector<std::string> lines = ReportLines(MoonReport(day + 0.5, 1, 52.52, 13.405));
        ASSERT_EQ(lines.size(), 13u);
        EXPECT_EQ(lines[0] == "Rise:\t - ", t.Rise == 0);
        EXPECT_EQ(lines[1] == "Set:\t - ", t.Set == 0);
        EXPECT_EQ(lines[3].rfind("Azimuth:\t", 0), 0u);
        EXPECT_EQ(lines[12].rfind("Shadow:\t", 0), 0u);
    }
    EXPECT_GE(found, 2);
}

// The name looks a whole day ahead: 23.5 hours before the phase reaches 0.5 the report says
// "Full Moon", 24.5 hours before it the phase between.
TEST(MoonReport, PhaseNameLooksOneDayAhead) {
    double before = EncodeDate(2024, 6, 21), after = before + 2; // the phase passes 0.5 between
    ASSERT_LT(ComputeMoonIllumination(before).Phase, 0.5);
    ASSERT_GE(ComputeMoonIllumination(after).Phase, 0.5);
    while (after - before > 1e-7) {
        const double mid = (before + after) / 2;
        (ComputeMoonIllumination(mid).Phase < 0.5 ? before : after) = mid;
    }
    auto PhaseLine = [](TDateTime utc) { return ReportLines(MoonReport(utc, 0, 50, 10))[9]; };
    EXPECT_NE(PhaseLine(after - 23.5 / 24).find("[Full Moon]"), std::string::npos);
    EXPECT_NE(PhaseLine(after - 24.5 / 24).find("[Waxing Gibbous]"), std::string::npos);
}

// A moonrise late in the UTC day prints on the next local date east of Greenwich.
TEST(MoonReport, EventOnAnotherLocalDateShowsThatDate) {
    const std::vector<std::string> lines =
        ReportLines(MoonReport(Utc(2024, 6, 21, 14, 30, 0, 2), 5, 52.52, 13.405));
    EXPECT_EQ(lines[0], "Rise:\t00:49 22.06.24 [az: 141.01\xC2\xB0]");
}

} // namespace

namespace {

TBitmap WhiteBitmap(int width, int height) {
    TBitmap b;
    b.SetHeight(height);
    b.SetWidth(width);
    return b;
}

int Count(const TBitmap& b, TColor c) {
    return int(std::count(b.Pixels().begin(), b.Pixels().end(), c));
}

// The yellow disk of a 100 x 100 picture before any grey: rows 1 to 97, columns 0 to 97,
// each row's span r - e to r + e - 1 with r = 49.
TEST(MoonPhasePicture, FullMoonDisk) {
    TBitmap b = WhiteBitmap(100, 100);
    PaintMoonPhase(b, 0.5);
    EXPECT_EQ(Count(b, MoonDarkColor), 0);
    for (int y = 0; y < 100; ++y) {
        const int d = std::abs(y - 49);
        const int e = d < 49 ? int(std::lrint(std::sqrt(49.0 * 49 - d * d))) : -1;
        for (int x = 0; x < 100; ++x) {
            const bool lit = e >= 0 && x >= 49 - e && x <= 49 + e - 1;
            ASSERT_EQ(b.Pixel(x, y), lit ? MoonLitColor : clWhite) << x << "," << y;
        }
    }
    EXPECT_EQ(b.Pixel(0, 49), MoonLitColor);
    EXPECT_EQ(b.Pixel(97, 49), MoonLitColor);
    EXPECT_EQ(b.Pixel(98, 49), clWhite);
    EXPECT_EQ(b.Pixel(49, 0), clWhite);
    EXPECT_EQ(b.Pixel(49, 1), MoonLitColor);
    EXPECT_EQ(b.Pixel(49, 97), MoonLitColor);
    EXPECT_EQ(b.Pixel(49, 98), clWhite);
}

TEST(MoonPhasePicture, PhasesRowByRow) {
    TBitmap full = WhiteBitmap(100, 100);
    PaintMoonPhase(full, 0.5);
    const int disk = Count(full, MoonLitColor);

    TBitmap fresh = WhiteBitmap(100, 100);
    PaintMoonPhase(fresh, 0);
    EXPECT_EQ(Count(fresh, MoonLitColor), 0);
    EXPECT_EQ(Count(fresh, MoonDarkColor), disk); // every yellow pixel grey, nothing more

    // First quarter: left half grey, right half lit; last quarter the other way round, with
    // its grey starting one column right of the yellow span.
    TBitmap first = WhiteBitmap(100, 100);
    PaintMoonPhase(first, 0.25);
    EXPECT_EQ(first.Pixel(0, 49), MoonDarkColor);
    EXPECT_EQ(first.Pixel(48, 49), MoonDarkColor);
    EXPECT_EQ(first.Pixel(49, 49), MoonLitColor);
    EXPECT_EQ(first.Pixel(97, 49), MoonLitColor);
    TBitmap last = WhiteBitmap(100, 100);
    PaintMoonPhase(last, 0.75);
    EXPECT_EQ(last.Pixel(49, 49), MoonLitColor);
    EXPECT_EQ(last.Pixel(50, 49), MoonDarkColor);
    EXPECT_EQ(last.Pixel(97, 49), MoonDarkColor);
    EXPECT_EQ(last.Pixel(98, 49), MoonDarkColor); // just outside the yellow disk
    EXPECT_EQ(last.Pixel(99, 49), clWhite);
    EXPECT_EQ(last.Pixel(0, 49), MoonLitColor);

    // New moon again: all grey but the leftmost pixel of each row.
    TBitmap end = WhiteBitmap(100, 100);
    PaintMoonPhase(end, 1);
    EXPECT_EQ(end.Pixel(0, 49), MoonLitColor);
    EXPECT_EQ(end.Pixel(1, 49), MoonDarkColor);
    EXPECT_EQ(end.Pixel(98, 49), MoonDarkColor);
}

// The dark span's length rounds its ties to even, in both cases: waxing, l = Round(e - 4pe),
// waning, l = Round(3e - 4pe). Rows as grey (g), yellow (y) and white (.) pixels.
TEST(MoonPhasePicture, RoundingTiesToEven) {
    struct Case {
        int size;
        double phase;
        int row;
        const char* pixels;
    } cases[] = {
        // r = 3, d = 0, e = 3: l = Round(1.5) = 2; grey from r - e = 0 up to r + l = 5.
        {8, 0.125, 3, "gggggy.."},
        // r = 1, e = 1: l = Round(0.5) = 0; grey from 0 up to 1, the end not painted.
        {4, 0.125, 1, "gy.."},
        {4, 0.125, 0, "...."},
        {4, 0.125, 2, "...."},
        // waning, e = 1: l = Round(0.5) = 0; grey from r + e = 2 back to r + l = 1, that is
        // column 2 only, outside the yellow.
        {4, 0.625, 1, "yyg."},
    };
    for (const Case& c : cases) {
        TBitmap b = WhiteBitmap(c.size, c.size);
        PaintMoonPhase(b, c.phase);
        std::string row;
        for (int x = 0; x < c.size; ++x)
            row += b.Pixel(x, c.row) == MoonDarkColor  ? 'g'
                   : b.Pixel(x, c.row) == MoonLitColor ? 'y'
                                                       : '.';
        EXPECT_EQ(row, c.pixels) << c.size << " " << c.phase << " row " << c.row;
    }
}

TEST(MoonPhasePicture, TurningAngle) {
    EXPECT_NEAR(MoonTurnAngle(-0.3, 0.2), -0.1, 1e-15);
    EXPECT_NEAR(MoonTurnAngle(0.3, 0.2), std::numbers::pi / 2 - 0.3 + 0.2, 1e-15);
    EXPECT_EQ(MoonTurnAngle(0, 0.2), 0.2);
    EXPECT_TRUE(std::isnan(MoonTurnAngle(NAN, 0.2)));
}

// An image control that keeps what it is given.
struct TFakeImage : TImageControl {
    int W, H;
    TBitmap Picture;
    int Pictures = 0;
    bool Transparent = false;
    TFakeImage(int w, int h) : W(w), H(h) {}
    int Width() const override { return W; }
    int Height() const override { return H; }
    void SetPicture(const TBitmap& b) override {
        Picture = b;
        ++Pictures;
    }
    void SetTransparent(bool t) override { Transparent = t; }
};

TEST(MoonPhasePicture, DrawnTurnedIntoTheImage) {
    const TDateTime t = Utc(2024, 6, 21, 14, 30, 0, 2);
    TFakeImage image(100, 100);
    DrawMoonPhase(image, t, 52.52, 13.405);
    EXPECT_EQ(image.Pictures, 1);
    EXPECT_TRUE(image.Transparent);
    ASSERT_EQ(image.Picture.Width(), 100);
    ASSERT_EQ(image.Picture.Height(), 100);
    EXPECT_TRUE(image.Picture.Transparent);
    EXPECT_EQ(image.Picture.TransparentMode(), TTransparentMode::Fixed);
    EXPECT_EQ(image.Picture.TransparentColor(), clWhite);
    EXPECT_EQ(image.Picture.Pixel(0, 0), clWhite);

    // The same as painting the engine's phase and turning it by hand.
    const TMoonIllumination illum = ComputeMoonIllumination(t);
    TBitmap expected = WhiteBitmap(100, 100);
    PaintMoonPhase(expected, illum.Phase);
    RotateBitmap(
        expected, false, clWhite,
        float(MoonTurnAngle(illum.Angle, ComputeMoonPosition(t, 52.52, 13.405).ParallacticAngle)));
    EXPECT_EQ(image.Picture.Pixels(), expected.Pixels());

    TFakeImage again(100, 100);
    DrawMoonPhase(again, t, 52.52, 13.405);
    EXPECT_EQ(again.Picture.Pixels(), image.Picture.Pixels());
}

TEST(MoonPhasePicture, TinyImageStaysWhite) {
    for (auto [w, h] : {std::pair{3, 100}, {100, 3}, {1, 1}, {0, 0}}) {
        TFakeImage image(w, h);
        DrawMoonPhase(image, 45464.5, 52.52, 13.405);
        EXPECT_EQ(image.Pictures, 1);
        EXPECT_EQ(image.Picture.Width(), w);
        EXPECT_EQ(image.Picture.Height(), h);
        EXPECT_EQ(Count(image.Picture, clWhite), w * h);
    }
}

} // namespace
