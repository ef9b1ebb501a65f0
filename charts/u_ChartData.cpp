#include "u_ChartData.h"

#include "../cli/u_AlmanacCli.h"
#include "../cli/u_Cli.h"
#include "../reports/u_Precise.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <cmath>
#include <functional>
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

double SunriseAltitudeOf(TModel model) {
    return model == TModel::Precise ? PreciseSunriseAltitude : DefaultSunTimes[Sunrise].Angle;
}

std::array<double, BandCount> BandUpperEdges(TModel model) {
    return {-18, -12, -6, BlueHourAltitude, SunriseAltitudeOf(model), 6, 90};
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

std::string ChartDateText(TDateTime date) {
    const TDateTimeFields f = DecodeDateTime(date);
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", f.Year, f.Month, f.Day);
    return text;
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
                [o](TDateTime t) { return Degrees(ComputeMoonPosition(t, o).Altitude); }};
    }
    // The sky's nodes lie on fixed multiples of their steps, so this sky gives the almanac
    // row's own states at the events' moments.
    const auto sky = std::make_shared<TPreciseSky>(
        PreciseSkyOver({span.Start - 1.0 / 24, span.End + 1.0 / 24}));
    const TPreciseObserver o = PreciseObserverAt(place.Lat, place.Lon, 0);
    return {[sky, o](TDateTime t) { return PreciseSunPosition(SkyStateOf(*sky, t), o).Altitude; },
            [sky, o](TDateTime t) {
                return PreciseMoonPosition(SkyStateOf(*sky, t), o).Altitude;
            }};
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

// The stretches of the bands along the Sun's sampled curve, each edge crossing placed by
// linear interpolation between the samples around it.
std::vector<TBandStretch> BandsAlong(const std::vector<TAltitudeSample>& sun,
                                     const std::array<double, BandCount>& upper) {
    std::vector<TBandStretch> bands;
    TBand band = BandOfAltitude(sun.front().Altitude, upper);
    TDateTime from = sun.front().Utc;
    for (std::size_t i = 1; i < sun.size(); ++i) {
        const TAltitudeSample& a = sun[i - 1];
        const TAltitudeSample& b = sun[i];
        const TBand next = BandOfAltitude(b.Altitude, upper);
        while (band != next) {
            const bool rising = next > band;
            const double edge = upper[rising ? band : band - 1];
            const double f = (edge - a.Altitude) / (b.Altitude - a.Altitude);
            const TDateTime at = a.Utc + std::clamp(f, 0.0, 1.0) * (b.Utc - a.Utc);
            bands.push_back({band, from, at});
            band = TBand(rising ? band + 1 : band - 1);
            from = at;
        }
    }
    bands.push_back({band, from, sun.back().Utc});
    return bands;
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

} // namespace

namespace {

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

TDayChartData ComputeDayChart(const TChartPlace& place, TDateTime date,
                              std::optional<TDateTime> timeOfDay) {
    // The rows of the date and of one date on each side, within the calendar.
    const TDateTime from = std::max(date - 1, EncodeDate(1, 1, 1));
    const TDateTime to = std::min(date + 1, EncodeDate(9999, 12, 31));
    const std::vector<TAlmanacRow> rows =
        ComputeAlmanacRows(TableOf(place), from, int(to - from) + 1);
    const auto own = std::find_if(rows.begin(), rows.end(),
                                  [&](const TAlmanacRow& r) { return r.Date == date; });
    if (own == rows.end())
        throw std::runtime_error("the date " + ChartDateText(date) +
                                 " does not exist in " + place.Zone.Name);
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
    for (TDateTime t : SampleMoments(data.Span, data.Events)) {
        data.Sun.push_back({t, altitudes.Sun(t)});
        data.Moon.push_back({t, altitudes.Moon(t)});
    }
    data.Bands = BandsAlong(data.Sun, data.BandEdges);
    if (timeOfDay) {
        const TDateTime utc = UtcOfLocalOrError(place.Zone, date + *timeOfDay);
        data.Moment = TChartMoment{utc, LocalReading(place.Zone, utc), altitudes.Sun(utc),
                                   altitudes.Moon(utc)};
    }
    return data;
}

namespace {

using TStretches = std::vector<std::pair<TDateTime, TDateTime>>; // UTC, in time order

// The Sun above each level of the span chart, one after the other: the stretches of its solar
// day from the pair's morning to its evening event (its midnights stand for an event the day
// does not have), all of it when it stays above.
constexpr const TSunPair TAlmanacDay::*SpanLevels[] = {
    &TAlmanacDay::Astronomical, &TAlmanacDay::Nautical, &TAlmanacDay::Civil,
    &TAlmanacDay::Sunrise};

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

// The bands of one date from the rows of it and its neighbours, in its local clock hours.
std::vector<TClockStretch> ClockBands(const TZone& zone, TDateTime date,
                                      const TAlmanacDaySpan& span,
                                      const std::vector<const TAlmanacDay*>& days) {
    std::array<TStretches, 4> above;
    std::vector<TDateTime> cuts = {span.Start, span.End};
    for (std::size_t k = 0; k < above.size(); ++k) {
        TStretches s;
        for (const TAlmanacDay* day : days)
            AddStretch(*day, day->*SpanLevels[k], s);
        above[k] = Joined(s);
        for (const auto& [from, to] : above[k])
            for (TDateTime t : {from, to})
                if (t > span.Start && t < span.End)
                    cuts.push_back(t);
    }
    std::sort(cuts.begin(), cuts.end());
    std::vector<TClockStretch> bands;
    // Clock hours to the millisecond.
    const auto hour = [&](TDateTime t) {
        const double h = std::nearbyint((LocalReading(zone, t) - date) * 24 * 3.6e6) / 3.6e6;
        return std::clamp(h, 0.0, 24.0);
    };
    for (std::size_t i = 1; i < cuts.size(); ++i) {
        if (cuts[i] <= cuts[i - 1])
            continue;
        const TDateTime middle = (cuts[i - 1] + cuts[i]) / 2;
        int band = SpanNight;
        for (std::size_t k = 0; k < above.size(); ++k)
            if (Inside(above[k], middle))
                band = int(k) + 1;
        const double from = hour(cuts[i - 1]), to = i + 1 == cuts.size() ? 24 : hour(cuts[i]);
        if (!bands.empty() && bands.back().Band == band)
            bands.back().To = to;
        else
            bands.push_back({TSpanBand(band), from, to});
    }
    return bands;
}

} // namespace

TSpanChartData ComputeSpanChart(const TChartPlace& place, TDateTime first, int days,
                                std::optional<TDateTime> timeOfDay) {
    // The rows of the dates and of one date on each side, within the calendar.
    const TDateTime from = std::max(first - 1, EncodeDate(1, 1, 1));
    const TDateTime to = std::min(first + days, EncodeDate(9999, 12, 31));
    const std::vector<TAlmanacRow> rows =
        ComputeAlmanacRows(TableOf(place), from, int(to - from) + 1);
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
    }
    return data;
}
