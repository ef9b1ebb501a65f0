// The phase picture as a PNG file, encoded with libpng from the library's own bitmap.
#pragma once

#include "../platform/Bitmap.h"

#include <optional>
#include <cstdint>
#include <string>
#include <vector>

// The bitmap as the window shows it, as the bytes of a PNG file: 8-bit RGBA, the transparent
// colour of a transparent bitmap fully transparent (all four channels 0), every other pixel
// opaque. None when libpng fails.
std::optional<std::string> EncodePng(const TBitmap& bitmap);

// Pixels given as 0xAARRGGBB, row by row from the top, as the bytes of a PNG file (8-bit
// RGBA, not premultiplied). None when the sizes do not match the pixels or libpng fails.
std::optional<std::string> EncodePng(const std::vector<std::uint32_t>& argb, int width,
                                     int height);

// Writes the picture as the window shows it, white left out, as a PNG file (WriteWholeFile):
// a regular file is replaced whole through a temporary file, a device or FIFO written
// straight. Raises std::runtime_error "Unable to write to <path>: <the reason>" when that fails.
void WritePicture(const TBitmap& picture, const std::string& path);
