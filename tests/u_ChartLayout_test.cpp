// The charts' layout: what a chart draws, checked as the list the layout makes, with text
// measured by Cairo as the program measures it.
#include "ChartCases.h"
#include "astronomy/Lumitra.h"
#include "charts/u_ChartData.h"
#include "charts/u_ChartDraw.h"
#include "charts/u_ChartLayout.h"
#include "almanac/u_AlmanacRows.h"
#include "output/u_AlmanacOut.h"
#include "output/u_Utf8.h"
#include "reports/u_Precise.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

TChartLayout DayLayout(const TDayChartData& data, int w = 1200, int h = 600) {
    return LayoutDayChart(data, w, h, MeasureChartText);
}

// The layout's title lines, each ended by a line end.
std::string TitleOf(const TChartLayout& layout) {
    std::string title;
    for (const TChartText& t : layout.Texts)
        if (t.Role == TTextRole::Title)
            title += t.Text + "\n";
    return title;
}

// The local HH:MM of an almanac JSON time ("2025-06-21T04:44:03.361+01:00"), rounded to the
// nearest minute.
std::string MinuteOf(const std::string& iso) {
    const int h = std::stoi(iso.substr(11, 2)), m = std::stoi(iso.substr(14, 2));
    const double s = std::stod(iso.substr(17, 6));
    const int minutes = (h * 60 + m + (s >= 30 ? 1 : 0)) % 1440;
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", minutes / 60, minutes % 60);
    return text;
}

// The almanac's own JSON row of the chart's day.
json AlmanacJson(const TDayChartData& data) {
    const TAlmanacTable table{.Lat = data.Place.Lat,
                              .Lon = data.Place.Lon,
                              .Zone = data.Place.Zone,
                              .Altitude = {},
                              .Model = data.Place.Model};
    return json::parse(AlmanacRowJson(table, ComputeAlmanacRows(table, data.Date, 1).at(0)));
}

const TChartLine* CurveOf(const TChartLayout& layout, TChartColor color) {
    for (const TChartLine& l : layout.Lines)
        if (l.CasingWidth > 0 && l.Color.R == color.R && l.Color.G == color.G &&
            l.Color.B == color.B)
            return &l;
    return nullptr;
}

// The distance in pixels from a point to a polyline.
double DistanceTo(const std::vector<TPoint>& line, TPoint p) {
    double best = 1e9;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const TPoint a = line[i - 1], b = line[i];
        const double dx = b.X - a.X, dy = b.Y - a.Y, len = dx * dx + dy * dy;
        const double t = len > 0 ? std::clamp(((p.X - a.X) * dx + (p.Y - a.Y) * dy) / len, 0.0, 1.0) : 0;
        best = std::min(best, std::hypot(a.X + t * dx - p.X, a.Y + t * dy - p.Y));
    }
    return best;
}

void ExpectNoTextOverlaps(const TChartLayout& layout, const std::string& what) {
    const std::vector<TChartText>& t = layout.Texts;
    for (std::size_t i = 0; i < t.size(); ++i) {
        EXPECT_GE(t[i].Box.X, 0) << what << ": " << t[i].Text;
        EXPECT_GE(t[i].Box.Y, 0) << what << ": " << t[i].Text;
        EXPECT_LE(t[i].Box.X + t[i].Box.W, layout.Width) << what << ": " << t[i].Text;
        EXPECT_LE(t[i].Box.Y + t[i].Box.H, layout.Height) << what << ": " << t[i].Text;
        for (std::size_t j = i + 1; j < t.size(); ++j)
            EXPECT_FALSE(BoxesOverlap(t[i].Box, t[j].Box))
                << what << ": '" << t[i].Text << "' and '" << t[j].Text << "'";
    }
}

// The almanac's JSON rows of the dates from first, count of them.
std::vector<json> AlmanacJsonRows(const TChartPlace& place, TDateTime first, int count) {
    const TAlmanacTable table{.Lat = place.Lat,
                              .Lon = place.Lon,
                              .Zone = place.Zone,
                              .Altitude = {},
                              .Model = place.Model};
    std::vector<json> rows;
    for (const TAlmanacRow& row : ComputeAlmanacRows(table, first, count))
        rows.push_back(json::parse(AlmanacRowJson(table, row)));
    return rows;
}

