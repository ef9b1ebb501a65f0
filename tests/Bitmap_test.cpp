/*
 * Checks how TBitmap resizes, paints and picks its transparent colour by reading pixels back after
 * each step. Every test sizes its own bitmaps with SetWidth and SetHeight, so no state passes
 * between tests. Pixels that nothing has painted are expected to be white, which is how the tests
 * see where painting stopped.
 */
#include "platform/Bitmap.h"

#include <gtest/gtest.h>

namespace {

TEST(Bitmap, NewSizeFillsWithTheBrushAndKeepsTheOldImage) {
    TBitmap b;
    EXPECT_EQ(b.Width(), 0);
    b.SetWidth(3);
    b.SetHeight(2);
    for (TColor c : b.Pixels())
        EXPECT_EQ(c, clWhite);
    b.SetPixel(1, 1, 0x123456);
    b.BrushColor = RGB(1, 2, 3);
    // Growing from 3 by 2 to 4 by 3 adds column 3 and row 2, and just these take the new brush
    // colour.
    b.SetWidth(4);
    b.SetHeight(3);
    EXPECT_EQ(b.Pixel(1, 1), 0x123456u);
    EXPECT_EQ(b.Pixel(0, 0), clWhite);
    EXPECT_EQ(b.Pixel(3, 0), RGB(1, 2, 3));
    EXPECT_EQ(b.Pixel(0, 2), RGB(1, 2, 3));
    b.SetWidth(1);
    EXPECT_EQ(b.Pixels().size(), 3u);
    EXPECT_EQ(b.Pixel(0, 1), clWhite);
}

TEST(Bitmap, SpansPaintTheStartNotTheEnd) {
    // A span includes x1 and leaves out x2 in either direction: 2 to 5 paints 2, 3 and 4, while 5
    // to 2 paints 5, 4 and 3. Columns outside 0 to 7 are dropped, so 20 to 6 paints 7 alone.
    struct Case {
        int x1, x2;
        const char* row; // '#' painted
    } cases[] = {
        {2, 5, "..###..."},  {5, 2, "...###.."}, {3, 3, "........"},  {-2, 2, "##......"},
        {6, 20, "......##"}, {7, 6, ".......#"}, {20, 6, ".......#"},
    };
    for (const Case& c : cases) {
        TBitmap b;
        b.SetWidth(8);
        b.SetHeight(3);
        b.PenColor = 0;
        b.DrawSpan(1, c.x1, c.x2);
        std::string row;
        for (int x = 0; x < 8; ++x)
            row += b.Pixel(x, 1) == 0 ? '#' : '.';
        EXPECT_EQ(row, c.row) << c.x1 << " to " << c.x2;
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(b.Pixel(x, 0), clWhite);
            EXPECT_EQ(b.Pixel(x, 2), clWhite);
        }
    }
    TBitmap b;
    b.SetWidth(2);
    b.SetHeight(2);
    b.DrawSpan(-1, 0, 2); // rows outside paint nothing
    b.DrawSpan(2, 0, 2);
    for (TColor c : b.Pixels())
        EXPECT_EQ(c, clWhite);
}

TEST(Bitmap, TransparencySettings) {
    TBitmap b;
    b.SetWidth(2);
    b.SetHeight(2);
    b.SetPixel(0, 1, RGB(9, 9, 9));
    EXPECT_EQ(b.TransparentMode(), TTransparentMode::Auto);
    EXPECT_EQ(b.TransparentColor(), RGB(9, 9, 9)); // the bottom-left pixel
    b.SetTransparentColor(clWhite);
    EXPECT_EQ(b.TransparentMode(), TTransparentMode::Fixed);
    EXPECT_EQ(b.TransparentColor(), clWhite);
    // Going back to Auto drops the fixed white and reads the corner pixel again.
    b.SetTransparentMode(TTransparentMode::Auto);
    EXPECT_EQ(b.TransparentColor(), RGB(9, 9, 9));
}

TEST(Bitmap, FillRectIsClipped) {
    TBitmap b;
    b.SetWidth(3);
    b.SetHeight(3);
    b.BrushColor = 7;
    // The arguments are two corners, with the right and bottom edges left out: clipped to the
    // bitmap, this paints columns 1 and 2 of rows 0 and 1.
    b.FillRect(1, -5, 10, 2);
    EXPECT_EQ(b.Pixel(0, 0), clWhite);
    EXPECT_EQ(b.Pixel(1, 0), 7u);
    EXPECT_EQ(b.Pixel(2, 1), 7u);
    EXPECT_EQ(b.Pixel(2, 2), clWhite);
}

} // namespace
