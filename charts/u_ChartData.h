// What a chart shows, in the sky's own units: UTC moments, degrees and local clock hours. The
// day chart holds the almanac's row of one local day with the Sun's and the Moon's altitude
// through it; the span chart the rows of many days with the Sun's bands, moonrise and
// moonset in each day's local clock time. The rows are those of "lumitra almanac", so a
// chart's times are the almanac's. Pixels are the layout's business (u_ChartLayout).
#pragma once

#include "../almanac/u_AlmanacRows.h"
#include "../almanac/u_DayEvents.h"
#include "../output/u_AlmanacOut.h"
#include "../platform/DateTime.h"

#include <array>
#include <optional>
#include <string>
#include <vector>

// A colour, 0 to 255 each.
struct TChartColor {
    unsigned char R, G, B;
};

// The bands of the Sun's altitude that shade a chart, from the lowest up. They do not overlap:
// each runs from the upper edge of the one below it to its own.
enum TBand : int { Night, Astronomical, Nautical, BlueHour, Civil, Golden, Day, BandCount };

// A band's name in the legend and its colour: blues that lighten towards the day, amber for
// the golden hour, so that no two neighbours differ in hue alone.
struct TBandRule {
    const char* Name;
    TChartColor Color;
};

extern const std::array<TBandRule, BandCount> BandRules;

// The upper edge of each band, degrees: the altitudes of the day's pairs (-18, -12, -6, -4,
// the model's sunrise altitude, +6), and +90 for the day.
std::array<double, BandCount> BandUpperEdges(TModel model);

// The band of the Sun's altitude (degrees): the lowest whose upper edge lies above it.
TBand BandOfAltitude(double altitude, const std::array<double, BandCount>& upper);

// The place, the zone and the model of a chart, with the name shown for the place (may be
// empty: the coordinates stand for it).
struct TChartPlace {
    double Lat; // degrees, north positive
    double Lon; // degrees, east positive
    TZone Zone;
    TModel Model = TModel::Classic;
    std::string Name;
};

// A body's altitude at a moment.
struct TAltitudeSample {
    TDateTime Utc;
    double Altitude; // degrees: the Sun's geometric, the Moon's with refraction
};

// A stretch of time in one band.
struct TBandStretch {
    TBand Band;
    TDateTime From; // UTC
    TDateTime To;
};

// A whole local hour of the day as the clock reads it, at its UTC moment. A day with a
// change has 23 or 25 of them before the end (an hour read twice appears twice).
struct THourTick {
    TDateTime Utc;
    int Hour; // 0 to 24
};

// An event marked on the day chart.
enum class TBody { Sun, Moon };

struct TDayEvent {
    const char* Name; // "Sunrise", "Noon", "Sunset", "Moonrise", "Moonset"
    TBody Body;
    TSkyEvent Event;
};

// The moment of --time, with both bodies' altitudes then.
struct TChartMoment {
    TDateTime Utc;
    TDateTime Local; // the clock's reading, as a day count
    double Sun;      // degrees
    double Moon;     // degrees
};

// A change of the clocks within the day.
struct TClockChange {
    TDateTime Utc;      // the first moment of the new offset, to a millisecond
    long Before, After; // the offsets, seconds east of UTC
};

// The curves are sampled this often, and at every event of the day besides.
constexpr double CurveStepDays = 1.0 / 1440;

struct TDayChartData {
    TChartPlace Place;
    TDateTime Date; // the local date's midnight
    TAlmanacDaySpan Span;
    TAlmanacDay Day;
    std::array<double, BandCount> BandEdges;
    std::vector<TAltitudeSample> Sun;  // from Span.Start to Span.End, in time order
    std::vector<TAltitudeSample> Moon; // at the same moments
    std::vector<TBandStretch> Bands;   // from Span.Start to Span.End, in time order
    std::vector<THourTick> Hours;      // from 00:00 to 24:00
    std::optional<TClockChange> Change;
    std::optional<TChartMoment> Moment;
    // The events inside the span, in time order: sunrise, noon and sunset of the rows of the
    // date and of the dates beside it (a sunset after midnight is the row before's), the
    // date's first moonrise and moonset.
    std::vector<TDayEvent> Events;
};

// The day chart of a local date, with the moment of a local time of day (a fraction of a day)
// when one is given. Raises std::runtime_error naming the time and the zone for a local time
// the clocks skip, or the date where they skip it whole, and the engine's errors at the ends
// of the calendar.
TDayChartData ComputeDayChart(const TChartPlace& place, TDateTime date,
                              std::optional<TDateTime> timeOfDay);

// The span chart's bands: night, the three twilights, and the day from sunrise to sunset.
enum TSpanBand : int {
    SpanNight,
    SpanAstronomical,
    SpanNautical,
    SpanCivil,
    SpanDay,
    SpanBandCount
};

extern const std::array<TBandRule, SpanBandCount> SpanBandRules;

// A stretch of one date in one band, in that date's local clock hours (0 to 24).
struct TClockStretch {
    TSpanBand Band;
    double From;
    double To;
};

// Moonrise or moonset on a date, at its local clock hour.
struct TMoonDot {
    int DayIndex; // from the first date
    double Hour;  // 0 to 24
    bool Rise;
};

// A quarter of the Moon, at its place along the dates: days from the first date's midnight
// by the local clock.
struct TQuarterMark {
    int Quarter; // 0 new moon, 1 first quarter, 2 full moon, 3 last quarter
    double Day;
    TDateTime Utc;
};

// An equinox or solstice, at its place along the dates, as a quarter's.
struct TSeasonMark {
    int Season; // 0 March equinox, 1 June solstice, 2 September equinox, 3 December solstice
    double Day;
    TDateTime Utc;
};

struct TSpanChartData {
    TChartPlace Place;
    TDateTime First; // the first local date's midnight
    int Days;
    std::array<double, BandCount> BandEdges;
    // One list per date, in time order from 00:00 to 24:00, each stretch starting where the
    // one before ends; empty for a date the clocks skip whole. Where the clocks go back, the
    // hour read twice is covered twice (a stretch across the change may end at an earlier
    // reading than it starts).
    std::vector<std::vector<TClockStretch>> Bands;
    std::vector<TMoonDot> MoonDots;
    std::vector<TQuarterMark> Quarters;
    std::vector<TSeasonMark> Seasons;
    std::optional<double> TimeOfDay; // --time, in hours
};

// The span chart of days dates from first. Raises the engine's errors at the ends of the
// calendar.
TSpanChartData ComputeSpanChart(const TChartPlace& place, TDateTime first, int days,
                                std::optional<TDateTime> timeOfDay);

// The clock's reading at a UTC moment in the zone, as a day count.
TDateTime LocalReading(const TZone& zone, TDateTime utc);

// A local time as "HH:MM", rounded to the nearest minute as the almanac's table prints it.
std::string ChartClockText(TDateTime local);

// The same with "+1" (or "-1") where the rounded time falls on the next (or the previous)
// local date than date's, as the almanac's table marks it.
std::string ChartClockText(TDateTime local, TDateTime date);