TEST(DayChart, OneMarkPerEventLabelledWithTheAlmanacsLocalTime) {
    for (const TDayCase& c : DayCases) {
        const TDayChartData data = DayOf(c);
        const TChartLayout layout = DayLayout(data);
        // The labels of each event, sorted, and what the almanac gives for the date: the
        // Sun's events of its row and of the rows beside it whose local date is the date (a
        // sunset after midnight is the day before's), the date's own Moon events.
        const std::vector<json> rows = AlmanacJsonRows(data.Place, data.Date - 1, 3);
        const json& own = rows.at(1);
        const std::pair<const char*, std::vector<json>> expected[] = {
            {"Sunrise", {rows[0]["sun"]["sunrise"], own["sun"]["sunrise"], rows[2]["sun"]["sunrise"]}},
            {"Noon", {rows[0]["sun"]["solar_noon"], own["sun"]["solar_noon"], rows[2]["sun"]["solar_noon"]}},
            {"Sunset", {rows[0]["sun"]["sunset"], own["sun"]["sunset"], rows[2]["sun"]["sunset"]}},
            {"Moonrise", {own["moon"]["rise"]}},
            {"Moonset", {own["moon"]["set"]}}};
        std::size_t inDay = 0;
        for (const auto& [name, events] : expected) {
            std::vector<std::string> want, got;
            for (const json& e : events)
                if (!e.is_null() && e["local"].get<std::string>().substr(0, 10) == own["date"])
                    want.push_back(std::string(name) + " " + MinuteOf(e["local"]));
            for (const TChartMark& m : layout.Marks) {
                if (m.Event == name) {
                    ASSERT_TRUE(m.Label) << c.What << ": " << name;
                    got.push_back(layout.Texts[*m.Label].Text.substr(0, std::string(name).size() + 6));
                }
            }
            std::sort(want.begin(), want.end());
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, want) << c.What;
            inDay += want.size();
        }
        EXPECT_EQ(layout.Marks.size(), inDay) << c.What;
    }
}

TEST(DayChart, EachMarkLiesOnItsCurveAtItsEventsAltitude) {
    for (const TDayCase& c : DayCases) {
        const TDayChartData data = DayOf(c);
        const TChartLayout layout = DayLayout(data);
        const TChartLine* sun = CurveOf(layout, SunColor);
        const TChartLine* moon = CurveOf(layout, MoonColor);
        ASSERT_TRUE(sun && moon) << c.What;
        const TPreciseObserver precise = PreciseObserverAt(c.Lat, c.Lon, 0);
        for (const TChartMark& m : layout.Marks) {
            const TPoint at = m.Symbol.At;
            EXPECT_LT(DistanceTo((m.Body == TBody::Sun ? sun : moon)->Points, at), 0.5)
                << c.What << ": " << m.Event;
            // Where the body stands then, by the model's own positions, within a pixel.
            const double altitude =
                m.Body == TBody::Sun
                    ? (c.Model == TModel::Classic
                           ? Degrees(ComputeSunPosition(m.Utc, c.Lat, c.Lon).Altitude)
                           : PreciseSunPosition(SkyStateAt(m.Utc), precise).Altitude)
                    : (c.Model == TModel::Classic
                           ? Degrees(ComputeMoonPosition(m.Utc, c.Lat, c.Lon).Altitude)
                           : PreciseMoonPosition(SkyStateAt(m.Utc), precise).Altitude);
            EXPECT_NEAR(at.Y, DayChartY(layout.Plot, altitude), 1.0) << c.What << ": " << m.Event;
            EXPECT_NEAR(at.X, DayChartX(layout.Plot, data.Span, m.Utc), 1e-9);
            // Sunrise and sunset at the model's sunrise altitude, not at the horizon.
            if (m.Event == "Sunrise" || m.Event == "Sunset") {
                EXPECT_NEAR(at.Y, DayChartY(layout.Plot, SunriseAltitudeOf(c.Model)), 1.0)
                    << c.What << ": " << m.Event;
            }
        }
    }
}

TEST(DayChart, CurvesStayWithinHalfAPixelOfTheModelBetweenSamples) {
    for (const TDayCase& c : DayCases) {
        const TDayChartData data = DayOf(c);
        const TChartLayout layout = DayLayout(data);
        const TPreciseObserver precise = PreciseObserverAt(c.Lat, c.Lon, 0);
        for (const TBody body : {TBody::Sun, TBody::Moon}) {
            const TChartLine* curve = CurveOf(layout, body == TBody::Sun ? SunColor : MoonColor);
            ASSERT_TRUE(curve);
            double worst = 0;
            for (std::size_t i = 1; i < curve->Points.size(); ++i) {
                // The moment halfway along the segment, and where the body stands then.
                const TPoint a = curve->Points[i - 1], b = curve->Points[i];
                const TDateTime t = data.Span.Start + ((a.X + b.X) / 2 - layout.Plot.X) /
                                                          layout.Plot.W *
                                                          (data.Span.End - data.Span.Start);
                const double altitude =
                    body == TBody::Sun
                        ? (c.Model == TModel::Classic
                               ? Degrees(ComputeSunPosition(t, c.Lat, c.Lon).Altitude)
                               : PreciseSunPosition(SkyStateAt(t), precise).Altitude)
                        : (c.Model == TModel::Classic
                               ? Degrees(ComputeMoonPosition(t, c.Lat, c.Lon).Altitude)
                               : PreciseMoonPosition(SkyStateAt(t), precise).Altitude);
                worst = std::max(worst, std::fabs((a.Y + b.Y) / 2 - DayChartY(layout.Plot, altitude)));
            }
            EXPECT_LT(worst, 0.5) << c.What << (body == TBody::Sun ? ": Sun" : ": Moon");
        }
    }
}

