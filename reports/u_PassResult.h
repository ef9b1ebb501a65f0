// The pass for a front end without a window: both records, and the phase picture drawn as
// the window's image control shows it, from the classic or the precise engine.
#pragma once

#include "../platform/Bitmap.h"
#include "../tools/u_PassInputs.h"
#include "u_Moon.h"
#include "u_Sun.h"

#include <optional>

// What the pass produces: the two records, and the phase picture of the window's 100 x 100
// image control when it was asked for.
struct TPassResult {
    TMoonRecord Moon;
    TSunRecord Sun;
    std::optional<TBitmap> Picture;
};

constexpr int PictureSize = 100;

// The Moon record, the phase picture (only withPicture) and the Sun record, in the window's
// order. Raises EConvertError as the records do.
TPassResult RunPass(const TPassInputs& in, bool withPicture);
// The same records from the precise engine, for a place at a height (metres), and the picture
// from the precise Moon.
TPassResult RunPrecisePass(const TPassInputs& in, double height, bool withPicture);
