#include "u_AlmanacRows.h"

#include "u_PreciseAlmanac.h"

namespace {

// The first moment whose local reading is the local time: where the clocks skip it, the
// moment of the change.
TDateTime FirstMomentAt(const TZone& zone, TDateTime local) {
    return UtcOfLocal(zone, local).Utc;
}

} // namespace

TAlmanacDaySpan LocalDaySpan(const TZone& zone, TDateTime date) {
    return {.Start = FirstMomentAt(zone, date),
            .End = FirstMomentAt(zone, date + 1),
            .Noon = FirstMomentAt(zone, date + 0.5)};
}

TDateTime LocalDateAt(const TZone& zone, TDateTime utc) {
    return DayStart(utc + OffsetSecondsAt(zone, utc) / 86400.0);
}

namespace {

// Whether the model can compute the row of the date at the longitude in the zone.
bool DayWithinCalendar(const TZone& zone, double lon, TModel model, TDateTime date) {
    const TAlmanacDaySpan span = LocalDaySpan(zone, date);
    if (span.End <= span.Start)
        return true; // a date the clocks skip has no row
    const double reach = model == TModel::Precise ? PreciseSolarDayReach : 0.5;
    const double noon = SolarDayNear(span.Noon, 0, lon).JNoon;
    return JulianDateOf(span.Start) >= FirstJulianDate && JulianDateOf(span.End) < EndJulianDate &&
           noon - reach >= FirstJulianDate && noon + reach < EndJulianDate;
}

// The calendar's first (step 1) or last (step -1) date, moved by step until the model can
// compute its row; a few days at most, since a zone's days lie within a day of UTC's.
TDateTime FirstDayWithin(const TZone& zone, double lon, TModel model, TDateTime from, int step) {
    TDateTime date = from;
    for (int i = 0; i < 8 && !DayWithinCalendar(zone, lon, model, date); ++i)
        date += step;
    return date;
}

} // namespace

TAlmanacEnds AlmanacEnds(const TZone& zone, double lon, TModel model) {
    return {.First = FirstDayWithin(zone, lon, model, EncodeDate(1, 1, 1), 1),
            .Last = FirstDayWithin(zone, lon, model, EncodeDate(9999, 12, 31), -1)};
}

namespace {

// The rows of the days from first, with their spans and no values yet.
std::vector<TAlmanacRow> RowsOfDays(const TZone& zone, TDateTime first, int count) {
    std::vector<TAlmanacRow> rows;
    TAlmanacDaySpan span = LocalDaySpan(zone, first);
    for (int i = 0; i < count; ++i) {
        const TDateTime date = first + i;
        // A date the clocks skip whole (Samoa's 2011-12-30) has no moment and no row.
        if (span.End > span.Start)
            rows.push_back({.Date = date, .Span = span, .Day = {}});
        span = {.Start = span.End,
                .End = FirstMomentAt(zone, date + 2),
                .Noon = FirstMomentAt(zone, date + 1.5)};
    }
    return rows;
}

// A sky for the rows: the cache's where it covers the span they need, else a new one over that
// span and two days on each side (room for the same days at any longitude), on the cache's
// nodes, kept in the cache for the next rows. Any sky that covers the span gives the rows the
// same states, and kept nodes are the nodes computed anew, so the rows are those of a new
// cache, bit for bit, whatever the cache held.
const TPreciseSky& SkyFor(const TAlmanacTable& table, const std::vector<TAlmanacRow>& rows,
                          TAlmanacCache& cache) {
    const TUtcSpan need =
        PreciseAlmanacSkySpan(rows.front().Span, rows.back().Span, table.Lat, table.Lon);
    if (!cache.Sky || !SkyCovers(*cache.Sky, need))
        cache.Sky =
            cache.Shared ? PreciseSkyOver(need, *cache.Shared) : PreciseSkyOver(need, cache.Nodes);
    return *cache.Sky;
}

} // namespace

TAlmanacCache SequentialAlmanacCache() {
    TAlmanacCache cache;
    cache.Nodes.MaxSunNodes = 1 << 8;    // some three years of the Sun's
    cache.Nodes.MaxFrameNodes = 1 << 10; // of the frame's
    cache.Nodes.MaxMoonNodes = 1 << 12;  // and of the Moon's
    return cache;
}

std::vector<TAlmanacRow> ComputeAlmanacRows(const TAlmanacTable& table, TDateTime first, int count,
                                            TAlmanacCache& cache) {
    std::vector<TAlmanacRow> rows = RowsOfDays(table.Zone, first, count);
    if (rows.empty())
        return rows;
    if (table.Model == TModel::Classic) {
        for (TAlmanacRow& row : rows)
            row.Day =
                ComputeAlmanacDay(table.Lat, table.Lon, row.Span, table.Altitude, cache.Classic);
        return rows;
    }
    const TPreciseSky& sky = SkyFor(table, rows, cache);
    const TPreciseObserver place = PreciseObserverAt(table.Lat, table.Lon, table.Height);
    for (TAlmanacRow& row : rows)
        row.Day = ComputePreciseAlmanacDay(sky, place, row.Span, table.Altitude);
    return rows;
}

std::vector<TAlmanacRow> ComputeAlmanacRows(const TAlmanacTable& table, TDateTime first,
                                            int count) {
    TAlmanacCache cache;
    return ComputeAlmanacRows(table, first, count, cache);
}
