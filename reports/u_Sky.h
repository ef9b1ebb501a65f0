// What the Sun and Moon records share: an event with the body's place at it, and the
// conversions from the engine's radians to the units the reports show.
#pragma once

#include "../platform/DateTime.h"

#include <optional>
#include <string>

// An event that happens: its UTC moment and where the body stands then.
struct TSkyEvent {
    TDateTime Time;  // UTC
    double Azimuth;  // degrees from the north through the east, 0 to 360
    double Altitude; // degrees above the horizon, as the engine gives it
};

// An event of a report; none when it does not happen.
using TMaybeEvent = std::optional<TSkyEvent>;

// The engine's azimuth (radians from the south toward the west) as degrees from the north
// through the east: (azimuth + pi) x 180/pi, 0 to 360.
double AzimuthFromNorth(double azimuth);
// Radians as degrees, x 180/pi.
double Degrees(double radians);
// A right ascension in (-pi, pi] as degrees from 0 up to, not including, 360.
double RightAscensionDegrees(double ra);

// The event line of a report: "<label>:\t<local time> [az: <azimuth>°<suffix>]" with the time
// as LocalTimeText prints it at the offset (hours) and the azimuth with two decimals, or
// "<label>:\t - " when the event does not happen.
std::string EventLine(const char* label, const TMaybeEvent& event, double offset,
                      const std::string& suffix);