TEST(DayChart, NoTextOverlapsAtTheDefaultSize) {
    for (const TDayCase& c : DayCases) {
        ExpectNoTextOverlaps(DayLayout(DayOf(c)), c.What);
        ExpectNoTextOverlaps(DayLayout(DayOf(c, EncodeTime(21, 30, 0, 0))), std::string(c.What) + " at 21:30");
    }
}

// The title names the day's phase as its row does: the full moon of 2026-12-24 (01:16 UTC
// classic, 01:28 precise) names that day alone in London, the days around it the stretches.
TEST(DayChart, TitleNamesTheQuarterOnlyOnItsOwnDay) {
    const struct {
        int Day;
        const char* Name;
    } days[] = {
        {23, "Moon: Waxing Gibbous,"}, {24, "Moon: Full Moon,"}, {25, "Moon: Waning Gibbous,"}};
    for (const TModel model : {TModel::Classic, TModel::Precise}) {
        for (const auto& d : days) {
            const TDayChartData data = ComputeDayChart(
                PlaceIn(51.5, -0.13, "Europe/London", model), EncodeDate(2026, 12, d.Day), {});
            const std::string title = TitleOf(DayLayout(data));
            EXPECT_NE(title.find(d.Name), std::string::npos)
                << ModelName(model) << " 2026-12-" << d.Day << ": " << title;
        }
    }
}

TEST(DayChart, TitleNamesPlaceDateZoneModelAndPhase) {
    TDayChartData data = DayOf(DayCases[0]);
    data.Place.Name = "Greenwich";
    const TChartLayout layout = DayLayout(data);
    const std::string title = TitleOf(layout);
    for (const std::string part : {"Greenwich", "51.48\u00b0 N", "0.01\u00b0 W", "2025-06-21",
                                   "Europe/London", "classic", data.Day.PhaseName})
        EXPECT_NE(title.find(part), std::string::npos) << part << " in " << title;
    char lit[16];
    std::snprintf(lit, sizeof lit, "%.1f%% lit", data.Day.Fraction * 100);
    EXPECT_NE(title.find(lit), std::string::npos) << title;
    // The blue and golden hours by the almanac's times.
    const json sun = AlmanacJson(data)["sun"];
    const auto span = [&](const char* from, const char* to) {
        return MinuteOf(sun[from]["local"]) + "\u2013" + MinuteOf(sun[to]["local"]);
    };
    const std::string blue = "Blue hour " + span("civil_dawn", "end_of_morning_blue_hour") + ", " +
                             span("start_of_evening_blue_hour", "civil_dusk");
    const std::string golden = "golden hour " + span("sunrise", "end_of_golden_hour") + ", " +
                               span("start_of_golden_hour", "sunset");
    EXPECT_NE(title.find(blue), std::string::npos) << blue << " in " << title;
    EXPECT_NE(title.find(golden), std::string::npos) << golden << " in " << title;
}

// A time in the title that falls on the next date carries "+1", as the almanac's table has
// it: Reykjavik's midsummer sunset, which ends the evening's golden hour, is after midnight.
TEST(DayChart, TitleMarksATimeOnTheNextDate) {
    const struct {
        const TDayCase& Day;
        const char* From; // the evening's golden hour, in the almanac's JSON
        const char* To;
        bool NextDate;
    } cases[] = {
        {DayCases[8], "start_of_golden_hour", "sunset", true},
        {DayCases[0], "start_of_golden_hour", "sunset", false},
    };
    for (const auto& c : cases) {
        const TDayChartData data = DayOf(c.Day);
        const std::string title = TitleOf(DayLayout(data));
        const json sun = AlmanacJson(data)["sun"];
        const std::string to = sun[c.To]["local"];
        EXPECT_EQ(to.substr(0, 10) != DateText(data.Date), c.NextDate) << to;
        const std::string evening = MinuteOf(sun[c.From]["local"]) + "\u2013" + MinuteOf(to) +
                                    (c.NextDate ? "+1" : "");
        EXPECT_NE(title.find(evening + (c.NextDate ? "" : "\n")), std::string::npos)
            << evening << " in " << title;
        EXPECT_EQ(title.find("+1") != std::string::npos, c.NextDate) << title;
    }
}

