#include "ExpectConvertError.h"
#include "platform/TextConvert.h"
#include "tools/u_DateTimeTools.h"
#include "tools/u_PassInputs.h"

#include <gtest/gtest.h>

namespace {

const TDateTime Day = EncodeDate(2024, 3, 2);

TEST(PassInputs, ConvertsAllFive) {
    // The date's own time of day and the time's own date play no part.
    const TPassInputs in =
        ReadPassInputs(" 52,5\xC2\xB0 ", "-13.25", Day + 0.9,
                       EncodeDate(1999, 1, 1) + EncodeTime(7, 12, 0, 0), " \t+03:00\r\n");
    EXPECT_EQ(in.Lat, 52.5);
    EXPECT_EQ(in.Lon, -13.25);
    EXPECT_EQ(in.Offset, 3);
    EXPECT_NEAR(in.Utc, Day + EncodeTime(4, 12, 0, 0), 1e-9);
    EXPECT_EQ(ReadPassInputs("0", "0", Day, 0, "").Utc, Day); // empty offset: UTC
}

TEST(PassInputs, FirstBadInputNamesItself) {
    struct Case {
        const char *lat, *lon, *offset, *message;
    } cases[] = {
        {"x", "y", "z", "'x' is not a valid floating point value"},
        {"1", "y", "z", "'y' is not a valid floating point value"},
        {"1", "2", "z", "'z' is not a valid integer value"},
        {"1", "2", " +5.5 ", "'+5.5' is not a valid integer value"},
        {"1", "2", "+99999999999:00", "'+99999999999' is not a valid integer value"},
        {"", "2", "", "'' is not a valid floating point value"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(RaisesConvertError([&] { ReadPassInputs(c.lat, c.lon, Day, 0.5, c.offset); },
                                       c.message));
    }
}

// An offset of thousands of hours is a moment far from the local one, not an error.
TEST(PassInputs, LargeOffsetsMoveTheMoment) {
    EXPECT_NEAR(ReadPassInputs("0", "0", Day, 0.5, "+9999:00").Utc, Day + 0.5 - 9999 / 24.0, 1e-9);
    EXPECT_NEAR(ReadPassInputs("0", "0", Day, 0.5, "-14:00").Utc, Day + 0.5 + 14 / 24.0, 1e-9);
}

} // namespace
