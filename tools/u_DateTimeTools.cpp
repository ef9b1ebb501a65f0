/*
 * Converts offsets between text and hours and moves moments between UTC and local time.
 * ShiftByHours does the moving both ways: LocalToUtc passes it the negated offset, LocalTimeText
 * the offset as it is.
 */
#include "u_DateTimeTools.h"

#include "../platform/TextConvert.h"
#include "../platform/TextFormat.h"
#include "../platform/TimeZone.h"

#include <cmath>

const char* const OffsetSigns[2] = {"-", "+"};

std::string UtcOffsetToText(double offset) {
    const double a = std::fabs(offset);
    const auto h = static_cast<std::int64_t>(std::trunc(a));
    const auto m = static_cast<std::int64_t>(std::nearbyint((a - static_cast<double>(h)) * 60));
    // The sign comes from the offset itself, so -0.5 keeps its minus though its whole hours are 0:
    // "-00:30".
    return OffsetSigns[offset >= 0] + Format("%.2d:%.2d", h, m);
}

double TextToUtcOffset(const std::string& text) {
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos)
        return text.empty() ? 0 : TextToInt(text);
    const std::string hoursText = text.substr(0, colon);
    const std::string minutesText = text.substr(colon + 1);
    const double hours = TextToInt(hoursText);
    if (minutesText.empty())
        return hours;
    const double minutes = TextToInt(minutesText);
    const std::size_t first = hoursText.find_first_not_of(' ');
    // The sign is read from the text because "-0" converts to 0 and loses it: "-0:30" gives 0 - 30
    // / 60 = -0.5.
    const bool west = first != std::string::npos && hoursText[first] == '-';
    return west ? hours - minutes / 60 : hours + minutes / 60;
}

TDateTime ShiftByHours(TDateTime moment, double hours) {
    if (hours == 0)
        return moment;
    // Truncation gives both parts the same sign: -5.5 is -5 hours and -30 minutes.
    const double h = std::trunc(hours);
    const double m = std::nearbyint((hours - h) * 60);
    return AddMinutes(AddHours(moment, h), m);
}

TDateTime LocalToUtc(TDateTime local, double offset) {
    return ShiftByHours(local, -offset);
}

std::string LocalTimeText(TDateTime time, double offset) {
    const TDateTimeFields f = DecodeDateTime(ShiftByHours(time, offset));
    // The remainder of a negative year is negative; adding 100 brings it into 0 to 99.
    const int yy = (f.Year % 100 + 100) % 100;
    return Format("%.2d%s%.2d %.2d.%.2d.%.2d", f.Hour, RegionalSettings().TimeSeparator, f.Minute,
                  f.Day, f.Month, yy);
}

double SystemUtcOffset(TDateTime moment) {
    // The local clock reads the moment shifted by the zone's offset; the distance between the
    // two readings, in whole minutes truncated toward zero, carries the sign of the shift.
    const long seconds = UtcOffsetSecondsAt(DecodeDateTime(moment));
    const double n = static_cast<double>((seconds < 0 ? -seconds : seconds) / 60);
    return seconds >= 0 ? n / 60 : -n / 60;
}
