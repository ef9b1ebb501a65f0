// The records of the reports and of the almanac computed by the precise engine: the same
// records, with the same meanings and the same days and windows as the classic ones, so that
// only the numbers change with the model. The Sun's altitude is geometric; the Moon's is
// topocentric with the classic engine's refraction; distances geocentric; right ascensions and
// declinations geocentric, of date. Sunrise and sunset put the Sun's upper limb at -34', and
// moonrise and moonset the Moon's, with its topocentric semi-diameter; the other table
// altitudes are the Sun's centre's.
#pragma once

#include "../astronomy/Precise.h"
#include "u_Moon.h"
#include "u_Sun.h"

#include <vector>

// The Sun record of the solar day nearest the moment, for a place in degrees at a height in
// metres above the WGS84 ellipsoid.
TSunRecord ComputePreciseSunRecord(TDateTime utc, double lat, double lng, double height);

// The Moon record: its rise and set within the UTC day of the moment, its place and
// illumination at the moment.
TMoonRecord ComputePreciseMoonRecord(TDateTime utc, double lat, double lng, double height);

// The span a sky must cover for both records of a moment.
TUtcSpan PreciseReportSkySpan(TDateTime utc, double lat, double lng);

// The same records on a sky that covers PreciseReportSkySpan (the same, bit for bit).
TSunRecord ComputePreciseSunRecord(const TPreciseSky& sky, const TPreciseObserver& place,
                                   TDateTime utc);
TMoonRecord ComputePreciseMoonRecord(const TPreciseSky& sky, const TPreciseObserver& place,
                                     TDateTime utc);

// What the records and the almanac's rows share: a moment the records give (one outside the
// years 1 to 9999 raises the Julian-date error, as the classic engine's do); the Sun's and the
// Moon's events at a moment on the sky, none for a moment of 0; and the phase's name as the
// reports give it, from the phase now and a day later (on the sky where it reaches that far).
TDateTime InCalendar(TDateTime t);
TSkyEvent PreciseSunEventAt(const TPreciseSky& sky, const TPreciseObserver& place, TDateTime time);
TMaybeEvent PreciseSunEventOrNone(const TPreciseSky& sky, const TPreciseObserver& place,
                                  TDateTime time);
TMaybeEvent PreciseMoonEventOrNone(const TPreciseSky& sky, const TPreciseObserver& place,
                                   TDateTime time);
int PrecisePhaseIndexAt(const TPreciseSky& sky, TDateTime utc, double phase);
