#include "ExpectConvertError.h"
#include "RegionalGuard.h"
#include "platform/TextConvert.h"
#include "platform/TextFormat.h"
#include "tools/u_CommonTools.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

TEST(ParseCoordinate, AcceptedTexts) {
    struct Case {
        const char* text;
        double degrees;
    } cases[] = {
        {"53.0", 53},
        {"  53,5\xC2\xB0  ", 53.5},
        {"-28.5\xC2\xB0", -28.5},
        {"\xC2\xB0"
         "12",
         12},
        {"1e1", 10},
        {"28\xC2\xB0"
         "30",
         2830}, // removing the sign joins the digits
        {"\t\r\n7,25\x01", 7.25},
        {"100", 100},
        {"400", 400},
        {"-0,0", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseCoordinate(c.text), c.degrees) << c.text;
}

TEST(ParseCoordinate, ErrorsNameTheCleanedText) {
    struct Case {
        const char* text;
        const char* named;
    } cases[] = {
        {"", ""},
        {"   ", ""},
        {"1,234.5", "1.234.5"},
        {"53 N", "53 N"},
        {" 53\xC2\xB0 N ", "53 N"},
        {"nan", "nan"},
        {"inf", "inf"},
        {"1e400", "1e400"},
        {"0x10", "0x10"},
        {"12\xC2", "12\xC2"}, // half a degree sign is not removed
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(RaisesConvertError([&] { ParseCoordinate(c.text); },
                                       std::string("'") + c.named +
                                           "' is not a valid floating point value"));
    }
}

TEST(ParseCoordinate, SameValueWhateverTheRegionalSeparator) {
    const double plain = ParseCoordinate("53,25");
    RegionalGuard comma(",", ".");
    EXPECT_EQ(ParseCoordinate("53,25"), plain);
    EXPECT_EQ(ParseCoordinate("53.25"), plain);
}

// "," and the Arabic decimal separator U+066B mark the fraction as "." does, whatever the
// regional decimal separator: a coordinate typed or printed under one locale reads back the
// same under every other. Nothing else is a decimal mark: not Arabic-Indic digits, not the
// Arabic thousands separator U+066C, not half of U+066B.
TEST(ParseCoordinate, DecimalMarksInEveryLocale) {
    struct Accepted {
        std::string text;
        double degrees;
    } accepted[] = {
        {"30\u066B5", 30.5}, {"-30\u066B5\u00B0", -30.5}, {" 53\u066B25\u00B0 ", 53.25},
        {"\u066B5", 0.5},    {"+1\u066B5e1", 15},         {"53,25", 53.25},
        {"53.25", 53.25},
    };
    struct Refused {
        std::string text;
        std::string named;
    } refused[] = {
        {"30\u066B5\u066B1", "30.5.1"},
        {"1\u066B2,3", "1.2.3"},
        {"1,2\u066B3", "1.2.3"},
        {"\u066B", "."},
        {"53\u066B25 N", "53.25 N"},
        {"1\u066C234\u066B5", "1\u066C234.5"},
        {"\xD9\xA3\xD9\xA0\u066B5", "\xD9\xA3\xD9\xA0.5"},
        {std::string("30\xD9") + "5", std::string("30\xD9") + "5"},
        {std::string("30\xAB") + "5", std::string("30\xAB") + "5"},
    };
    for (const char* regional : {".", ",", "\u066B"}) {
        RegionalGuard guard(regional, ":");
        for (const Accepted& c : accepted)
            EXPECT_EQ(ParseCoordinate(c.text), c.degrees) << c.text << " with " << regional;
        for (const Refused& c : refused)
            EXPECT_TRUE(RaisesConvertError([&] { ParseCoordinate(c.text); },
                                           "'" + c.named + "' is not a valid floating point value"))
                << c.text << " with " << regional;
        // What the reports print reads back.
        EXPECT_EQ(ParseCoordinate(Format("%.2f", -12.5)), -12.5) << regional;
    }
}

TEST(ShadowLengthText, LengthOrDash) {
    EXPECT_EQ(ShadowLengthText(std::atan(1.0)), "1.00 m");
    EXPECT_EQ(ShadowLengthText(std::atan(0.5)), "2.00 m");
    EXPECT_EQ(ShadowLengthText(0), " - ");
    EXPECT_EQ(ShadowLengthText(-0.1), " - ");
    EXPECT_EQ(ShadowLengthText(1e-7), "10000000.00 m");
    RegionalGuard comma(",", ".");
    EXPECT_EQ(ShadowLengthText(std::atan(1.0)), "1,00 m");
}

} // namespace

