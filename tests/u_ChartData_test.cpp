// The charts' data: the bands of the Sun along the day and for every date of a span, the
// Moon's events and quarters, against the almanac's rows.
#include "ChartCases.h"
#include "charts/u_ChartData.h"
#include "almanac/u_AlmanacRows.h"
#include "output/u_AlmanacOut.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace {

TEST(DayChartData, BandsFollowTheSunsAltitudeWithoutGapsOrOverlaps) {
    for (const TDayCase& c : DayCases) {
        const TDayChartData data = DayOf(c);
        ASSERT_FALSE(data.Bands.empty());
        EXPECT_EQ(data.Bands.front().From, data.Span.Start);
        EXPECT_EQ(data.Bands.back().To, data.Span.End);
        for (std::size_t i = 0; i < data.Bands.size(); ++i) {
            const TBandStretch& b = data.Bands[i];
            if (i > 0) {
                EXPECT_EQ(b.From, data.Bands[i - 1].To) << c.What;
                EXPECT_EQ(std::abs(b.Band - data.Bands[i - 1].Band), 1) << c.What;
            }
            // The Sun in the middle of the stretch stands inside the band's altitudes.
            const TDateTime middle = (b.From + b.To) / 2;
            const auto near = std::min_element(data.Sun.begin(), data.Sun.end(),
                [&](const TAltitudeSample& x, const TAltitudeSample& y) {
                    return std::fabs(x.Utc - middle) < std::fabs(y.Utc - middle);
                });
            const double lower = b.Band == Night ? -90 : data.BandEdges[b.Band - 1];
            EXPECT_GE(near->Altitude, lower - 0.3) << c.What << " band " << b.Band;
            EXPECT_LE(near->Altitude, data.BandEdges[b.Band] + 0.3) << c.What << " band " << b.Band;
        }
    }
}

// Each event's altitude is its curve's at its moment, to the bit, in both models: the curves
// are sampled at every event, and the classic rows' crossings carry the altitude they cross,
// not where the positions put the body then.
TEST(DayChartData, EventsStandOnTheirCurves) {
    long events = 0;
    for (const TDayCase& c : DayCases) {
        const TDayChartData data = DayOf(c);
        for (const TDayEvent& e : data.Events) {
            const std::vector<TAltitudeSample>& curve = e.Body == TBody::Sun ? data.Sun : data.Moon;
            const auto at = std::find_if(curve.begin(), curve.end(), [&](const TAltitudeSample& s) {
                return s.Utc == e.Event.Time;
            });
            ASSERT_NE(at, curve.end()) << c.What << ": " << e.Name;
            EXPECT_EQ(e.Event.Altitude, at->Altitude) << c.What << ": " << e.Name;
            ++events;
        }
    }
    EXPECT_GT(events, 30);
}

// The bands change where the almanac's row says the Sun reaches each altitude, so that the
// shading agrees with the times the almanac and the chart's title give, in both models.
TEST(DayChartData, BandEdgesAreTheRowsEvents) {
    const TSunPair TAlmanacDay::*levels[] = {&TAlmanacDay::Astronomical, &TAlmanacDay::Nautical,
                                             &TAlmanacDay::Civil,        &TAlmanacDay::BlueHour,
                                             &TAlmanacDay::Sunrise,      &TAlmanacDay::GoldenHour};
    const TDayCase extra[] = {
        {"Helsinki midwinter", 60.17, 24.94, "Europe/Helsinki", 2025, 12, 21, TModel::Classic},
        {"Tromso November", 69.65, 18.96, "Europe/Oslo", 2025, 11, 25, TModel::Classic},
    };
    std::vector<TDayCase> cases(std::begin(DayCases), std::end(DayCases));
    cases.insert(cases.end(), std::begin(extra), std::end(extra));
    for (const TDayCase& c : cases) {
        const TDayChartData data = DayOf(c);
        std::vector<TDateTime> edges;
        for (std::size_t i = 1; i < data.Bands.size(); ++i)
            edges.push_back(data.Bands[i].From);
        int found = 0;
        for (const auto level : levels)
            for (const TMaybeEvent& e : {(data.Day.*level).Morning, (data.Day.*level).Evening})
                if (e && e->Time > data.Span.Start && e->Time < data.Span.End) {
                    EXPECT_NE(std::find(edges.begin(), edges.end(), e->Time), edges.end())
                        << c.What << ": no band edge at an event of the row";
                    ++found;
                }
        EXPECT_GE(edges.size(), std::size_t(found)) << c.What;
    }
}

// ---- the span chart

