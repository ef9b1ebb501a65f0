// The days and places the chart tests share.
#pragma once

#include "charts/u_ChartData.h"
#include "platform/Zone.h"

#include <optional>

// The zone must be a name that NamedZone finds, because its result is dereferenced at once.
inline TChartPlace PlaceIn(double lat, double lon, const char* zone, TModel model = TModel::Classic) {
    return {lat, lon, *NamedZone(zone), model, ""};
}

// Lat and Lon are in degrees, positive to the north and east, so Sydney is -33.87, 151.21.
struct TDayCase {
    const char* What;
    double Lat, Lon;
    const char* Zone;
    int Year, Month, Day;
    TModel Model;
};

// These days strain different assumptions: the London clock changes make days of 23 and 25 hours,
// the Tromso sun does not set or does not rise, and Kathmandu's offset is not a whole number of
// hours. Both models occur, so a loop over the table runs each of them.
inline const TDayCase DayCases[] = {
    {"London midsummer", 51.48, -0.01, "Europe/London", 2025, 6, 21, TModel::Classic},
    {"London clocks forward", 51.48, -0.01, "Europe/London", 2025, 3, 30, TModel::Precise},
    {"London clocks back", 51.48, -0.01, "Europe/London", 2025, 10, 26, TModel::Classic},
    {"Tromso polar day", 69.65, 18.96, "Europe/Oslo", 2025, 6, 21, TModel::Classic},
    {"Tromso polar night", 69.65, 18.96, "Europe/Oslo", 2025, 12, 21, TModel::Precise},
    {"Sydney winter", -33.87, 151.21, "Australia/Sydney", 2025, 6, 10, TModel::Classic},
    {"Quito, precise", -0.18, -78.47, "America/Guayaquil", 2024, 1, 11, TModel::Precise},
    {"Kathmandu, moon near the sun", 27.7, 85.3, "Asia/Kathmandu", 2025, 6, 25, TModel::Precise},
    {"Reykjavik, sunset after midnight", 64.15, -21.94, "Atlantic/Reykjavik", 2025, 6, 21,
     TModel::Classic},
};

// Without a time, the chart is computed with no moment given.
inline TDayChartData DayOf(const TDayCase& c, std::optional<TDateTime> time = std::nullopt) {
    return ComputeDayChart(PlaceIn(c.Lat, c.Lon, c.Zone, c.Model), EncodeDate(c.Year, c.Month, c.Day),
                           time);
}

// Takes a ready place instead of a case, so the model is the one already set in it.
inline TSpanChartData SpanOf(const TChartPlace& place, int y, int m, int d, int days,
                             std::optional<TDateTime> time = std::nullopt) {
    return ComputeSpanChart(place, EncodeDate(y, m, d), days, time);
}