namespace {

// A bitmap whose every pixel has its own colour, so a turn shows where each pixel went.
TBitmap Numbered(int width, int height) {
    TBitmap b;
    b.SetWidth(width);
    b.SetHeight(height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            b.SetPixel(x, y, TColor(1 + y * width + x));
    return b;
}

constexpr TColor Background = RGB(0, 128, 255);

TEST(RotateBitmap, AngleZeroIsTheIdentity) {
    for (bool adjust : {false, true}) {
        TBitmap b = Numbered(7, 5);
        const TBitmap original = b;
        RotateBitmap(b, adjust, Background, 0.0f);
        EXPECT_EQ(b.Width(), 7);
        EXPECT_EQ(b.Height(), 5);
        EXPECT_EQ(b.Pixels(), original.Pixels());
    }
}

TEST(RotateBitmap, HalfTurnIsExact) {
    TBitmap b = Numbered(100, 60);
    const TBitmap original = b;
    RotateBitmap(b, false, Background, float(std::numbers::pi));
    ASSERT_EQ(b.Width(), 100);
    ASSERT_EQ(b.Height(), 60);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 100; ++x)
            ASSERT_EQ(b.Pixel(x, y), original.Pixel(99 - x, 59 - y)) << x << "," << y;
}

TEST(RotateBitmap, QuarterTurnIsClockwiseOnTheScreen) {
    TBitmap b = Numbered(100, 50);
    const TBitmap original = b;
    RotateBitmap(b, true, Background, float(std::numbers::pi / 2));
    ASSERT_EQ(b.Width(), 50);
    ASSERT_EQ(b.Height(), 100);
    // Clockwise: the source's top-left corner goes to the top-right.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(b.Pixel(x, y), original.Pixel(y, 49 - x)) << x << "," << y;
}

TEST(RotateBitmap, EighthTurnLosesTheCornersToTheBackground) {
    TBitmap b = Numbered(40, 40);
    RotateBitmap(b, false, Background, float(std::numbers::pi / 4));
    ASSERT_EQ(b.Width(), 40);
    for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 39}, {39, 39}, {3, 2}})
        EXPECT_EQ(b.Pixel(x, y), Background) << x << "," << y;
    EXPECT_NE(b.Pixel(20, 20), Background);
    EXPECT_NE(b.Pixel(20, 1), Background); // the middle of an edge stays covered
}

TEST(RotateBitmap, AdjustSizeTakesTheBoundingBox) {
    TBitmap b = Numbered(100, 50);
    RotateBitmap(b, true, Background, float(std::numbers::pi / 4));
    EXPECT_EQ(b.Width(), 106);
    EXPECT_EQ(b.Height(), 106);
    EXPECT_EQ(b.Pixel(0, 0), Background);
    EXPECT_NE(b.Pixel(53, 53), Background);
}

// The sine and cosine are held in single precision: for 35 x 1 at this angle the bounding
// width is 20.5000004 with them (21 pixels), 20.4999994 with double values (20 pixels).
TEST(RotateBitmap, SinglePrecisionSineAndCosine) {
    TBitmap b = Numbered(35, 1);
    RotateBitmap(b, true, Background, 0.973893702f);
    EXPECT_EQ(b.Width(), 21);
}

TEST(RotateBitmap, CanvasAndTransparencySettingsSurvive) {
    TBitmap canvas = Numbered(4, 4);
    canvas.BrushColor = RGB(7, 7, 7);
    canvas.PenColor = RGB(8, 8, 8);
    RotateBitmap(canvas, false, Background, 0.3f);
    EXPECT_EQ(canvas.BrushColor, RGB(7, 7, 7));
    EXPECT_EQ(canvas.PenColor, RGB(8, 8, 8));
    canvas.SetWidth(5); // a later resize fills with the bitmap's own brush
    EXPECT_EQ(canvas.Pixel(4, 0), RGB(7, 7, 7));

    TBitmap b = Numbered(10, 10);
    b.Transparent = true;
    b.SetTransparentColor(RGB(1, 2, 3));
    RotateBitmap(b, false, clWhite, 0.7f);
    EXPECT_TRUE(b.Transparent);
    EXPECT_EQ(b.TransparentMode(), TTransparentMode::Fixed);
    EXPECT_EQ(b.TransparentColor(), RGB(1, 2, 3));

    TBitmap automatic = Numbered(10, 10);
    RotateBitmap(automatic, false, clWhite, 0.7f);
    EXPECT_FALSE(automatic.Transparent);
    EXPECT_EQ(automatic.TransparentMode(), TTransparentMode::Auto);
}

} // namespace