// The hour of the day's first stretch in the band, or -1.
double FirstHourIn(const std::vector<TClockStretch>& day, TSpanBand band) {
    for (const TClockStretch& s : day)
        if (s.Band == band)
            return s.From;
    return -1;
}

TEST(SpanChartData, EachDateIsCoveredByBandsInTheOrderOfTheSun) {
    const TChartPlace places[] = {PlaceIn(69.65, 18.96, "Europe/Oslo"),
                                  PlaceIn(51.48, -0.01, "Europe/London", TModel::Precise),
                                  PlaceIn(-33.87, 151.21, "Australia/Sydney")};
    for (const TChartPlace& place : places) {
        const TSpanChartData data = SpanOf(place, 2025, 1, 1, 365);
        ASSERT_EQ(data.Bands.size(), 365u);
        for (int i = 0; i < 365; ++i) {
            const auto& day = data.Bands[std::size_t(i)];
            ASSERT_FALSE(day.empty());
            EXPECT_EQ(day.front().From, 0) << place.Zone.Name << " day " << i;
            EXPECT_EQ(day.back().To, 24) << place.Zone.Name << " day " << i;
            for (std::size_t j = 1; j < day.size(); ++j) {
                EXPECT_EQ(std::abs(day[j].Band - day[j - 1].Band), 1) << place.Zone.Name << " day " << i;
                EXPECT_GT(day[j].To, day[j].From - 1.01) << place.Zone.Name << " day " << i;
            }
        }
    }
}

TEST(SpanChartData, TromsoHasMidnightSunAndPolarNight) {
    const TSpanChartData data = SpanOf(PlaceIn(69.65, 18.96, "Europe/Oslo"), 2025, 1, 1, 365);
    const auto bandsOn = [&](int month, int day) {
        std::vector<int> b;
        for (const TClockStretch& s : data.Bands[std::size_t(EncodeDate(2025, month, day) - data.First)])
            b.push_back(s.Band);
        return b;
    };
    EXPECT_EQ(bandsOn(6, 21), (std::vector<int>{SpanDay}));
    const std::vector<int> december = bandsOn(12, 21);
    EXPECT_EQ(std::count(december.begin(), december.end(), SpanDay), 0);
    EXPECT_EQ(std::count(december.begin(), december.end(), SpanNight), 2);
}

TEST(SpanChartData, AChangeOfTheClocksIsAStepOfAnHour) {
    const TSpanChartData data = SpanOf(PlaceIn(51.48, -0.01, "Europe/London"), 2025, 3, 28, 4);
    // Sunrise by the clock: the day band's start, 2025-03-29 and 03-30 (clocks forward).
    const double before = FirstHourIn(data.Bands[1], SpanDay);
    const double after = FirstHourIn(data.Bands[2], SpanDay);
    EXPECT_NEAR(after - before, 1 - 2.0 / 60, 1.5 / 60);
    // Sunrise against the almanac's row, to the second.
    const TAlmanacTable table{.Lat = 51.48, .Lon = -0.01, .Zone = data.Place.Zone, .Altitude = {}};
    const TAlmanacRow row = ComputeAlmanacRows(table, EncodeDate(2025, 3, 30), 1).at(0);
    EXPECT_NEAR(after, (LocalReading(data.Place.Zone, row.Day.Sunrise.Morning->Time) - row.Date) * 24,
                1.0 / 3600);
}

TEST(SpanChartData, QuartersAndMoonEventsComeFromTheAlmanacsRows) {
    const TSpanChartData data = SpanOf(PlaceIn(51.48, -0.01, "Europe/London"), 2025, 6, 1, 30);
    // June 2025: first quarter on the 3rd, full moon the 11th, last quarter the 18th, new moon
    // the 25th.
    std::vector<std::pair<int, int>> quarters;
    for (const TQuarterMark& q : data.Quarters)
        quarters.push_back({q.Quarter, int(q.Day) + 1});
    EXPECT_EQ(quarters, (std::vector<std::pair<int, int>>{{1, 3}, {2, 11}, {3, 18}, {0, 25}}));
    const TAlmanacTable table{.Lat = 51.48, .Lon = -0.01, .Zone = data.Place.Zone, .Altitude = {}};
    const std::vector<TAlmanacRow> rows = ComputeAlmanacRows(table, data.First, 30);
    std::size_t events = 0;
    for (const TAlmanacRow& r : rows)
        events += r.Day.Moonrise.has_value() + r.Day.Moonset.has_value();
    EXPECT_EQ(data.MoonDots.size(), events);
    for (const TMoonDot& d : data.MoonDots) {
        const TAlmanacRow& r = rows[std::size_t(d.DayIndex)];
        const TSkyEvent& e = d.Rise ? *r.Day.Moonrise : *r.Day.Moonset;
        EXPECT_NEAR(d.Hour, (LocalReading(data.Place.Zone, e.Time) - r.Date) * 24, 1e-6);
    }
}

