// The pass for a front end without a window: both records, and the phase picture painted on
// an image control as the window paints it, from the classic or the precise engine.
#pragma once

#include "../platform/Bitmap.h"
#include "../tools/u_PassInputs.h"
#include "u_Moon.h"
#include "u_Sun.h"

// What the pass produces: the two records.
struct TPassResult {
    TMoonRecord Moon;
    TSunRecord Sun;
};

// The side of the window's image control, pixels.
constexpr int PictureSize = 100;

// The Moon record, the phase picture painted on picture (none: no picture) and the Sun
// record, in the window's order. Raises EConvertError as the records do.
TPassResult RunPass(const TPassInputs& in, TImageControl* picture);
// The same records from the precise engine, for a place at a height (metres), and the picture
// from the precise Moon.
TPassResult RunPrecisePass(const TPassInputs& in, double height, TImageControl* picture);

// Whether the pass at the UTC moment and longitude (degrees, east positive) computes only
// moments the calendar holds (FirstJulianDate up to EndJulianDate): the moment itself, the
// solar day nearest it (half a day on each side of its noon, PreciseSolarDayReach in the
// precise engine) and, in the precise engine, the UTC day in which it finds the Moon's rise
// and set. Near either end of the calendar the moments that pass form one run, so that a
// moment that fails has no passing one beyond it.
bool PassWithinCalendar(TDateTime utc, double lon, bool precise);
