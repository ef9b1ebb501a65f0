#include "Bitmap.h"

#include <algorithm>

void TBitmap::Resize(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    std::vector<TColor> pixels(std::size_t(width) * std::size_t(height), BrushColor);
    for (int y = 0; y < std::min(height, height_); ++y)
        for (int x = 0; x < std::min(width, width_); ++x)
            pixels[std::size_t(y) * std::size_t(width) + x] = Pixel(x, y);
    pixels_.swap(pixels);
    width_ = width;
    height_ = height;
}

void TBitmap::FillRect(int left, int top, int right, int bottom) {
    for (int y = std::max(top, 0); y < std::min(bottom, height_); ++y)
        for (int x = std::max(left, 0); x < std::min(right, width_); ++x)
            SetPixel(x, y, BrushColor);
}

void TBitmap::DrawSpan(int y, int x1, int x2) {
    if (y < 0 || y >= height_ || x1 == x2)
        return;
    const int first = x1 < x2 ? x1 : x2 + 1;
    const int last = x1 < x2 ? x2 - 1 : x1;
    for (int x = std::max(first, 0); x <= std::min(last, width_ - 1); ++x)
        SetPixel(x, y, PenColor);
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