// A chart computes its dates' rows with the dates beside them on one cache; each is the row
// the almanac gives the date alone, byte for byte, in zones whose dates reach far into the UTC
// days beside them and at places far from their zone's meridian.
TEST(ChartData, TheChartsRowsAreTheRowsOfEachDateAlone) {
    const TDayCase cases[] = {
        {"Kiritimati, +14", 1.87, -157.36, "Pacific/Kiritimati", 2026, 3, 1, TModel::Precise},
        {"-12 across the date line", -16.5, 179.9, "Etc/GMT+12", 2026, 2, 27, TModel::Precise},
        {"Auckland's clock in Mexico", 15.1474, -102.9375, "Pacific/Auckland", 2026, 7, 24,
         TModel::Precise},
        {"Guayaquil's clock mid-Pacific", 8.0073, -151.5408, "America/Guayaquil", 2026, 7, 21,
         TModel::Precise},
        {"+14, classic", 1.87, -157.36, "Pacific/Kiritimati", 2026, 3, 1, TModel::Classic},
    };
    constexpr int Days = 8;
    for (const TDayCase& c : cases) {
        const TChartPlace place = PlaceIn(c.Lat, c.Lon, c.Zone, c.Model);
        const TAlmanacTable table{
            .Lat = c.Lat, .Lon = c.Lon, .Zone = place.Zone, .Altitude = {}, .Model = c.Model};
        const TDateTime first = EncodeDate(c.Year, c.Month, c.Day);
        const TDayChartData day = ComputeDayChart(place, first, std::nullopt);
        const TAlmanacRow alone = ComputeAlmanacRows(table, first, 1).at(0);
        EXPECT_EQ(AlmanacRowJson(table, {day.Date, day.Span, day.Day}),
                  AlmanacRowJson(table, alone))
            << c.What;
        // The span chart's Moon events and quarters, date by date, from each date's row alone.
        const TSpanChartData span = ComputeSpanChart(place, first, Days, std::nullopt);
        std::vector<TMoonDot> dots;
        std::vector<TDateTime> quarters;
        for (int i = 0; i < Days; ++i) {
            const TAlmanacRow row = ComputeAlmanacRows(table, first + i, 1).at(0);
            const auto hour = [&](const TSkyEvent& e) {
                return (LocalReading(place.Zone, e.Time) - row.Date) * 24;
            };
            if (row.Day.Moonrise)
                dots.push_back({i, hour(*row.Day.Moonrise), true});
            if (row.Day.Moonset)
                dots.push_back({i, hour(*row.Day.Moonset), false});
            for (const TPhaseMoment& q : row.Day.PhaseMoments)
                quarters.push_back(q.Time);
        }
        ASSERT_EQ(span.MoonDots.size(), dots.size()) << c.What;
        for (std::size_t i = 0; i < dots.size(); ++i) {
            EXPECT_EQ(span.MoonDots[i].DayIndex, dots[i].DayIndex) << c.What << " " << i;
            EXPECT_EQ(span.MoonDots[i].Hour, dots[i].Hour) << c.What << " " << i;
            EXPECT_EQ(span.MoonDots[i].Rise, dots[i].Rise) << c.What << " " << i;
        }
        std::vector<TDateTime> spanQuarters;
        for (const TQuarterMark& q : span.Quarters)
            spanQuarters.push_back(q.Utc);
        EXPECT_EQ(spanQuarters, quarters) << c.What;
    }
}

} // namespace

namespace {

// A local time to the minute, with the date it falls on against the chart's date marked as
// the almanac's table marks it: the minute it rounds to decides.
TEST(ChartData, ClockTextMarksTheDateBesideTheChartsOwn) {
    const TDateTime date = EncodeDate(2025, 6, 21);
    const struct {
        TDateTime Local;
        const char* Text;
    } cases[] = {
        {date + EncodeTime(12, 0, 0, 0), "12:00"},
        {date + EncodeTime(23, 59, 29, 0), "23:59"},
        {date + EncodeTime(23, 59, 31, 0), "00:00+1"},
        {date + 1 + EncodeTime(0, 5, 0, 0), "00:05+1"},
        {date + 2 + EncodeTime(1, 0, 0, 0), "01:00+2"},
        {date - 1 + EncodeTime(23, 50, 0, 0), "23:50-1"},
        {date - 1 + EncodeTime(23, 59, 45, 0), "00:00"},
        {date + EncodeTime(0, 0, 10, 0), "00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChartClockText(c.Local, date), c.Text) << c.Text;
}

} // namespace
