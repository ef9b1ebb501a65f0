/*
 * Checks how numbers are read from text, using tables: accepted texts are compared with their
 * exact values, refused ones with the whole error message, which quotes the text as given. A row
 * that fails does not stop the rows after it.
 */
#include "ExpectConvertError.h"
#include "platform/TextConvert.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Underflow is accepted, as 1e-400 reads as 0, while overflow such as 1e400 is refused in the next
// test.
TEST(TextConvert, DecimalGrammarAccepts) {
    struct Case {
        const char* text;
        double value;
    } cases[] = {
        {"53.0", 53.0},   {"-28.5", -28.5},
        {"+7", 7},        {"  12.5  ", 12.5},
        {"1e1", 10},      {"1E+2", 100},
        {"2.5e-1", 0.25}, {".5", 0.5},
        {"5.", 5},        {"0", 0},
        {"-0", -0.0},     {"1e-400", 0},
        {"00012", 12},    {"1.7976931348623157e308", 1.7976931348623157e308},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextToFloat(c.text), c.value) << c.text;
    // -0.0 == 0.0 holds, so the table's comparison would miss a lost sign.
    EXPECT_TRUE(std::signbit(TextToFloat("-0")));
}

TEST(TextConvert, DecimalGrammarRejectsWithTheMessage) {
    // Spaces around a number pass, as in "  12.5  ", but a tab on either side does not.
    const char* bad[] = {"",      " ",     "nan", "NaN",   "inf",  "-inf",   "infinity",
                         "0x1A",  "0x1p3", "1,5", "1.2.3", "1e",   "1e+",    "e5",
                         ".",     "+",     "- 5", "5 -",   "53 N", "1e400",  "-1e400",
                         "1 000", "5\t",   "\t5", "5e5.5", "++5",  "1.234,5"};
    for (const char* text : bad) {
        EXPECT_TRUE(
            RaisesConvertError([&] { TextToFloat(text); },
                               std::string("'") + text + "' is not a valid floating point value"));
    }
}

TEST(TextConvert, IntegerGrammar) {
    // The lowest value is written as a subtraction because 2147483648 alone does not fit a 32-bit
    // int.
    struct Case {
        const char* text;
        std::int32_t value;
    } cases[] = {{"3", 3},
                 {"-3", -3},
                 {"+05", 5},
                 {"  7", 7},
                 {"-00", 0},
                 {"2147483647", 2147483647},
                 {"-2147483648", -2147483647 - 1}};
    for (const Case& c : cases)
        EXPECT_EQ(TextToInt(c.text), c.value) << c.text;

    // Unlike TextToFloat, which takes spaces on both sides, TextToInt takes them only in front: "
    // 7" passes and "5 " fails.
    const char* bad[] = {"",    " ",   "+",          "-",           "5 ",
                         "5.5", "--5", "+-5",        "0x10",        "$10",
                         "1e3", "3x",  "2147483648", "-2147483649", "99999999999999999999999"};
    for (const char* text : bad) {
        EXPECT_TRUE(RaisesConvertError([&] { TextToInt(text); },
                                       std::string("'") + text + "' is not a valid integer value"));
    }
}

TEST(TextConvert, JulianMessage) {
    EXPECT_STREQ(InvalidJulianDateError(5373484.0).what(),
                 "5373484.00 Julian cannot be represented as a DateTime");
}

} // namespace
