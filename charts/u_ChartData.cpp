#include "u_ChartData.h"

#include "../almanac/u_DayEvents.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <utility>

const std::array<TBandRule, BandCount> BandRules = {{
    {"Night", {0x0b, 0x16, 0x33}},
    {"Astronomical twilight", {0x1f, 0x33, 0x66}},
    {"Nautical twilight", {0x2f, 0x55, 0x9a}},
    {"Blue hour", {0x4f, 0x7f, 0xcf}},
    {"Civil twilight", {0x9c, 0xbf, 0xe8}},
    {"Golden hour", {0xf7, 0xc8, 0x5c}},
    {"Day", {0xfd, 0xf4, 0xd6}},
}};

const std::array<TBandRule, SpanBandCount> SpanBandRules = {{
    BandRules[Night],
    BandRules[Astronomical],
    BandRules[Nautical],
    {"Civil twilight", BandRules[Civil].Color},
    {"Day (sunrise to sunset)", BandRules[Day].Color},
}};

std::array<double, BandCount> BandUpperEdges(TModel model) {
    // Each of the day's pairs bounds a band from above, the lowest first; the day reaches the
    // zenith.
    static_assert(DayPairs.size() + 1 == BandCount);
    std::array<double, BandCount> edges{};
    for (std::size_t b = 0; b < DayPairs.size(); ++b)
        edges[b] = PairAltitude(DayPairs[b], model);
    edges.back() = 90;
    return edges;
}

TBand BandOfAltitude(double altitude, const std::array<double, BandCount>& upper) {
    for (int b = 0; b < BandCount - 1; ++b)
        if (altitude < upper[b])
            return TBand(b);
    return Day;
}

TDateTime LocalReading(const TZone& zone, TDateTime utc) {
    return utc + OffsetSecondsAt(zone, utc) / 86400.0;
}

std::string ChartClockText(TDateTime local) {
    const double minutes = std::nearbyint((local - std::floor(local)) * 1440);
    const int m = int(minutes) % 1440;
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", m / 60, m % 60);
    return text;
}

std::string ChartClockText(TDateTime local, TDateTime date) {
    const double days = std::floor(std::nearbyint(local * 1440) / 1440) - std::floor(date);
    char mark[16] = "";
    if (days != 0)
        std::snprintf(mark, sizeof mark, "%+d", int(days));
    return ChartClockText(local) + mark;
}

