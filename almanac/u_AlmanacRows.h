// The almanac's rows: what every row of one run shares (the place, its zone, the extra
// altitudes, the model), the local days of a zone as UTC moments, and the rows of a run of
// days computed by the run's model.
#pragma once

#include "../astronomy/Precise.h"
#include "../platform/DateTime.h"
#include "../platform/Zone.h"
#include "u_Almanac.h"
#include "u_Model.h"

#include <optional>
#include <string>
#include <vector>

// What every row of one run shares.
struct TAlmanacTable {
    double Lat;                   // degrees, north positive
    double Lon;                   // degrees, east positive
    TZone Zone;                   // named, or fixed for --offset
    std::vector<double> Altitude; // the extra altitudes of the Sun, degrees, in order
    TModel Model = TModel::Classic;
    double Height = 0; // metres above the WGS84 ellipsoid, for the precise model
};

// One row: the local date (its midnight as a day count), its span and its values.
struct TAlmanacRow {
    TDateTime Date;
    TAlmanacDaySpan Span;
    TAlmanacDay Day;
};

// The local day of the date (its midnight as a day count) in the zone, as UTC moments: from
// its first moment (midnight, or where the clocks skip midnight the moment of the change) to
// the next day's first, and its noon.
TAlmanacDaySpan LocalDaySpan(const TZone& zone, TDateTime date);

// The local date (its midnight as a day count) that the zone's clock reads at the UTC moment.
TDateTime LocalDateAt(const TZone& zone, TDateTime utc);

// The first and last local dates (midnights as day counts) whose rows the model can compute
// at a longitude (degrees, east positive) in a zone, at any latitude: the dates whose local
// span, and the solar day whose Sun the model computes for it (the one whose noon is nearest
// the day's local noon, half a day on each side, PreciseSolarDayReach in the precise model),
// lie within the moments of the calendar, FirstJulianDate up to EndJulianDate. A span of
// dates from First to Last gives no error of the calendar's ends.
struct TAlmanacEnds {
    TDateTime First;
    TDateTime Last;
};
TAlmanacEnds AlmanacEnds(const TZone& zone, double lon, TModel model);

// The almanac computes and writes its rows in blocks of this many days.
constexpr int AlmanacBlockDays = 100;

// What a run of rows keeps for the next rows: the classic day's cache, and the precise
// model's last sky and the nodes of its skies. Owned by one caller at a time (the almanac's loop, a
// batch worker, a chart); a new one and one used before give the same rows, bit for bit.
struct TAlmanacCache {
    TAlmanacDayCache Classic;
    std::optional<TPreciseSky> Sky;
    TSkyNodes Nodes;                   // the precise skies' nodes, for the skies of any rows after
    TSharedSkyNodes* Shared = nullptr; // where set, the nodes that other threads share instead
};

// A cache for rows taken day after day (the almanac's loop over its span): its skies' nodes
// are needed only near the rows at hand, so it keeps at most a few years of them, and a span
// of a century runs in flat memory.
TAlmanacCache SequentialAlmanacCache();

// The rows of count local days from first, by the table's model (a date the clocks skip whole
// has none), using and refilling the cache; the precise model computes them on one sky, the
// cache's where it covers them. Raises the engine's errors at the ends of the calendar.
std::vector<TAlmanacRow> ComputeAlmanacRows(const TAlmanacTable& table, TDateTime first, int count,
                                            TAlmanacCache& cache);
// The same rows on a cache of their own.
std::vector<TAlmanacRow> ComputeAlmanacRows(const TAlmanacTable& table, TDateTime first, int count);