// The title notes what the curves show only by their absence (the Sun or the Moon up or down
// all day, a missing moonrise or moonset) and the quarter the Moon reaches that day, at the
// almanac's local time.
TEST(DayChart, TitleNotesTheDaysAbsencesAndQuarter) {
    const TDayCase noMoonset{"London, no moonset", 51.48, -0.01, "Europe/London", 2025, 9, 2,
                             TModel::Classic};
    const struct {
        const TDayCase& Day;
        std::vector<std::string> Notes;
    } cases[] = {
        {DayCases[3], {"Sun up all day"}},
        {DayCases[4], {"Sun down all day"}},
        {DayCases[7], {"new moon"}},
        {noMoonset, {"no moonset"}},
        {DayCases[0], {}},
    };
    for (const auto& c : cases) {
        const TDayChartData data = DayOf(c.Day);
        const std::string title = TitleOf(DayLayout(data));
        for (const std::string& note : c.Notes)
            EXPECT_NE(title.find(note), std::string::npos) << note << " in " << title;
        for (const TPhaseMoment& m : data.Day.PhaseMoments) {
            const std::string quarter = std::string(QuarterNames[m.Quarter]) + " " +
                                        MinuteOf(AlmanacJson(data)["moon"]["phases"][0]["local"]);
            EXPECT_NE(title.find(quarter), std::string::npos) << quarter << " in " << title;
        }
        // Kathmandu's day holds a new moon: the quarter's note is not left untried.
        EXPECT_EQ(data.Day.PhaseMoments.empty(), &c.Day != &DayCases[7]) << c.Day.What;
        if (c.Notes.empty()) {
            for (const char* absent : {"all day", "no moon"})
                EXPECT_EQ(title.find(absent), std::string::npos) << absent << " in " << title;
        }
    }
}

TEST(DayChart, PolarDayHasNoNightAndPolarNightNoDay) {
    const auto bands = [](const TChartLayout& l) {
        std::vector<int> b;
        for (const TChartArea& a : l.Areas)
            b.push_back(a.Band);
        return b;
    };
    const std::vector<int> polarDay = bands(DayLayout(DayOf(DayCases[3])));
    EXPECT_EQ(polarDay, (std::vector<int>{Golden, Day}));
    const std::vector<int> polarNight = bands(DayLayout(DayOf(DayCases[4])));
    EXPECT_EQ(std::count(polarNight.begin(), polarNight.end(), Day), 0);
    EXPECT_EQ(std::count(polarNight.begin(), polarNight.end(), Golden), 0);
    EXPECT_EQ(std::count(polarNight.begin(), polarNight.end(), Night), 1);
    // The legend names every band all the same.
    const TChartLayout layout = DayLayout(DayOf(DayCases[3]));
    for (const TBandRule& rule : BandRules)
        EXPECT_EQ(std::count_if(layout.Legend.begin(), layout.Legend.end(),
                                [&](const TLegendEntry& e) {
                                    return e.Label.starts_with(rule.Name);
                                }),
                  1)
            << rule.Name;
}

TEST(DayChart, ClockChangesGiveDaysOf23And25HoursLabelledInLocalTime) {
    struct {
        const TDayCase& Day;
        double Hours;
        std::vector<int> Ticks;
        long Change;      // seconds
        const char* Note; // at the foot of the plot, none without a change
    } const cases[] = {
        {DayCases[1], 23, {0, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}, 3600,
         "Clocks go forward 1 h, 01:00 \u2192 02:00"},
        {DayCases[2], 25, {0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}, -3600,
         "Clocks go back 1 h, 02:00 \u2192 01:00"},
        {DayCases[0], 24, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}, 0, ""},
    };
    for (const auto& c : cases) {
        const TDayChartData data = DayOf(c.Day);
        EXPECT_NEAR((data.Span.End - data.Span.Start) * 24, c.Hours, 1e-6) << c.Day.What;
        std::vector<int> ticks;
        for (const THourTick& t : data.Hours)
            ticks.push_back(t.Hour);
        EXPECT_EQ(ticks, c.Ticks) << c.Day.What;
        // Each tick where the clock reads its hour.
        for (const THourTick& t : data.Hours)
            EXPECT_NEAR((LocalReading(data.Place.Zone, t.Utc) - data.Date) * 24, t.Hour, 1e-6);
        EXPECT_EQ(data.Change ? data.Change->After - data.Change->Before : 0, c.Change);
        const TChartLayout layout = DayLayout(data);
        // 24:00 stands at the plot's right edge, 23 or 25 hours from 00:00.
        EXPECT_NEAR(DayChartX(layout.Plot, data.Span, data.Hours.back().Utc),
                    layout.Plot.X + layout.Plot.W, 1e-6);
        const auto note = std::find_if(layout.Texts.begin(), layout.Texts.end(), [](const TChartText& t) {
            return t.Text.starts_with("Clocks go");
        });
        EXPECT_EQ(note == layout.Texts.end() ? "" : note->Text, c.Note) << c.Day.What;
    }
}

