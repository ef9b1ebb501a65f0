// The Sun report: dawn, sunrise, solar noon, sunset and dusk in local time with the Sun's
// azimuth at each, then the Sun's azimuth, altitude and shadow at the moment.
#pragma once

#include "../platform/DateTime.h"

#include <string>

// The report text for a UTC moment, the UTC offset in hours used to print local times, and a
// place in degrees. Ten lines joined by "\r\n", none after the last. Azimuths are printed in
// degrees from the north through the east.
std::string SunReport(TDateTime utc, double offset, double lat, double lng);
