// A day of the almanac computed by the precise engine: the same record, with the same
// meanings, days and windows as the classic one, so that only the numbers change with the
// model. Sunrise and sunset put the Sun's upper limb at -34', moonrise and moonset the Moon's
// with its topocentric semi-diameter; the other altitudes are the Sun's centre's.
#pragma once

#include "../astronomy/Precise.h"
#include "u_Almanac.h"

#include <vector>

// The span a sky must cover for the almanac rows of the local days from span to span (the
// first and the last).
TUtcSpan PreciseAlmanacSkySpan(const TAlmanacDaySpan& first, const TAlmanacDaySpan& last,
                               double lat, double lng);

// One local day's row, on a sky that covers PreciseAlmanacSkySpan of it.
TAlmanacDay ComputePreciseAlmanacDay(const TPreciseSky& sky, const TPreciseObserver& place,
                                     const TAlmanacDaySpan& span,
                                     const std::vector<double>& extraAltitudes);