// The change of the clocks is a dashed line under the curves (so it leaves no notch in them),
// dark on a light casing so that it shows on the night's band as on the day's.
TEST(DayChart, TheClockChangeLineLiesUnderTheCurvesOnALightCasing) {
    for (const TDayCase* c : {&DayCases[1], &DayCases[2]}) {
        const TDayChartData data = DayOf(*c);
        ASSERT_TRUE(data.Change) << c->What;
        const TChartLayout layout = DayLayout(data);
        const double x = DayChartX(layout.Plot, data.Span, data.Change->Utc);
        const auto line = std::find_if(layout.Lines.begin(), layout.Lines.end(), [&](const TChartLine& l) {
            return l.Dashed && l.Points.size() == 2 && std::fabs(l.Points[0].X - x) < 1e-9 &&
                   std::fabs(l.Points[1].X - x) < 1e-9;
        });
        ASSERT_NE(line, layout.Lines.end()) << c->What << ": no dashed line at x " << x;
        EXPECT_NEAR(line->Points[0].Y, layout.Plot.Y, 1e-9) << c->What;
        EXPECT_NEAR(line->Points[1].Y, layout.Plot.Y + layout.Plot.H, 1e-9) << c->What;
        EXPECT_GT(line->CasingWidth, line->Width) << c->What;
        EXPECT_GE(std::min({line->Casing.R, line->Casing.G, line->Casing.B}), 0xe0) << c->What;
        EXPECT_LE(std::max({line->Color.R, line->Color.G, line->Color.B}), 0x40) << c->What;
        // These changes fall in the night's band, the darkest: the casing stands out on it.
        const auto stretch = std::find_if(data.Bands.begin(), data.Bands.end(), [&](const TBandStretch& b) {
            return b.From <= data.Change->Utc && data.Change->Utc < b.To;
        });
        ASSERT_NE(stretch, data.Bands.end()) << c->What;
        EXPECT_EQ(stretch->Band, Night) << c->What;
        const TChartColor night = BandRules[Night].Color;
        EXPECT_GT(line->Casing.R + line->Casing.G + line->Casing.B, 3 * 0x80 + night.R + night.G + night.B)
            << c->What;
        for (const TChartColor color : {SunColor, MoonColor}) {
            const TChartLine* curve = CurveOf(layout, color);
            ASSERT_NE(curve, nullptr) << c->What;
            EXPECT_LT(line - layout.Lines.begin(), curve - layout.Lines.data())
                << c->What << ": the clock change's line is drawn over a curve";
        }
    }
    // A day without a change has no such line.
    const TDayChartData plain = DayOf(DayCases[0]);
    const TChartLayout layout = DayLayout(plain);
    EXPECT_EQ(std::count_if(layout.Lines.begin(), layout.Lines.end(),
                            [](const TChartLine& l) { return l.Dashed; }),
              0);
}

// The hours labelled along the bottom: evenly many hours apart, none left out beside a
// change of the clocks (02:00 stands an hour after 00:00 where they go forward); at a width
// with room for every hour, every hour the day has.
TEST(DayChart, HourLabelsOfDaysOf23And25Hours) {
    const auto range = [](int from, int to, int step) {
        std::vector<std::string> labels;
        for (int h = from; h <= to; h += step) {
            char text[8];
            std::snprintf(text, sizeof text, "%02d:00", h);
            labels.push_back(text);
        }
        return labels;
    };
    const auto joined = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const struct {
        const TDayCase& Day;
        int Width;
        std::vector<std::string> Labels;
    } cases[] = {
        {DayCases[1], 1200, range(0, 24, 3)},
        {DayCases[2], 1200, range(0, 24, 2)},
        {DayCases[0], 1200, range(0, 24, 2)},
        {DayCases[1], 2400, joined({"00:00"}, range(2, 24, 1))},
        {DayCases[2], 2400, joined({"00:00", "01:00"}, range(1, 24, 1))},
        {DayCases[0], 2400, range(0, 24, 1)},
    };
    for (const auto& c : cases) {
        const TDayChartData data = DayOf(c.Day);
        const TChartLayout layout = DayLayout(data, c.Width, 600);
        std::vector<std::string> labels;
        for (const TChartText& t : layout.Texts)
            if (t.Role == TTextRole::Axis && t.Box.Y > layout.Plot.Y + layout.Plot.H)
                labels.push_back(t.Text);
        EXPECT_EQ(labels, c.Labels) << c.Day.What << " at " << c.Width << " px";
    }
}

