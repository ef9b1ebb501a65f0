/*
 * Keeps a bitmap's pixels in one row-by-row array, changes them by resizing, filling and drawing
 * spans, and turns them into ARGB values. Filling and drawing clip to the current size, so callers
 * may pass coordinates outside it. The transparent colour is looked up on request, so in automatic
 * mode it follows later painting.
 */
#include "Bitmap.h"

#include <algorithm>

void TBitmap::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::vector<TColor> pixels(std::size_t(width) * std::size_t(height), BrushColor);
    const int keep = std::min(width, width_);
    // Index still uses the old width_ as row length here, so the size fields may change only after
    // this copy.
    for (int y = 0; y < std::min(height, height_); ++y)
        std::copy_n(pixels_.begin() + std::ptrdiff_t(Index(0, y)), keep,
                    pixels.begin() + std::ptrdiff_t(y) * width);
    pixels_.swap(pixels);
    width_ = width;
    height_ = height;
}

void TBitmap::FillRect(int left, int top, int right, int bottom) {
    const int first = std::max(left, 0), last = std::min(right, width_);
    for (int y = std::max(top, 0); y < std::min(bottom, height_) && first < last; ++y)
        std::fill(pixels_.begin() + std::ptrdiff_t(Index(first, y)),
                  pixels_.begin() + std::ptrdiff_t(Index(last, y)), BrushColor);
}

void TBitmap::DrawSpan(int y, int x1, int x2) {
    if (y < 0 || y >= height_ || x1 == x2)
        return;
    // Turns the half-open span into inclusive ends: from 5 toward 2 gives first 3 and last 5,
    // leaving out 2.
    const int first = x1 < x2 ? x1 : x2 + 1;
    const int last = x1 < x2 ? x2 - 1 : x1;
    const int from = std::max(first, 0), to = std::min(last, width_ - 1);
    if (from <= to)
        std::fill(pixels_.begin() + std::ptrdiff_t(Index(from, y)),
                  pixels_.begin() + std::ptrdiff_t(Index(to, y)) + 1, PenColor);
}

TColor TBitmap::TransparentColor() const {
    if (mode_ == TTransparentMode::Fixed)
        return transparentColor_;
    return width_ > 0 && height_ > 0 ? Pixel(0, height_ - 1) : clWhite;
}

void TBitmap::SetTransparentColor(TColor c) {
    transparentColor_ = c;
    mode_ = TTransparentMode::Fixed;
}

std::vector<std::uint32_t> ShownPixels(const TBitmap& bitmap, bool showTransparent) {
    const bool clear = showTransparent && bitmap.Transparent;
    const TColor leftOut = bitmap.TransparentColor();
    std::vector<std::uint32_t> shown(bitmap.Pixels().size());
    std::transform(bitmap.Pixels().begin(), bitmap.Pixels().end(), shown.begin(),
                   [&](TColor c) { return clear && c == leftOut ? 0u : (0xFF000000u | c); });
    return shown;
}
