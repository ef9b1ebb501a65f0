// The five inputs of a calculation pass, read and converted before anything is computed:
// the latitude and longitude texts, the local date and time, and the UTC offset text.
#pragma once

#include "../platform/DateTime.h"

#include <string>

struct TPassInputs {
    double Lat;    // degrees, north positive
    double Lon;    // degrees, east positive
    double Offset; // hours, east positive
    TDateTime Utc;
};

// lat and lon through ParseCoordinate; the local moment is the date part of date plus the
// time-of-day part of time; the offset text, with its leading and trailing characters of
// code 32 or below removed, through TextToUtcOffset; then the UTC moment. Raises
// EConvertError for the first input that does not convert.
TPassInputs ReadPassInputs(const std::string& latText, const std::string& lonText, TDateTime date,
                           TDateTime time, const std::string& offsetText);