TEST(DayChart, TheTimeGivenIsALineWithItsLocalTime) {
    const TDayChartData data = DayOf(DayCases[0], EncodeTime(21, 30, 0, 0));
    ASSERT_TRUE(data.Moment);
    EXPECT_NEAR((data.Moment->Utc - EncodeDate(2025, 6, 21)) * 24, 20.5, 1e-6); // BST
    const TChartLayout layout = DayLayout(data);
    const auto label = std::find_if(layout.Texts.begin(), layout.Texts.end(),
                                    [](const TChartText& t) { return t.Role == TTextRole::Moment; });
    ASSERT_NE(label, layout.Texts.end());
    EXPECT_TRUE(label->Text.starts_with("21:30")) << label->Text;
    const double x = DayChartX(layout.Plot, data.Span, data.Moment->Utc);
    EXPECT_TRUE(std::any_of(layout.Lines.begin(), layout.Lines.end(), [&](const TChartLine& l) {
        return l.Dashed && l.Points.size() == 2 && l.Points[0].X == x && l.Points[1].X == x;
    }));
    // A time the clocks skip has no moment; one they repeat is its first, its offset named.
    EXPECT_THROW(DayOf(DayCases[1], EncodeTime(1, 30, 0, 0)), std::runtime_error);
    const TChartLayout repeated = DayLayout(DayOf(DayCases[2], EncodeTime(1, 30, 0, 0)));
    const auto first = std::find_if(repeated.Texts.begin(), repeated.Texts.end(),
                                    [](const TChartText& t) { return t.Role == TTextRole::Moment; });
    ASSERT_NE(first, repeated.Texts.end());
    EXPECT_TRUE(first->Text.starts_with("01:30 +01:00 \u00b7 Sun")) << first->Text;
    EXPECT_TRUE(label->Text.starts_with("21:30 \u00b7 Sun")) << label->Text;
}

TEST(DayChart, NoTextOverlapsAtOtherSizesEither) {
    // Small charts leave out a label that finds no clear place; the default keeps them all.
    for (const auto& [w, h] : {std::pair{200, 200}, {300, 200}, {4000, 600}, {600, 1200},
                               {10000, 10000}}) {
        for (const TDayCase& c : DayCases) {
            const TChartLayout layout = DayLayout(DayOf(c), w, h);
            EXPECT_GT(layout.Plot.W, 0);
            ExpectNoTextOverlaps(layout, std::string(c.What) + " at " + std::to_string(w) + "x" +
                                             std::to_string(h));
        }
    }
}

// ---- the span chart

TEST(SpanChart, NoTextOverlapsAtTheDefaultSize) {
    const TChartPlace tromso = PlaceIn(69.65, 18.96, "Europe/Oslo");
    for (int days : {2, 7, 30, 62, 63, 365, 800, 1200, 3660}) {
        const TChartLayout layout = LayoutSpanChart(SpanOf(tromso, 2024, 11, 15, days, EncodeTime(21, 0, 0, 0)),
                                                    1200, 600, MeasureChartText);
        ExpectNoTextOverlaps(layout, std::to_string(days) + " days");
        // The legend names every band, and a symbol exactly where the chart draws one of its
        // kind: no quarters on a day that has none, no moon dots where a date is under a pixel.
        for (const TBandRule& band : SpanBandRules)
            EXPECT_TRUE(std::any_of(layout.Legend.begin(), layout.Legend.end(),
                                    [&](const TLegendEntry& e) { return e.Label == band.Name; }))
                << days << " " << band.Name;
        for (const TSymbolKind kind : {TSymbolKind::Rise, TSymbolKind::Set, TSymbolKind::NewMoon, TSymbolKind::FirstQuarter,
                                       TSymbolKind::FullMoon, TSymbolKind::LastQuarter}) {
            const bool drawn = std::any_of(layout.Symbols.begin(), layout.Symbols.end(),
                                           [&](const TChartSymbol& x) { return x.Kind == kind; });
            const bool named = std::any_of(layout.Legend.begin(), layout.Legend.end(), [&](const TLegendEntry& e) {
                return e.Kind == TSwatchKind::Symbol && e.Symbol == kind;
            });
            EXPECT_EQ(drawn, named) << days << " days, symbol " << int(kind);
        }
        const int dots = int(std::count_if(layout.Symbols.begin(), layout.Symbols.end(),
                                           [](const TChartSymbol& x) {
                                               return x.Kind == TSymbolKind::Rise || x.Kind == TSymbolKind::Set;
                                           }));
        EXPECT_TRUE(dots == 0 || layout.Plot.W / days >= 0.9) << days << " days";
        if (days == 30 || days == 365) {
            EXPECT_GT(dots, days / 2) << days << " days";
        }
        for (const auto& [w, h] : {std::pair{200, 200}, {4000, 600}, {600, 1200}}) {
            const TChartLayout other = LayoutSpanChart(SpanOf(tromso, 2024, 11, 15, days), w, h,
                                                       MeasureChartText);
            ExpectNoTextOverlaps(other, std::to_string(days) + " days at " + std::to_string(w) +
                                            "x" + std::to_string(h));
        }
    }
}

