/*
 * Paints the Moon's phase picture IconSamples times too large each way on a white ground, then
 * shrinks it so that edges come out smooth. Each square block of samples is summed by Add and made
 * one pixel by Mean. A block with nothing visible in it becomes 0, fully transparent.
 */
#include "u_Icon.h"

#include "../platform/Bitmap.h"
#include "../reports/u_Moon.h"

namespace {

struct TSum {
    // Sixteen opaque samples bring a colour to at most 16 * 255 * 255 = 1040400, well within 32
    // bits.
    std::uint32_t Alpha = 0, Red = 0, Green = 0, Blue = 0;
};

// Adds one shown sample (transparent samples add nothing), its colour weighted by its alpha.
void Add(TSum& sum, std::uint32_t argb) {
    const std::uint32_t a = argb >> 24;
    sum.Alpha += a;
    sum.Red += a * ((argb >> 16) & 0xFF);
    sum.Green += a * ((argb >> 8) & 0xFF);
    sum.Blue += a * (argb & 0xFF);
}

// Colours are divided by the summed alpha, so transparent samples thin a pixel without darkening
// it: 8 of 16 samples opaque at red 255 give alpha (2040 + 8) / 16 = 128 and red 255.
std::uint32_t Mean(const TSum& sum, std::uint32_t samples) {
    if (sum.Alpha == 0)
        return 0;
    const auto channel = [&](std::uint32_t weighted) {
        return (weighted + sum.Alpha / 2) / sum.Alpha;
    };
    const std::uint32_t alpha = (sum.Alpha + samples / 2) / samples;
    return alpha << 24 | channel(sum.Red) << 16 | channel(sum.Green) << 8 | channel(sum.Blue);
}

} // namespace

std::vector<std::uint32_t> MoonIconPixels(int size, double phase) {
    if (size <= 0)
        return {};
    const int big = size * IconSamples;
    TBitmap bitmap;
    bitmap.SetWidth(big);
    bitmap.SetHeight(big);
    bitmap.Transparent = true;
    bitmap.SetTransparentColor(clWhite);
    bitmap.BrushColor = clWhite;
    bitmap.FillRect(0, 0, big, big);
    PaintMoonPhase(bitmap, phase);
    const std::vector<std::uint32_t> shown = ShownPixels(bitmap, true);

    std::vector<std::uint32_t> icon(std::size_t(size) * std::size_t(size));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            TSum sum;
            for (int sy = 0; sy < IconSamples; ++sy)
                for (int sx = 0; sx < IconSamples; ++sx)
                    Add(sum, shown[std::size_t(y * IconSamples + sy) * std::size_t(big) +
                                   std::size_t(x * IconSamples + sx)]);
            icon[std::size_t(y) * std::size_t(size) + std::size_t(x)] =
                Mean(sum, IconSamples * IconSamples);
        }
    return icon;
}
