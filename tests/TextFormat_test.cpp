/*
 * Pins down the text that Format makes from its codes: rounding, padding, the regional decimal
 * separator, and the exception for arguments that do not fit. The separator is shared state, so
 * the test that changes it holds a guard that puts the defaults back.
 */
#include "RegionalGuard.h"
#include "platform/TextFormat.h"

#include <gtest/gtest.h>

namespace {

TEST(TextFormat, CodesOfTheProgram) {
    EXPECT_EQ(Format("%.2f", 180.0), "180.00");
    EXPECT_EQ(Format("%.2f", 2.675), "2.67");            // the double just below 2.675
    EXPECT_EQ(Format("%.0f km", 384400.5), "384400 km"); // ties to even
    EXPECT_EQ(Format("%.0f km", 384401.5), "384402 km");
    EXPECT_EQ(Format("%.6f", -0.5), "-0.500000");
    EXPECT_EQ(Format("%.2f%%", 100.0), "100.00%");
    // The sign stays even when the digits round to zero.
    EXPECT_EQ(Format("%.2f", -0.001), "-0.00");
    // Without a precision, %f gives two decimals, not the six of C's printf.
    EXPECT_EQ(Format("%f Julian", 5373484.0), "5373484.00 Julian");
    EXPECT_EQ(Format("%.2d:%.2d", 5, 0), "05:00");
    EXPECT_EQ(Format("%.2d", 123), "123");
    // The precision counts digits only, so the minus comes on top of the two.
    EXPECT_EQ(Format("%.2d", -5), "-05");
    EXPECT_EQ(Format("'%s' is", "53 N"), "'53 N' is");
}

TEST(TextFormat, LargeNumbersHaveNoGrouping) {
    EXPECT_EQ(Format("%.2f m", 1234567.891), "1234567.89 m");
    EXPECT_EQ(Format("%.2f", 1e20), "100000000000000000000.00");
}

TEST(TextFormat, RegionalDecimalSeparator) {
    RegionalGuard comma(",", ".");
    EXPECT_EQ(Format("%.2f", 180.0), "180,00");
    EXPECT_EQ(Format("%.6f", 12.25), "12,250000");
    EXPECT_EQ(Format("%.0f km", 384400.0), "384400 km");
    EXPECT_EQ(Format("%.2d", 7), "07");
    // The setting is read at each call.
    SetRegionalSettings({"\xD9\xAB", ":"});
    // The separator may be several bytes long. The literal is split because "\xAB50" would be read
    // as one hex escape.
    EXPECT_EQ(Format("%.2f", 1.5), "1\xD9\xAB"
                                   "50");
}

TEST(TextFormat, MismatchedArgumentsAreProgrammingErrors) {
    // An int is not converted for a floating-point code.
    EXPECT_THROW(Format("%.2f", 3), std::invalid_argument);
    EXPECT_THROW(Format("%s"), std::invalid_argument);
    // An argument left over is refused just as a missing one is.
    EXPECT_THROW(Format("x", 1.0), std::invalid_argument);
    EXPECT_THROW(Format("%q", 1.0), std::invalid_argument);
}

} // namespace