// Moonrise and moonset differ in shape as well as in colour: a triangle pointing up for each
// moonrise, one pointing down for each moonset, in its date's column at its hour; the
// legend shows the same shapes.
TEST(SpanChart, MoonriseAndMoonsetAreTrianglesUpAndDown) {
    const TSpanChartData data = SpanOf(PlaceIn(51.48, -0.01, "Europe/London"), 2026, 3, 20, 60);
    const TChartLayout layout = LayoutSpanChart(data, 1200, 600, MeasureChartText);
    std::vector<const TChartSymbol*> marks;
    for (const TChartSymbol& x : layout.Symbols)
        if (x.Kind == TSymbolKind::Rise || x.Kind == TSymbolKind::Set || x.Kind == TSymbolKind::Dot)
            marks.push_back(&x);
    ASSERT_EQ(marks.size(), data.MoonDots.size());
    ASSERT_GT(data.MoonDots.size(), 100u);
    const double column = layout.Plot.W / data.Days;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const TMoonDot& m = data.MoonDots[i];
        EXPECT_EQ(marks[i]->Kind, m.Rise ? TSymbolKind::Rise : TSymbolKind::Set) << i;
        EXPECT_NEAR(marks[i]->At.X, layout.Plot.X + column * (m.DayIndex + 0.5), 1e-6) << i;
        EXPECT_NEAR(marks[i]->At.Y, layout.Plot.Y + layout.Plot.H * m.Hour / 24, 1e-6) << i;
    }
    for (const auto& [label, kind] : {std::pair{"Moonrise", TSymbolKind::Rise}, {"Moonset", TSymbolKind::Set}}) {
        const auto entry = std::find_if(layout.Legend.begin(), layout.Legend.end(),
                                        [&](const TLegendEntry& e) { return e.Label == label; });
        ASSERT_NE(entry, layout.Legend.end()) << label;
        EXPECT_EQ(entry->Symbol, kind) << label;
    }
}

// The equinoxes and solstices are dashed lines down the plot at their moments, named at their
// feet where every name has room; where they crowd the page, first the names go, then the
// lines, and the legend names them exactly where they are drawn.
TEST(SpanChart, SeasonsAreDashedLinesWithTheirNames) {
    const TChartPlace london = PlaceIn(51.48, -0.01, "Europe/London");
    const struct {
        int Month, Days;
        bool Lines, Names;
    } cases[] = {{1, 365, true, true}, {3, 60, true, true}, {1, 1200, true, false},
                 {1, 3660, false, false}};
    for (const auto& c : cases) {
        const TSpanChartData data = SpanOf(london, 2025, c.Month, 1, c.Days);
        const TChartLayout layout = LayoutSpanChart(data, 1200, 600, MeasureChartText);
        ASSERT_FALSE(data.Seasons.empty()) << c.Days;
        for (std::size_t i = 1; i < data.Seasons.size(); ++i)
            EXPECT_EQ(data.Seasons[i].Season, (data.Seasons[i - 1].Season + 1) % 4) << c.Days;
        std::size_t lines = 0, names = 0;
        for (const TSeasonMark& m : data.Seasons) {
            const double x = layout.Plot.X + layout.Plot.W * m.Day / data.Days;
            lines += std::count_if(layout.Lines.begin(), layout.Lines.end(), [&](const TChartLine& l) {
                return l.Dashed && l.Points.size() == 2 && l.Points[0].X == x && l.Points[1].X == x &&
                       l.Points[0].Y == layout.Plot.Y && l.Points[1].Y == layout.Plot.Y + layout.Plot.H;
            });
            names += std::count_if(layout.Texts.begin(), layout.Texts.end(), [&](const TChartText& t) {
                return t.Text == SeasonNames[m.Season] && std::fabs(t.Box.X - x) < 200;
            });
        }
        EXPECT_EQ(lines, c.Lines ? data.Seasons.size() : 0u) << c.Days;
        EXPECT_EQ(names, c.Names ? data.Seasons.size() : 0u) << c.Days;
        const bool named = std::any_of(layout.Legend.begin(), layout.Legend.end(),
                                       [](const TLegendEntry& e) { return e.Label == "Equinox, solstice"; });
        EXPECT_EQ(named, c.Lines) << c.Days;
    }
    // The year's four, at the days of their moments in the local clock (the precise model's;
    // the classic formulas' fall some ten hours later in 2025).
    const TSpanChartData year =
        SpanOf(PlaceIn(51.48, -0.01, "Europe/London", TModel::Precise), 2025, 1, 1, 365);
    ASSERT_EQ(year.Seasons.size(), 4u);
    // 20 March 09:01, 21 June 03:42, 22 September 19:19, 21 December 15:03 on the local clock.
    const double days[] = {78.38, 171.15, 264.8, 354.63};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(year.Seasons[i].Season, int(i));
        EXPECT_NEAR(year.Seasons[i].Day, days[i], 0.05) << i;
    }
}

