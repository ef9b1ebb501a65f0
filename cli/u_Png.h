// The phase picture as a PNG file, encoded with libpng from the library's own bitmap.
#pragma once

#include "../platform/Bitmap.h"

#include <string>

// The bitmap as the window shows it, as the bytes of a PNG file: 8-bit RGBA, the transparent
// colour of a transparent bitmap fully transparent (all four channels 0), every other pixel
// opaque. Raises std::runtime_error when libpng fails.
std::string EncodePng(const TBitmap& bitmap);