namespace {

constexpr double Tiny = 1e-9; // days, a tenth of a millisecond

TAlmanacTable TableOf(const TChartPlace& place) {
    return {.Lat = place.Lat,
            .Lon = place.Lon,
            .Zone = place.Zone,
            .Altitude = {},
            .Model = place.Model,
            .Height = 0};
}

// The Sun's and the Moon's altitudes (degrees) at a UTC moment by the place's model.
struct TAltitudes {
    std::function<double(TDateTime)> Sun;
    std::function<double(TDateTime)> Moon;
};

TAltitudes AltitudesOver(const TChartPlace& place, const TAlmanacDaySpan& span) {
    if (place.Model == TModel::Classic) {
        const TObserver o = ObserverAt(place.Lat, place.Lon);
        return {[o](TDateTime t) { return Degrees(ComputeSunPosition(t, o).Altitude); },
                [o](TDateTime t) { return Degrees(ComputeMoonAzimuthAltitude(t, o).Altitude); }};
    }
    // The sky's nodes lie on fixed multiples of their steps, so this sky gives the almanac
    // row's own states at the events' moments.
    const auto sky =
        std::make_shared<TPreciseSky>(PreciseSkyOver({span.Start - 1.0 / 24, span.End + 1.0 / 24}));
    const TPreciseObserver o = PreciseObserverAt(place.Lat, place.Lon, 0);
    return {[sky, o](TDateTime t) { return PreciseSunPosition(SkyStateOf(*sky, t), o).Altitude; },
            [sky, o](TDateTime t) { return PreciseMoonPosition(SkyStateOf(*sky, t), o).Altitude; }};
}

// The moments the curves are sampled at: every CurveStepDays from the start, the end, and
// each event, so that each event's mark lies on its curve.
std::vector<TDateTime> SampleMoments(const TAlmanacDaySpan& span,
                                     const std::vector<TDayEvent>& events) {
    std::vector<TDateTime> times;
    const double length = span.End - span.Start;
    const int steps = int(std::ceil(length / CurveStepDays));
    for (int i = 0; i < steps; ++i)
        times.push_back(span.Start + length * i / steps);
    times.push_back(span.End);
    for (const TDayEvent& e : events)
        times.push_back(e.Event.Time);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

// Each whole hour of the local day as its clock reads it: the UTC moment of the reading for
// each offset in force that day, kept where that offset is the one in force then.
std::vector<THourTick> HoursOf(const TZone& zone, TDateTime date, const TAlmanacDaySpan& span) {
    std::vector<long> offsets;
    for (TDateTime t : {span.Start, span.Noon, span.End - Tiny})
        if (std::find(offsets.begin(), offsets.end(), OffsetSecondsAt(zone, t)) == offsets.end())
            offsets.push_back(OffsetSecondsAt(zone, t));
    std::vector<THourTick> hours;
    for (int h = 0; h <= 24; ++h)
        for (long offset : offsets) {
            const TDateTime utc = date + h / 24.0 - offset / 86400.0;
            const bool inForce = OffsetSecondsAt(zone, h == 24 ? utc - Tiny : utc) == offset;
            if (inForce && utc >= span.Start - Tiny && utc <= span.End + Tiny)
                hours.push_back({std::clamp(utc, span.Start, span.End), h});
        }
    std::sort(hours.begin(), hours.end(),
              [](const THourTick& a, const THourTick& b) { return a.Utc < b.Utc; });
    return hours;
}

// The day's change of the clocks, where the offset at its end is not the one at its start.
std::optional<TClockChange> ChangeWithin(const TZone& zone, const TAlmanacDaySpan& span) {
    const long before = OffsetSecondsAt(zone, span.Start);
    const long after = OffsetSecondsAt(zone, span.End - Tiny);
    if (before == after)
        return std::nullopt;
    TDateTime a = span.Start, b = span.End - Tiny;
    while (b - a > 1 / MillisecondsPerDay) {
        const TDateTime m = (a + b) / 2;
        (OffsetSecondsAt(zone, m) == before ? a : b) = m;
    }
    return TClockChange{b, before, after};
}

using TStretches = std::vector<std::pair<TDateTime, TDateTime>>; // UTC, in time order

// The levels of the Sun that bound the bands, one after the other, as the almanac's pairs
// give them: the span chart's (night, the three twilights, day) and the day chart's (with the
// blue and the golden hours besides). The Sun above k of them is in band k.
using TLevel = const TSunPair TAlmanacDay::*;
constexpr TLevel SpanLevels[] = {&TAlmanacDay::Astronomical, &TAlmanacDay::Nautical,
                                 &TAlmanacDay::Civil, &TAlmanacDay::Sunrise};

// The day chart's: every pair of the day, the lowest first.
std::array<TLevel, DayPairs.size()> DayLevels() {
    std::array<TLevel, DayPairs.size()> levels{};
    for (std::size_t k = 0; k < DayPairs.size(); ++k)
        levels[k] = DayPairs[k].Pair;
    return levels;
}

// The Sun above a level: the stretches of its solar day from the pair's morning to its
// evening event (its midnights stand for an event the day does not have), all of it when it
// stays above.
void AddStretch(const TAlmanacDay& day, const TSunPair& pair, TStretches& out) {
    if (pair.State == TPairState::AlwaysDown)
        return;
    TDateTime from = day.Noon.Time - 0.5, to = day.Noon.Time + 0.5;
    if (pair.State == TPairState::Crosses) {
        if (pair.Morning)
            from = pair.Morning->Time;
        if (pair.Evening)
            to = pair.Evening->Time;
    }
    out.push_back({from, to});
}

// The stretches in time order, joined where they overlap or where two solar days meet (their
// midnights lie seconds apart).
TStretches Joined(TStretches s) {
    constexpr double Gap = 2.0 / 1440;
    std::sort(s.begin(), s.end());
    TStretches out;
    for (const auto& [from, to] : s) {
        if (!out.empty() && from <= out.back().second + Gap)
            out.back().second = std::max(out.back().second, to);
        else
            out.push_back({from, to});
    }
    return out;
}

bool Inside(const TStretches& s, TDateTime t) {
    for (const auto& [from, to] : s)
        if (t >= from && t < to)
            return true;
    return false;
}

// A band of the Sun between two UTC moments: the number of levels it stands above.
struct TLevelStretch {
    int Band;
    TDateTime From;
    TDateTime To;
};

// The bands over a local day's span from the events of the rows of it and its neighbours, in
// time order, each stretch's neighbours in other bands.
std::vector<TLevelStretch> LevelBands(const TAlmanacDaySpan& span,
                                      const std::vector<const TAlmanacDay*>& days,
                                      std::span<const TLevel> levels) {
    std::vector<TStretches> above(levels.size());
    std::vector<TDateTime> cuts = {span.Start, span.End};
    for (std::size_t k = 0; k < levels.size(); ++k) {
        TStretches s;
        for (const TAlmanacDay* day : days)
            AddStretch(*day, day->*levels[k], s);
        above[k] = Joined(s);
        for (const auto& [from, to] : above[k])
            for (TDateTime t : {from, to})
                if (t > span.Start && t < span.End)
                    cuts.push_back(t);
    }
    std::sort(cuts.begin(), cuts.end());
    std::vector<TLevelStretch> bands;
    for (std::size_t i = 1; i < cuts.size(); ++i) {
        if (cuts[i] <= cuts[i - 1])
            continue;
        const TDateTime middle = (cuts[i - 1] + cuts[i]) / 2;
        int band = 0;
        for (std::size_t k = 0; k < above.size(); ++k)
            if (Inside(above[k], middle))
                band = int(k) + 1;
        if (!bands.empty() && bands.back().Band == band)
            bands.back().To = cuts[i];
        else
            bands.push_back({band, cuts[i - 1], cuts[i]});
    }
    return bands;
}

// The bands of one date from the rows of it and its neighbours, in its local clock hours.
std::vector<TClockStretch> ClockBands(const TZone& zone, TDateTime date,
                                      const TAlmanacDaySpan& span,
                                      const std::vector<const TAlmanacDay*>& days) {
    // Clock hours to the millisecond.
    const auto hour = [&](TDateTime t) {
        const double h = std::nearbyint((LocalReading(zone, t) - date) * 24 * 3.6e6) / 3.6e6;
        return std::clamp(h, 0.0, 24.0);
    };
    std::vector<TClockStretch> bands;
    for (const TLevelStretch& s : LevelBands(span, days, SpanLevels))
        bands.push_back({TSpanBand(s.Band), hour(s.From), s.To == span.End ? 24 : hour(s.To)});
    return bands;
}

// The events of the rows (the date's and its neighbours') inside the date's span, in time
// order: the Sun's of every row, each once, the Moon's of the date's own row.
std::vector<TDayEvent> EventsWithin(const TAlmanacDaySpan& span, const TAlmanacDay& day,
                                    const std::vector<TAlmanacRow>& rows) {
    std::vector<TDayEvent> events;
    const auto inside = [&](const TMaybeEvent& e) {
        return e && e->Time >= span.Start && e->Time < span.End;
    };
    for (const TAlmanacRow& row : rows) {
        const std::pair<const char*, TMaybeEvent> sun[] = {{"Sunrise", row.Day.Sunrise.Morning},
                                                           {"Noon", row.Day.Noon},
                                                           {"Sunset", row.Day.Sunrise.Evening}};
        for (const auto& [name, e] : sun)
            if (inside(e))
                events.push_back({name, TBody::Sun, *e});
    }
    if (day.Moonrise)
        events.push_back({"Moonrise", TBody::Moon, *day.Moonrise});
    if (day.Moonset)
        events.push_back({"Moonset", TBody::Moon, *day.Moonset});
    std::stable_sort(events.begin(), events.end(), [](const TDayEvent& a, const TDayEvent& b) {
        return a.Event.Time < b.Event.Time;
    });
    // Two rows whose solar days are the same (a day of 23 hours beside one of 25) give their
    // events twice.
    events.erase(std::unique(events.begin(), events.end(),
                             [](const TDayEvent& a, const TDayEvent& b) {
                                 return a.Body == b.Body && std::string(a.Name) == b.Name &&
                                        a.Event.Time == b.Event.Time;
                             }),
                 events.end());
    return events;
}

} // namespace

namespace {

// The rows of the dates from first to last, and of the date on each side where the calendar
// and the engine reach it (a neighbour only lends the events that fall inside a date).
std::vector<TAlmanacRow> RowsWithNeighbours(const TAlmanacTable& table, TDateTime first,
                                            TDateTime last) {
    std::vector<TAlmanacRow> rows;
    TAlmanacCache cache;
    const auto neighbour = [&](TDateTime date) {
        if (date < EncodeDate(1, 1, 1) || date > EncodeDate(9999, 12, 31))
            return;
        try {
            for (TAlmanacRow& row : ComputeAlmanacRows(table, date, 1, cache))
                rows.push_back(std::move(row));
        } catch (const std::exception&) {
        }
    };
    neighbour(first - 1);
    for (TAlmanacRow& row : ComputeAlmanacRows(table, first, int(last - first) + 1, cache))
        rows.push_back(std::move(row));
    neighbour(last + 1);
    return rows;
}

} // namespace

TDayChartData ComputeDayChart(const TChartPlace& place, TDateTime date,
                              std::optional<TDateTime> timeOfDay) {
    const std::vector<TAlmanacRow> rows = RowsWithNeighbours(TableOf(place), date, date);
    const auto own = std::find_if(rows.begin(), rows.end(),
                                  [&](const TAlmanacRow& r) { return r.Date == date; });
    if (own == rows.end())
        throw std::runtime_error("the date " + DateText(date) + " does not exist in " +
                                 place.Zone.Name);
    TDayChartData data{.Place = place,
                       .Date = date,
                       .Span = own->Span,
                       .Day = own->Day,
                       .BandEdges = BandUpperEdges(place.Model),
                       .Sun = {},
                       .Moon = {},
                       .Bands = {},
                       .Hours = HoursOf(place.Zone, date, own->Span),
                       .Change = ChangeWithin(place.Zone, own->Span),
                       .Moment = std::nullopt,
                       .Events = EventsWithin(own->Span, own->Day, rows)};
    const TAltitudes altitudes = AltitudesOver(place, data.Span);
    // A mark at its body's altitude on the curve: the classic rows' crossings carry the
    // altitude they cross, which the positions at their moments stand a little off.
    for (TDayEvent& e : data.Events)
        e.Event.Altitude = (e.Body == TBody::Sun ? altitudes.Sun : altitudes.Moon)(e.Event.Time);
    for (TDateTime t : SampleMoments(data.Span, data.Events)) {
        data.Sun.push_back({t, altitudes.Sun(t)});
        data.Moon.push_back({t, altitudes.Moon(t)});
    }
    // The bands at the rows' own events, so that they agree with the times the almanac and
    // the title give (the classic table's times lie up to a minute or two from where its
    // positions cross the same altitude).
    std::vector<const TAlmanacDay*> days;
    for (const TAlmanacRow& row : rows)
        days.push_back(&row.Day);
    for (const TLevelStretch& b : LevelBands(data.Span, days, DayLevels()))
        data.Bands.push_back({TBand(b.Band), b.From, b.To});
    if (timeOfDay) {
        const TDateTime utc = UtcOfLocalOrError(place.Zone, date + *timeOfDay);
        data.Moment = TChartMoment{utc, LocalReading(place.Zone, utc), altitudes.Sun(utc),
                                   altitudes.Moon(utc)};
    }
    return data;
}

TSpanChartData ComputeSpanChart(const TChartPlace& place, TDateTime first, int days,
                                std::optional<TDateTime> timeOfDay) {
    // The rows of the dates and of one date on each side where there is one.
    const TDateTime from = first - 1;
    const TDateTime to = first + days;
    const std::vector<TAlmanacRow> rows = RowsWithNeighbours(TableOf(place), first, to - 1);
    std::vector<const TAlmanacRow*> byDate(std::size_t(to - from) + 1, nullptr);
    for (const TAlmanacRow& row : rows)
        byDate[std::size_t(row.Date - from)] = &row;

    TSpanChartData data{.Place = place,
                        .First = first,
                        .Days = days,
                        .BandEdges = BandUpperEdges(place.Model),
                        .Bands = std::vector<std::vector<TClockStretch>>(std::size_t(days)),
                        .MoonDots = {},
                        .Quarters = {},
                        .Seasons = {},
                        .TimeOfDay = std::nullopt};
    if (timeOfDay)
        data.TimeOfDay = *timeOfDay * 24;
    for (int i = 0; i < days; ++i) {
        const TDateTime date = first + i;
        const std::size_t at = std::size_t(date - from);
        const TAlmanacRow* row = byDate[at];
        if (row == nullptr)
            continue;
        std::vector<const TAlmanacDay*> near;
        for (std::size_t j = at > 0 ? at - 1 : 0; j <= std::min(at + 1, byDate.size() - 1); ++j)
            if (byDate[j] != nullptr)
                near.push_back(&byDate[j]->Day);
        data.Bands[std::size_t(i)] = ClockBands(place.Zone, date, row->Span, near);
        const auto hour = [&](TDateTime t) { return (LocalReading(place.Zone, t) - date) * 24; };
        if (row->Day.Moonrise)
            data.MoonDots.push_back({i, hour(row->Day.Moonrise->Time), true});
        if (row->Day.Moonset)
            data.MoonDots.push_back({i, hour(row->Day.Moonset->Time), false});
        for (const TPhaseMoment& q : row->Day.PhaseMoments)
            data.Quarters.push_back({q.Quarter, LocalReading(place.Zone, q.Time) - first, q.Time});
        for (const TSeasonMoment& s : row->Day.SeasonMoments)
            data.Seasons.push_back({s.Season, LocalReading(place.Zone, s.Time) - first, s.Time});
    }
    return data;
}