// The quarters along the top keep a clear gap between any two, their outlines included,
// whatever the span and the size.
TEST(SpanChart, QuarterSymbolsKeepAGap) {
    const TChartPlace london = PlaceIn(51.48, -0.01, "Europe/London");
    for (int days : {10, 60, 200, 365, 500, 800, 1200, 3660})
        for (const auto& [w, h] : {std::pair{1200, 600}, {200, 200}, {600, 1200}, {4000, 600}}) {
            const TChartLayout layout = LayoutSpanChart(SpanOf(london, 2026, 1, 1, days), w, h,
                                                        MeasureChartText);
            const double f = std::clamp(12 * std::min(w / 1200.0, h / 600.0), 8.0, 60.0);
            std::vector<TChartSymbol> quarters;
            for (const TChartSymbol& x : layout.Symbols)
                if (x.Kind >= TSymbolKind::NewMoon)
                    quarters.push_back(x);
            std::sort(quarters.begin(), quarters.end(),
                      [](const TChartSymbol& a, const TChartSymbol& b) { return a.At.X < b.At.X; });
            const auto reach = [](const TChartSymbol& x) {
                return x.Radius + std::max(0.6, x.Radius * 0.25) / 2;
            };
            for (std::size_t i = 1; i < quarters.size(); ++i) {
                const double gap = quarters[i].At.X - quarters[i - 1].At.X - reach(quarters[i]) -
                                   reach(quarters[i - 1]);
                EXPECT_GE(gap, std::max(1.0, f * 0.25) - 1e-9)
                    << days << " days at " << w << "x" << h << ", quarters " << i - 1 << " and "
                    << i << " at x " << quarters[i - 1].At.X << " and " << quarters[i].At.X;
            }
            if (days <= 365 && w >= 1200) {
                EXPECT_GT(quarters.size(), std::size_t(days / 8)) << days << " days at " << w;
            }
        }
}

// ---- names from outside

// A place's name (--place) and a zone's (TZ) may hold any bytes, which Cairo would refuse to
// draw: each chart's title has U+FFFD for each broken sequence, every text is UTF-8, and the
// chart draws in both formats.
TEST(ChartTitle, NamesThatAreNotUtf8AreDrawnWithReplacements) {
    const struct {
        std::string Place, Zone, PlaceShown, ZoneShown;
    } cases[] = {
        {"A\xFF" "B", "Europe/\xFF", "A\uFFFDB (", "zone Europe/\uFFFD"},
        {"Caf\xC3\xA9 \xE2\x82", "/tmp/\xC0\xAF/zone", "Caf\u00E9 \uFFFD (",
         "zone /tmp/\uFFFD\uFFFD/zone"},
        {"\xED\xA0\x80", "\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD (",
         "zone \uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        TChartPlace place = PlaceIn(51.48, -0.01, "Europe/London");
        place.Name = c.Place;
        place.Zone.Name = c.Zone;
        const TChartLayout layouts[] = {
            DayLayout(ComputeDayChart(place, EncodeDate(2025, 6, 21), std::nullopt)),
            LayoutSpanChart(SpanOf(place, 2025, 6, 21, 30), 1200, 600, MeasureChartText)};
        for (const TChartLayout& layout : layouts) {
            std::string title;
            for (const TChartText& t : layout.Texts) {
                EXPECT_TRUE(IsValidUtf8(t.Text)) << testing::PrintToString(t.Text);
                if (t.Role == TTextRole::Title)
                    title += t.Text + "\n";
            }
            EXPECT_NE(title.find(c.PlaceShown), std::string::npos) << title;
            EXPECT_NE(title.find(c.ZoneShown), std::string::npos) << title;
            for (const TChartFormat format : {TChartFormat::Svg, TChartFormat::Png})
                EXPECT_NO_THROW(EXPECT_FALSE(DrawChart(layout, format).empty()))
                    << testing::PrintToString(c.Place);
        }
    }
}

} // namespace
