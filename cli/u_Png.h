// The phase picture as a PNG file, encoded with libpng from the library's own bitmap.
#pragma once

#include "../platform/Bitmap.h"

#include <optional>
#include <string>

// The bitmap as the window shows it, as the bytes of a PNG file: 8-bit RGBA, the transparent
// colour of a transparent bitmap fully transparent (all four channels 0), every other pixel
// opaque. None when libpng fails.
std::optional<std::string> EncodePng(const TBitmap& bitmap);
