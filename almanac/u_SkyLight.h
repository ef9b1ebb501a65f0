// The light of the sky at one moment at one place, by the Sun's centre against the altitudes
// of the day's table: day above the model's sunrise altitude, then civil, nautical and
// astronomical twilight down to -6, -12 and -18 degrees, night below them.
#pragma once

#include "../platform/DateTime.h"
#include "u_Model.h"

enum class TSkyLight { Day, CivilTwilight, NauticalTwilight, AstronomicalTwilight, Night };

struct TSkyLightNow {
    TSkyLight Light;
    double SunAltitudeDeg; // the Sun's centre, geometric (no refraction), degrees
};

// The light at a UTC moment at latitude lat and longitude lon (degrees) and height (metres
// above the WGS84 ellipsoid, the precise model's), by the model's Sun: a bound belongs to the
// darker side (the Sun exactly at -6 degrees is nautical twilight).
TSkyLightNow SkyLightAt(double lat, double lon, double height, TModel model, TDateTime utc);

// "day", "civil_twilight", "nautical_twilight", "astronomical_twilight", "night".
const char* SkyLightName(TSkyLight light);
