#include "RegionalGuard.h"
#include "platform/TextConvert.h"
#include "tools/u_CommonTools.h"

#include <cmath>
#include <gtest/gtest.h>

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
        try {
            ParseCoordinate(c.text);
            ADD_FAILURE() << "accepted '" << c.text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.what(),
                      std::string("'") + c.named + "' is not a valid floating point value");
        }
    }
}

TEST(ParseCoordinate, SameValueWhateverTheRegionalSeparator) {
    const double plain = ParseCoordinate("53,25");
    RegionalGuard comma(",", ".");
    EXPECT_EQ(ParseCoordinate("53,25"), plain);
    EXPECT_EQ(ParseCoordinate("53.25"), plain);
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
