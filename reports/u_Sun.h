// The Sun of one pass as a record of every value, decided, and the Sun report written from
// it: dawn, sunrise, solar noon, sunset and dusk in local time with the Sun's azimuth at each,
// then the Sun's azimuth, altitude and shadow at the moment.
#pragma once

#include "../astronomy/Lumitra.h"
#include "../platform/DateTime.h"
#include "u_Sky.h"

#include <array>
#include <optional>
#include <string>

// Everything the engine gives of the Sun for a UTC moment and a place.
struct TSunRecord {
    // Every entry of the solar day's table (ComputeSunTimes), by TSunTimeIndex, with the
    // Sun's place at it; none where the Sun does not reach the entry's altitude that day.
    std::array<TMaybeEvent, SunTimeCount> Times;
    double Azimuth;               // at the moment: degrees from the north, 0 to 360
    double Altitude;              // degrees, geometric
    std::optional<double> Shadow; // metres, of a one-metre stick; none while the Sun is down
    double RightAscension;        // geocentric, degrees, 0 to 360
    double Declination;           // degrees
};

// The report's five events: the label, the table entry it shows, and whether its line
// carries the altitude.
struct TSunReportEvent {
    const char* Label;
    TSunTimeIndex Entry;
    bool WithAltitude;
};

// Dawn (civil), Rise, Noon (with its altitude), Set, Dusk (civil), in the report's order.
extern const std::array<TSunReportEvent, 5> SunReportEvents;

// The entries of the table in the order of the day, each with a name made of lower-case
// words joined by "_": solar_midnight, astronomical_dawn, ... solar_noon, ...
// astronomical_dusk.
struct TSunTimeName {
    TSunTimeIndex Entry;
    const char* Name;
};

extern const std::array<TSunTimeName, SunTimeCount> SunTimesOfTheDay;

// The record for a UTC moment and a place in degrees. Raises the Julian-date error of
// ComputeSunTimes at the ends of the calendar.
TSunRecord ComputeSunRecord(TDateTime utc, double lat, double lng);

// The report text with local times at the offset (hours): ten lines joined by "\r\n", none
// after the last. Azimuths in degrees from the north through the east.
std::string SunReport(const TSunRecord& sun, double offset);
// The same for a UTC moment and a place in degrees.
std::string SunReport(TDateTime utc, double offset, double lat, double lng);
