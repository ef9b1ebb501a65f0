// The one grammar of coordinates and offsets, beside the window's own readers.
#include "options/u_ValueGrammar.h"
#include "platform/TextConvert.h"
#include "tools/u_CommonTools.h"
#include "tools/u_DateTimeTools.h"

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace {

// A letter N, S, E or W gives the sign as a minus does, and minutes and seconds add their 60ths
// and 3600ths: 51 30 36 is 51 + 0.5 + 0.01 = 51.51.
TEST(ValueGrammar, Coordinates) {
    const struct {
        std::string Text;
        // Chooses the letters that are taken: N and S when true, E and W when false. The next test
        // has "51.48E" and "0.5N" refused for standing on the wrong axis.
        bool Latitude;
        // South and west are negative. The sign covers the whole value and must outlive zero
        // degrees: "-0:07:30" is -(7/60 + 30/3600) = -0.125.
        double Degrees;
    } cases[] = {
        {"51.5", true, 51.5},
        {"51,5", true, 51.5},
        {"51\u066B5", true, 51.5},
        {"51.5\u00B0", true, 51.5},
        {" 51.5 \u00B0 ", true, 51.5},
        {"51.5N", true, 51.5},
        {"51.5 s", true, -51.5},
        {"S 51.5", true, -51.5},
        {"n51.5", true, 51.5},
        {"0.5W", false, -0.5},
        {"W0.5", false, -0.5},
        {"151.2e", false, 151.2},
        {"E 151.2", false, 151.2},
        {"1e1", true, 10},
        {"+.5e-1", true, 0.05},
        {"-28.5\u00B0", true, -28.5},
        {"51\u00B030'N", true, 51.5},
        {"51\u00B030\u2032N", true, 51.5},
        {"51\u00B0 30' 36\" N", true, 51.51},
        {"51\u00B030'36\u2033", true, 51.51},
        {"51 30 0 N", true, 51.5},
        {"51 30 0N", true, 51.5},
        {"51:30:00N", true, 51.5},
        {"51:30:36", true, 51.51},
        {"51\u00B030", true, 51.5},
        {"51\u00B030.5'", true, 51 + 30.5 / 60},
        {"51\u00B030'30,5\"", true, 51 + 30.0 / 60 + 30.5 / 3600},
        {"-0\u00B007'30\"", false, -0.125},
        {"0\u00B007'30\"W", false, -0.125},
        {"W 0 7 30", false, -0.125},
        {"-0:07:30", false, -0.125},
        {"179:59:59.9E", false, 179 + 59.0 / 60 + 59.9 / 3600},
        {"90", true, 90},
        {"95", true, 95}, // the range is the caller's
    };
    for (const auto& c : cases) {
        const std::optional<double> degrees = CoordinateOfText(c.Text, c.Latitude);
        // Stops the test at a refused text, since the next line dereferences the optional.
        ASSERT_TRUE(degrees) << c.Text;
        // A sum of degrees, minutes and seconds need not round to the same double as the decimal
        // literal, hence a tolerance here.
        EXPECT_NEAR(*degrees, c.Degrees, 1e-12) << c.Text;
    }
}

// Refused are a sign together with a letter, two letters, minutes or seconds of 60, a fraction or
// exponent in a part that another follows, and a number too large for a double. Arabic-Indic
// digits are refused too, although the Arabic decimal separator U+066B is taken.
TEST(ValueGrammar, CoordinatesOutsideTheGrammar) {
    const struct {
        std::string Text;
        bool Latitude;
    } cases[] = {
        {"", true},
        {"abc", true},
        {"51.48E", true},
        {"0.5N", false},
        {"-51.48N", true},
        {"+S51", true},
        {"N51N", true},
        {"N", true},
        {"51 N S", true},
        {"1,234.5", false},
        {"51\u00B060'", true},
        {"51\u00B030'60\"", true},
        {"51.5\u00B030'", true},
        {"51\u00B030.5'10\"", true},
        {"51'30", true},
        {"51\"", true},
        {"51:", true},
        {"51::30", true},
        {"51 30 0 0", true},
        {"5\n3", true},
        {"- 5", true},
        {"51.5.5", true},
        {"1e400", true},
        {"1e1\u00B030'", true},
        {"\u0663\u0660", true},
        {"51\u00B030'\u00B0", true},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(CoordinateOfText(c.Text, c.Latitude)) << c.Text;
}

// Every text the window reads as a coordinate is read to the same double, bit for bit; the
// window's odd readings of degree signs included.
TEST(ValueGrammar, TakesWhatTheWindowTakesAsItReadsIt) {
    const char* const texts[] = {
        "53.0",
        " 53,5\u00B0 ",
        "-28.5\u00B0",
        "1e1",
        "+.5e-3",
        "5.",
        "-0",
        "0.1",
        "12.3456789012345678",
        "\t-33,8688\n",
        "151.2093\u00B0",
        "30\u066B0444",
        "53.5 \u00B0",
        "\u00B053",
        "5\u00B0\u00B0",
        "1E+1",
        "  7  ",
    };
    for (const char* text : texts) {
        const double window = ParseCoordinate(text);
        // The axis makes no difference here, even for 151.2093: none of the texts carries a
        // letter, and the range is left to the caller.
        const std::optional<double> read = CoordinateOfText(text, true);
        ASSERT_TRUE(read) << text;
        // -0.0 equals 0.0, so the comparison of values below would not notice that "-0" had lost
        // its sign.
        EXPECT_EQ(std::signbit(*read), std::signbit(window)) << text;
        EXPECT_EQ(*read, window) << text;
    }
}

// One or two digits alone are hours, four are hours and minutes: "0545" is 5 * 3600 + 45 * 60 =
// 20700. Empty text is a valid zero, not a refusal.
TEST(ValueGrammar, Offsets) {
    const struct {
        std::string Text;
        // The sign covers the minutes too: "-0930" is -(9 * 3600 + 30 * 60) = -34200, and "-00:30"
        // is -1800 although its hours are zero.
        long Seconds;
    } cases[] = {
        {"+05:30", 19800},
        {"-05:30", -19800},
        {"05:30", 19800},
        {"+5:30", 19800},
        {"-5:30", -19800},
        {"+05", 18000},
        {"-5", -18000},
        {"5", 18000},
        {"05", 18000},
        {"+0530", 19800},
        {"-0930", -34200},
        {"0545", 20700},
        {"Z", 0},
        {"z", 0},
        {"UTC", 0},
        {"utc", 0},
        {"UTC+5:30", 19800},
        {"UTC-03", -10800},
        {"UTC+0545", 20700},
        {" +10:00 ", 36000},
        {"5:", 18000},
        {"", 0},
        {"-00:30", -1800},
        {"+14:00", 50400},
        {"+5:5", 18300},
        {"+25:00", 90000}, // the range is the caller's
    };
    for (const auto& c : cases) {
        const std::optional<long> seconds = OffsetOfText(c.Text);
        ASSERT_TRUE(seconds) << c.Text;
        EXPECT_EQ(*seconds, c.Seconds) << c.Text;
    }
    // Minutes may be left out after the colon ("5:" is read above) but hours may not. After "UTC"
    // both a sign and digits are needed, and seconds are not taken.
    for (const char* text : {"5.5", "+5h", "UTC5", "UTC+", "+", "05:3x", ":30", "5:-30", "5:3 0",
                             "+05:60", "5:90", "++5", "+5:30:00", "GMT+1", "+5 30", "Z+1"})
        EXPECT_FALSE(OffsetOfText(text)) << text;
}

// Every text the window reads as an offset of at most 18 hours and minutes below 60 is read
// to the window's hours, but four digits alone (hours and minutes here, hours there) and
// signed minutes (which the window adds to the hours).
TEST(ValueGrammar, TakesTheOffsetsTheWindowTakes) {
    int compared = 0;
    for (const char* sign : {"", "+", "-", " ", " -", "+ "})
        for (const char* hours : {"0", "5", "05", "005", "14", "18", "0000000000005", "12345"})
            for (const char* minutes :
                 {"", ":", ":30", ":5", ": 30", ":+30", ":05", ":59", ":60"}) {
                const std::string text = std::string(sign) + hours + minutes;
                double window = 0;
                try {
                    // The window's reader gets the text trimmed, while OffsetOfText gets it as
                    // built and has to deal with the leading blank itself.
                    window = TextToUtcOffset(TrimBlanksAndControls(text));
                } catch (const EConvertError&) {
                    // What the window cannot read, the grammar must refuse as well.
                    EXPECT_FALSE(OffsetOfText(text)) << text;
                    continue;
                }
                const bool minutesBelow60 = std::string(minutes).find("60") == std::string::npos;
                // The limit holds in both directions and includes 18 itself; for texts skipped
                // here nothing is asserted about the grammar's answer.
                if (std::fabs(window) > 18 || !minutesBelow60)
                    continue;
                const std::optional<long> seconds = OffsetOfText(text);
                ASSERT_TRUE(seconds) << text;
                // Dividing by 3600.0 keeps the fraction: 19800 gives 5.5 hours, where integer
                // division would give 5. Passing through the window's own text lets the two
                // doubles be compared exactly.
                EXPECT_EQ(TextToUtcOffset(UtcOffsetToText(*seconds / 3600.0)), window) << text;
                ++compared;
            }
    // Keeps the test from passing with nearly all of the 6 * 8 * 9 = 432 combinations skipped.
    EXPECT_GT(compared, 100);
}

// Every offset the window writes reads back as the same hours and minutes, east and west.
TEST(ValueGrammar, ReadsTheWindowsOffsetText) {
    for (long minutes = -18 * 60; minutes <= 18 * 60; ++minutes) {
        // Many of these quotients, such as 1 / 60.0, are not exact in binary, so the text has to
        // come out at the whole minute for the exact comparison below to hold: -90 gives -1.5
        // hours and must read back as -5400 seconds.
        const std::string text = UtcOffsetToText(minutes / 60.0);
        const std::optional<long> seconds = OffsetOfText(text);
        ASSERT_TRUE(seconds) << text;
        EXPECT_EQ(*seconds, minutes * 60) << text;
        // The report takes the hours as the window reads them from its own text of the offset.
        EXPECT_EQ(TextToUtcOffset(UtcOffsetToText(*seconds / 3600.0)), TextToUtcOffset(text))
            << text;
    }
}

} // namespace
