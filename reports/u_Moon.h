// The Moon report: moonrise and moonset in local time with their azimuths, then the Moon's
// azimuth, altitude, distance, parallactic angle, illuminated fraction, phase with its name,
// bright-limb angle and shadow at the moment. And the naming of the phase.
#pragma once

#include "../platform/DateTime.h"

#include <array>
#include <string>

extern const std::array<const char*, 8> MoonPhaseNames;
extern const std::array<double, 5> PhaseThresholds;

// The index into MoonPhaseNames for the phase p0 at a moment and p1 a day later: a principal
// phase reached within that day names it, otherwise the phase between. Always 0 to 7.
int MoonPhaseIndex(double p0, double p1);

// The report text for a UTC moment, the UTC offset in hours used to print local times, and a
// place in degrees. Thirteen lines joined by "\r\n", none after the last.
std::string MoonReport(TDateTime utc, double offset, double lat, double lng);
