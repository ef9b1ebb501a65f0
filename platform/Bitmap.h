// A raster bitmap with 32-bit pixels and a canvas, and the image control a bitmap is shown in.
//
// Colours are 0x00RRGGBB. A bitmap that gets a new size is filled with its canvas brush colour
// and keeps its old image at the top-left corner. Its transparency settings say whether it is
// shown transparent and which colour is then left out: a fixed colour, or (automatic mode) the
// colour of its bottom-left pixel.
#pragma once

#include <cstdint>
#include <vector>

using TColor = std::uint32_t;

constexpr TColor RGB(int red, int green, int blue) {
    return (TColor(red & 0xFF) << 16) | (TColor(green & 0xFF) << 8) | TColor(blue & 0xFF);
}

constexpr TColor clWhite = RGB(255, 255, 255);

enum class TTransparentMode { Fixed, Auto };

class TBitmap {
  public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetWidth(int width) { Resize(width, height_); }
    void SetHeight(int height) { Resize(width_, height); }

    TColor Pixel(int x, int y) const { return pixels_[Index(x, y)]; }
    void SetPixel(int x, int y, TColor c) { pixels_[Index(x, y)] = c; }
    const std::vector<TColor>& Pixels() const { return pixels_; }
    // The pixels of row y, left to right.
    TColor* Row(int y) { return pixels_.data() + Index(0, y); }
    const TColor* Row(int y) const { return pixels_.data() + Index(0, y); }

    // The canvas: the brush fills, the pen draws spans.
    TColor BrushColor = clWhite;
    TColor PenColor = 0;
    // Fills the rectangle from (left, top) up to, not including, (right, bottom) with the brush.
    void FillRect(int left, int top, int right, int bottom);
    // A one-pixel line on row y from x1 toward x2: x1 is painted, x2 is not, either direction.
    void DrawSpan(int y, int x1, int x2);

    bool Transparent = false;
    // The colour left out when shown transparent: the fixed colour, or in automatic mode the
    // bottom-left pixel (white for an empty bitmap).
    TColor TransparentColor() const;
    // Setting the colour makes the mode fixed.
    void SetTransparentColor(TColor c);
    TTransparentMode TransparentMode() const { return mode_; }
    void SetTransparentMode(TTransparentMode mode) { mode_ = mode; }

  private:
    void Resize(int width, int height);
    std::size_t Index(int x, int y) const { return std::size_t(y) * std::size_t(width_) + x; }

    int width_ = 0;
    int height_ = 0;
    std::vector<TColor> pixels_;
    TColor transparentColor_ = clWhite;
    TTransparentMode mode_ = TTransparentMode::Auto;
};

// The bitmap's pixels as shown, row by row, as 0xAARRGGBB: with showTransparent on a
// transparent bitmap its transparent colour becomes fully transparent (0), every other pixel
// is opaque.
std::vector<std::uint32_t> ShownPixels(const TBitmap& bitmap, bool showTransparent);

// An image control: a place in the window that shows a bitmap at its top-left corner.
class TImageControl {
  public:
    virtual ~TImageControl() = default;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    // Takes the bitmap as the control's picture; the control keeps its own copy.
    virtual void SetPicture(const TBitmap& bitmap) = 0;
    // Whether the picture's transparent colour lets the background show through.
    virtual void SetTransparent(bool transparent) = 0;
};

// An image control without a window: it keeps the last picture it was given, for programs
// and checks that paint without showing.
class TMemoryImage : public TImageControl {
  public:
    TMemoryImage(int width, int height) : width_(width), height_(height) {}
    int Width() const override { return width_; }
    int Height() const override { return height_; }
    void SetPicture(const TBitmap& bitmap) override { Picture = bitmap; }
    void SetTransparent(bool transparent) override { Transparent = transparent; }

    TBitmap Picture;
    bool Transparent = false;

  private:
    int width_;
    int height_;
};
