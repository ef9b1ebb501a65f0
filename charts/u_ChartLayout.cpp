#include "u_ChartLayout.h"

#include "../output/u_Utf8.h"
#include "../platform/Zone.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>
#include <tuple>

const TChartColor SunColor = {0xff, 0x8c, 0x1a};
const TChartColor MoonColor = {0xe4, 0xdc, 0xf5};
const TChartColor TextColor = {0x1a, 0x1a, 0x1a};

namespace {

const TChartColor White = {0xff, 0xff, 0xff};
const TChartColor GridColor = {0x80, 0x80, 0x80};
const TChartColor SunCasing = {0x6b, 0x2f, 0x00};
const TChartColor MoonCasing = {0x4b, 0x3f, 0x72};
const TChartColor MoonsetColor = {0x6a, 0x55, 0xa8};
const TChartColor DarkMoon = {0x2b, 0x2b, 0x3a};
const TChartColor LightMoon = {0xf4, 0xf1, 0xff};

// The quarters' symbols and names, by quarter.
const TSymbolKind QuarterSymbols[4] = {TSymbolKind::NewMoon, TSymbolKind::FirstQuarter,
                                       TSymbolKind::FullMoon, TSymbolKind::LastQuarter};
const char* const QuarterLabels[4] = {"New moon", "First quarter", "Full moon", "Last quarter"};

const char* const MonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                    "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The text size of a chart: 12 px at the default size, in step with the smaller of the two
// scales, never below 8 px.
double FontSizeFor(int width, int height) {
    const double scale = std::min(width / double(DefaultChartWidth),
                                  height / double(DefaultChartHeight));
    return std::clamp(12 * scale, 8.0, 60.0);
}

// Degrees as "−18°" with a true minus sign, with the decimals given.
std::string DegreesText(double degrees, int decimals, bool plus = false) {
    char number[32];
    std::snprintf(number, sizeof number, "%.*f", decimals, std::fabs(degrees));
    const bool zero = std::string(number).find_first_not_of("0.") == std::string::npos;
    const char* sign = zero ? "" : degrees < 0 ? "\u2212" : plus ? "+" : "";
    return sign + std::string(number) + "\u00b0";
}

// The title's names come from outside (--place, TZ) and may hold any bytes; Cairo draws only
// UTF-8, so those that are not are drawn as U+FFFD.
std::string PlaceText(const TChartPlace& place) {
    char coordinates[64];
    std::snprintf(coordinates, sizeof coordinates, "%.2f\u00b0 %c, %.2f\u00b0 %c",
                  std::fabs(place.Lat), place.Lat < 0 ? 'S' : 'N', std::fabs(place.Lon),
                  place.Lon < 0 ? 'W' : 'E');
    return place.Name.empty() ? coordinates : ValidUtf8(place.Name) + " (" + coordinates + ")";
}

std::string ZoneText(const TZone& zone) {
    return zone.Kind == TZoneKind::Fixed ? "UTC offset " + zone.Name
                                         : "zone " + ValidUtf8(zone.Name);
}

// What every chart has around its plot: the text sizes, the texts and lines made so far, and
// the measure.
struct TPage {
    TChartLayout Layout;
    const TMeasure& Measure;
    double F; // the text size
};

TBox BoxOfText(const TTextSize& size, double x, double y, double pad) {
    return {x - pad, y - size.Ascent - pad, size.Width + 2 * pad,
            size.Ascent + size.Descent + 2 * pad};
}

// A text at a baseline position; it is not added.
TChartText MakeText(const TPage& page, const std::string& text, TTextRole role, double x,
                    double y, double size, bool bold, bool backdrop) {
    const TTextSize s = page.Measure(text, size, bold);
    return {text, role, x, y, size, bold, TextColor, backdrop,
            BoxOfText(s, x, y, backdrop ? size * 0.25 : 0)};
}

std::size_t AddText(TPage& page, TChartText text) {
    page.Layout.Texts.push_back(std::move(text));
    return page.Layout.Texts.size() - 1;
}

// The same text placed so that its box's top left corner is at (x, y).
TChartText MovedTo(TChartText t, double x, double y) {
    const double dx = x - t.Box.X, dy = y - t.Box.Y;
    t.X += dx;
    t.Y += dy;
    t.Box.X = x;
    t.Box.Y = y;
    return t;
}

// The title: its lines, the parts of each joined by " · ", wrapped between parts where a line
// is wider than the page and made smaller where one part alone is. Returns the y below it.
double AddTitle(TPage& page, const std::vector<std::vector<std::string>>& lines) {
    const double width = page.Layout.Width - 2 * page.F;
    double y = page.F * 0.8;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const bool bold = l == 0;
        const double size = page.F * (bold ? 1.3 : 1.05);
        std::vector<std::string> wrapped;
        for (const std::string& part : lines[l]) {
            const std::string joined = wrapped.empty() ? part : wrapped.back() + " \u00b7 " + part;
            if (!wrapped.empty() && page.Measure(joined, size, bold).Width <= width)
                wrapped.back() = joined;
            else
                wrapped.push_back(part);
        }
        for (const std::string& text : wrapped) {
            const TTextSize s = page.Measure(text, size, bold);
            const double fit = std::min(size, size * width / std::max(s.Width, 1.0));
            const TTextSize fs = page.Measure(text, fit, bold);
            y += fs.Ascent;
            AddText(page, MakeText(page, text, TTextRole::Title, page.F, y, fit, bold, false));
            y += fs.Descent + page.F * 0.2;
        }
    }
    return y;
}

struct TLegendSpec {
    std::string Label;
    TSwatchKind Kind;
    TChartColor Color;
    TSymbolKind Symbol = TSymbolKind::Dot;
};

// The legend's width at the page's text size.
double LegendWidth(const TPage& page, const std::vector<TLegendSpec>& specs) {
    double widest = 0;
    for (const TLegendSpec& s : specs)
        widest = std::max(widest, page.Measure(s.Label, page.F, false).Width);
    return page.F * 2.8 + widest;
}

double LegendHeight(const TPage& page, const std::vector<TLegendSpec>& specs) {
    return page.F * 1.6 * double(specs.size());
}

void AddLegend(TPage& page, const std::vector<TLegendSpec>& specs, double x, double y) {
    const double f = page.F;
    for (const TLegendSpec& s : specs) {
        const TBox swatch = {x, y + f * 0.25, f * 2, f * 1.0};
        const TTextSize size = page.Measure(s.Label, f, false);
        const double baseline = swatch.Y + swatch.H / 2 + (size.Ascent - size.Descent) / 2;
        const std::size_t text = AddText(
            page, MakeText(page, s.Label, TTextRole::Legend, x + f * 2.6, baseline, f, false, false));
        page.Layout.Legend.push_back({s.Label, s.Kind, s.Color, s.Symbol, swatch, text});
        y += f * 1.6;
    }
}

// Where the plot goes: below the title, left of the legend (when the legend fits beside a
// plot of at least half the page and within its height), with room for the axis labels.
struct TPlotRoom {
    double Left;   // the y labels' width
    double Bottom; // the x labels' height
    double Top;    // room above the plot inside the frame (the quarters' strip)
};

void PlacePlot(TPage& page, double titleBottom, const TPlotRoom& room,
               const std::vector<TLegendSpec>& legend) {
    const double f = page.F, w = page.Layout.Width, h = page.Layout.Height;
    const double top = titleBottom + f * 0.6 + room.Top;
    const double bottom = h - f * 0.8 - room.Bottom;
    const double legendWidth = LegendWidth(page, legend);
    const double left = f + room.Left;
    const bool withLegend = w - legendWidth - f - left - f >= w * 0.5 &&
                            LegendHeight(page, legend) <= bottom - top;
    const double right = w - f - (withLegend ? legendWidth + f : 0);
    page.Layout.Plot = {left, top, std::max(right - left, 1.0), std::max(bottom - top, 1.0)};
    if (withLegend)
        AddLegend(page, legend, right + f, top);
}

TChartLine Segment(TPoint a, TPoint b, TChartColor color, double width, double alpha = 1) {
    return {{a, b}, color, width, alpha};
}

double DistanceToBox(TPoint p, const TBox& b) {
    return std::hypot(p.X - std::clamp(p.X, b.X, b.X + b.W), p.Y - std::clamp(p.Y, b.Y, b.Y + b.H));
}

// A label for a mark, at the best of the places around it whose box stays inside the plot and
// clear of every box taken: the nearest to its mark, kept from standing nearer another mark
// than its own, above the mark where above says so; none where no place is clear. A label
// set apart from its mark gets a leader line.
std::optional<TChartText> PlaceLabel(TPage& page, TChartText text, TPoint at, double r,
                                     bool above, std::vector<TBox>& taken,
                                     const std::vector<TPoint>& marks) {
    const TBox plot = page.Layout.Plot;
    const double w = text.Box.W, h = text.Box.H, g = page.F * 0.3;
    const double up = at.Y - r - g - h, down = at.Y + r + g;
    std::vector<TPoint> corners;
    for (int k = 0; k <= 10; ++k)
        for (double y : {up - k * (h + g), down + k * (h + g)})
            for (double x : {at.X + r + g, at.X - r - g - w, at.X - w / 2})
                corners.push_back({x, y});
    std::optional<TPoint> chosen;
    double best = 0;
    for (const TPoint& c : corners) {
        const TBox box = {c.X, c.Y, w, h};
        if (box.X < plot.X || box.Y < plot.Y || box.X + w > plot.X + plot.W ||
            box.Y + h > plot.Y + plot.H ||
            std::any_of(taken.begin(), taken.end(), [&](const TBox& t) { return BoxesOverlap(box, t); }))
            continue;
        const double own = DistanceToBox(at, box);
        double cost = own + ((c.Y < at.Y) == above ? 0 : g * 2);
        for (const TPoint& m : marks)
            if ((m.X != at.X || m.Y != at.Y) && DistanceToBox(m, box) < own)
                cost += 4 * (own - DistanceToBox(m, box)) + g * 4;
        if (!chosen || cost < best) {
            chosen = c;
            best = cost;
        }
    }
    if (!chosen)
        return std::nullopt;
    text = MovedTo(text, chosen->X, chosen->Y);
    taken.push_back(text.Box);
    // The nearest point of the box to the mark; a line to it where that is far.
    const TPoint near = {std::clamp(at.X, text.Box.X, text.Box.X + w),
                         std::clamp(at.Y, text.Box.Y, text.Box.Y + h)};
    if (std::hypot(near.X - at.X, near.Y - at.Y) > r + g * 2.5)
        page.Layout.Lines.push_back(Segment(at, near, TextColor, std::max(1.0, page.F / 12), 0.8));
    return text;
}

// The curve of a body, cased.
TChartLine Curve(const std::vector<TPoint>& points, TChartColor color, TChartColor casing,
                 double scale) {
    return {points, color, 3 * scale, 1, false, 5.5 * scale, casing};
}

// The frame around the plot.
TChartLine Frame(const TBox& plot, double scale) {
    return {{{plot.X, plot.Y}, {plot.X + plot.W, plot.Y}, {plot.X + plot.W, plot.Y + plot.H},
             {plot.X, plot.Y + plot.H}, {plot.X, plot.Y}},
            TextColor, scale};
}

} // namespace

bool BoxesOverlap(const TBox& a, const TBox& b) {
    return std::min(a.X + a.W, b.X + b.W) > std::max(a.X, b.X) &&
           std::min(a.Y + a.H, b.Y + b.H) > std::max(a.Y, b.Y);
}

double DayChartX(const TBox& plot, const TAlmanacDaySpan& span, TDateTime utc) {
    return plot.X + plot.W * (utc - span.Start) / (span.End - span.Start);
}

double DayChartY(const TBox& plot, double altitude) {
    return plot.Y + plot.H * (90 - altitude) / 180;
}

namespace {

// The hours of one band between two of the row's pairs, lower and upper (the golden hour
// between sunrise and +6 degrees), as "HH:MM–HH:MM, HH:MM–HH:MM" in local time: the morning's
// and the evening's, or one stretch where the Sun stays below the upper altitude, a time on
// the date after (or before) marked "+1" (or "-1") as the almanac marks it; empty where
// the pairs do not give them (the Sun above the lower altitude all day).
std::string BandHours(const TDayChartData& data, const TSunPair& lower, const TSunPair& upper) {
    const auto clock = [&](const TMaybeEvent& e) {
        return ChartClockText(LocalReading(data.Place.Zone, e->Time), data.Date);
    };
    const auto stretch = [&](const TMaybeEvent& a, const TMaybeEvent& b) {
        return clock(a) + "\u2013" + clock(b);
    };
    if (!lower.Morning || !lower.Evening)
        return "";
    if (upper.State == TPairState::AlwaysDown)
        return stretch(lower.Morning, lower.Evening);
    if (!upper.Morning || !upper.Evening)
        return "";
    return stretch(lower.Morning, upper.Morning) + ", " + stretch(upper.Evening, lower.Evening);
}

// The blue and the golden hours by the clock, for those who plan by them, the first note
// capitalised.
std::vector<std::string> BandHourNotes(const TDayChartData& data) {
    std::vector<std::string> notes;
    for (const auto& [name, lower, upper] :
         {std::tuple{"Blue hour ", &data.Day.Civil, &data.Day.BlueHour},
          std::tuple{"golden hour ", &data.Day.Sunrise, &data.Day.GoldenHour}}) {
        const std::string times = BandHours(data, *lower, *upper);
        if (!times.empty())
            notes.push_back((notes.empty()
                                 ? std::string(1, char(std::toupper(name[0]))) + (name + 1)
                                 : std::string(name)) +
                            times);
    }
    return notes;
}

// The day's notes: the band hours, what the curves show only by their absence, and the
// quarter reached within the day.
std::vector<std::string> DayNotes(const TDayChartData& data) {
    std::vector<std::string> notes = BandHourNotes(data);
    const TAlmanacDay& day = data.Day;
    if (day.Sunrise.State != TPairState::Crosses)
        notes.push_back(day.Sunrise.State == TPairState::AlwaysUp ? "Sun up all day"
                                                                  : "Sun down all day");
    if (!day.Moonrise && !day.Moonset)
        notes.push_back(day.MoonState == TPairState::AlwaysUp ? "Moon up all day"
                                                              : "Moon down all day");
    else if (!day.Moonrise || !day.Moonset)
        notes.push_back(!day.Moonrise ? "no moonrise" : "no moonset");
    for (const TPhaseMoment& m : day.PhaseMoments)
        notes.push_back(std::string(QuarterNames[m.Quarter]) + " " +
                        ChartClockText(LocalReading(data.Place.Zone, m.Time), data.Date));
    return notes;
}

// The day chart's title: the place and the date; the zone, the model and the Moon's phase;
// the day's notes on charts of at least half the default size.
std::vector<std::vector<std::string>> DayTitle(const TDayChartData& data, int width, int height) {
    char lit[64];
    std::snprintf(lit, sizeof lit, "Moon: %s, %.1f%% lit", data.Day.PhaseName,
                  data.Day.Fraction * 100);
    const std::vector<std::string> notes = DayNotes(data);
    std::vector<std::vector<std::string>> title = {
        {PlaceText(data.Place), DateText(data.Date)},
        {ZoneText(data.Place.Zone), std::string("model ") + ModelName(data.Place.Model), lit}};
    if (!notes.empty() && width >= DefaultChartWidth / 2 && height >= DefaultChartHeight / 2)
        title.push_back(notes);
    return title;
}

// A band's altitudes in the legend: "below −18°", "−18° to −12°", ..., "above +6°", the
// edges of the civil band (the model's sunrise altitude) to two decimals.
std::string BandRange(const std::array<double, BandCount>& edges, int b) {
    if (b == Night)
        return "below " + DegreesText(edges[0], 0);
    if (b == Day)
        return "above " + DegreesText(edges[Golden], 0, true);
    return DegreesText(edges[b - 1], b - 1 == Civil ? 2 : 0, true) + " to " +
           DegreesText(edges[b], b == Civil ? 2 : 0, true);
}

// The day chart's legend: each band with its altitudes, the curves, the events, the moment.
std::vector<TLegendSpec> DayLegend(const TDayChartData& data) {
    std::vector<TLegendSpec> legend;
    for (int b = 0; b < BandCount; ++b)
        legend.push_back(
            {std::string(BandRules[b].Name) + " (" + BandRange(data.BandEdges, b) + ")",
             TSwatchKind::Area, BandRules[b].Color});
    legend.push_back({"Sun's altitude", TSwatchKind::Line, SunColor});
    legend.push_back({"Moon's altitude", TSwatchKind::Line, MoonColor});
    legend.push_back({"Event, local time", TSwatchKind::Symbol, White, TSymbolKind::Ring});
    if (data.Moment)
        legend.push_back({"The time given", TSwatchKind::DashedLine, TextColor});
    return legend;
}

// The sizes the day chart's axes are laid out by: the widest altitude's width and an hour's
// size.
struct TDayLabels {
    double AltitudeWidth;
    TTextSize Hour;
};

TDayLabels MeasureDayLabels(const TPage& page) {
    const double altitudeWidth = page.Measure("\u221290\u00b0", page.F, false).Width;
    return {altitudeWidth, page.Measure("00:00", page.F, false)};
}

// Room for the altitudes left of the plot and a row of hours below it.
TPlotRoom DayPlotRoom(const TPage& page, const TDayLabels& labels) {
    const double f = page.F;
    return {labels.AltitudeWidth + f * 0.6, labels.Hour.Ascent + labels.Hour.Descent + f * 0.5, 0};
}

// The bands, one area each, across the plot's height.
void AddDayBands(TPage& page, const TDayChartData& data) {
    const TBox plot = page.Layout.Plot;
    const auto x = [&](TDateTime utc) { return DayChartX(plot, data.Span, utc); };
    for (int b = 0; b < BandCount; ++b) {
        TChartArea area{b, BandRules[b].Color, {}};
        for (const TBandStretch& stretch : data.Bands)
            if (stretch.Band == b)
                area.Boxes.push_back(
                    {x(stretch.From), plot.Y, x(stretch.To) - x(stretch.From), plot.H});
        if (!area.Boxes.empty())
            page.Layout.Areas.push_back(area);
    }
}

// The altitude scale every 30 degrees, the horizon marked.
void AddAltitudeScale(TPage& page) {
    const TBox plot = page.Layout.Plot;
    const double f = page.F, s = f / 12;
    const auto y = [&](double altitude) { return DayChartY(plot, altitude); };
    for (int a = -90; a <= 90; a += 30) {
        // Centred on its line, the ends' labels kept inside the plot's height, clear of the
        // hours below.
        const TTextSize size = page.Measure(DegreesText(a, 0), f, false);
        const double baseline = std::clamp(y(a) + (size.Ascent - size.Descent) / 2,
                                           plot.Y + size.Ascent, plot.Y + plot.H - size.Descent);
        AddText(page, MakeText(page, DegreesText(a, 0), TTextRole::Axis,
                               plot.X - f * 0.5 - size.Width, baseline, f, false, false));
        if (a == 0)
            page.Layout.Lines.push_back({{{plot.X, y(0)}, {plot.X + plot.W, y(0)}},
                                         White, 1.5 * s, 1, false, 3.5 * s, TextColor});
        else if (a != -90 && a != 90)
            page.Layout.Lines.push_back(
                Segment({plot.X, y(a)}, {plot.X + plot.W, y(a)}, GridColor, s, 0.55));
    }
}

// Whether an hour's tick is labelled: every step hours, and where the clocks skip an hour
// that would be, the first hour after the skip in its place, so that no stretch of the axis
// goes without the labels of the hours it has.
bool HourLabelled(const std::vector<THourTick>& hours, std::size_t i, int step) {
    if (hours[i].Hour % step == 0)
        return true;
    const int before = i == 0 ? hours[i].Hour : hours[i - 1].Hour;
    for (int h = before + 1; h < hours[i].Hour; ++h)
        if (h % step == 0)
            return true;
    return false;
}

// The hours between labels: the first step whose labels all stand apart, else a day. A day
// the clocks change has labelled ticks nearer each other (02:00 an hour after 00:00 where
// the clocks go forward), so the nearest two decide, not the average.
int HourStep(const TPage& page, const TDayChartData& data, const TTextSize& hourSize) {
    const double needed = hourSize.Width + page.F * 1.2;
    for (int candidate : {1, 2, 3, 4, 6, 12}) {
        double last = -1e9, nearest = 1e9;
        for (std::size_t i = 0; i < data.Hours.size(); ++i)
            if (HourLabelled(data.Hours, i, candidate)) {
                const double x = DayChartX(page.Layout.Plot, data.Span, data.Hours[i].Utc);
                nearest = std::min(nearest, x - last);
                last = x;
            }
        if (nearest >= needed)
            return candidate;
    }
    return 24;
}


// The hours: a tick and a grid line every step hours, each labelled where its label stands
// clear of the one before.
void AddHourScale(TPage& page, const TDayChartData& data, const TTextSize& hourSize) {
    const TBox plot = page.Layout.Plot;
    const double f = page.F, s = f / 12;
    const int step = HourStep(page, data, hourSize);
    double lastRight = -1e9;
    for (std::size_t i = 0; i < data.Hours.size(); ++i) {
        const THourTick& tick = data.Hours[i];
        if (!HourLabelled(data.Hours, i, step))
            continue;
        char label[8];
        std::snprintf(label, sizeof label, "%02d:00", tick.Hour);
        const double cx = DayChartX(plot, data.Span, tick.Utc);
        TChartText text = MakeText(page, label, TTextRole::Axis, cx - hourSize.Width / 2,
                                   plot.Y + plot.H + f * 0.4 + hourSize.Ascent, f, false, false);
        text =
            MovedTo(text, std::clamp(text.Box.X, 0.0, page.Layout.Width - text.Box.W), text.Box.Y);
        page.Layout.Lines.push_back(
            Segment({cx, plot.Y + plot.H}, {cx, plot.Y + plot.H + f * 0.3}, TextColor, s));
        if (cx > plot.X + 1 && cx < plot.X + plot.W - 1)
            page.Layout.Lines.push_back(
                Segment({cx, plot.Y}, {cx, plot.Y + plot.H}, GridColor, s, 0.4));
        if (text.Box.X < lastRight + f * 0.4)
            continue;
        lastRight = text.Box.X + text.Box.W;
        AddText(page, text);
    }
}

// A body's altitudes as points of the plot.
std::vector<TPoint> AltitudePoints(const TBox& plot, const TDayChartData& data,
                                   const std::vector<TAltitudeSample>& samples) {
    std::vector<TPoint> points;
    for (const TAltitudeSample& p : samples)
        points.push_back({DayChartX(plot, data.Span, p.Utc), DayChartY(plot, p.Altitude)});
    return points;
}


// The moment's label: its time and both altitudes, on a day the clocks change with the
// offset, which tells which of a repeated hour's readings it is.
std::string MomentText(const TDayChartData& data, const TChartMoment& moment) {
    std::string text = ChartClockText(moment.Local);
    if (data.Change)
        text += std::string(" ") + OffsetText(OffsetSecondsAt(data.Place.Zone, moment.Utc));
    return text + " \u00b7 Sun " + DegreesText(moment.Sun, 1, true) + " \u00b7 Moon " +
           DegreesText(moment.Moon, 1, true);
}

// The moment given: a line across the plot, its label at the top, right of the line where
// it fits.
void AddMoment(TPage& page, const TDayChartData& data, std::vector<TBox>& taken) {
    const TBox plot = page.Layout.Plot;
    const double f = page.F, s = f / 12;
    const double mx = DayChartX(plot, data.Span, data.Moment->Utc);
    page.Layout.Lines.push_back(
        {{{mx, plot.Y}, {mx, plot.Y + plot.H}}, TextColor, 1.5 * s, 1, true, 3.5 * s, White});
    TChartText text =
        MakeText(page, MomentText(data, *data.Moment), TTextRole::Moment, 0, 0, f, true, true);
    const double left = mx + f * 0.4 + text.Box.W <= plot.X + plot.W ? mx + f * 0.4
                                                                     : mx - f * 0.4 - text.Box.W;
    text = MovedTo(text, std::max(left, plot.X), plot.Y + f * 0.4);
    taken.push_back(text.Box);
    AddText(page, text);
}

// The change of the clocks with the readings either side: "Clocks go forward 1 h,
// 01:00 → 02:00".
std::string ChangeText(const TClockChange& change) {
    const long minutes = std::labs(change.After - change.Before) / 60;
    const std::string amount =
        minutes % 60 == 0 ? std::to_string(minutes / 60) + " h" : std::to_string(minutes) + " min";
    return std::string("Clocks go ") + (change.After > change.Before ? "forward " : "back ") +
           amount + ", " + ChartClockText(change.Utc + change.Before / 86400.0) + " → " +
           ChartClockText(change.Utc + change.After / 86400.0);
}

// The change of the clocks: a dashed line, dark on a light casing so that it shows on the
// night's band as on the day's, laid under the curves so that it leaves them whole.
TChartLine ClockChangeLine(const TPage& page, const TDayChartData& data) {
    const TBox plot = page.Layout.Plot;
    const double s = page.F / 12;
    const double cx = DayChartX(plot, data.Span, data.Change->Utc);
    return {{{cx, plot.Y}, {cx, plot.Y + plot.H}}, TextColor, s, 0.85, true, 3 * s, White};
}

// The curves, the Moon's under the Sun's, the change of the clocks under both, and the
// frame over them.
void AddDayCurves(TPage& page, const TDayChartData& data) {
    const TBox plot = page.Layout.Plot;
    const double s = page.F / 12;
    if (data.Change)
        page.Layout.Lines.push_back(ClockChangeLine(page, data));
    page.Layout.Lines.push_back(
        Curve(AltitudePoints(plot, data, data.Moon), MoonColor, MoonCasing, s));
    page.Layout.Lines.push_back(
        Curve(AltitudePoints(plot, data, data.Sun), SunColor, SunCasing, s));
    page.Layout.Lines.push_back(Frame(plot, s));
}

// The change of the clocks named at the foot of the plot, under its line.
void AddClockChange(TPage& page, const TDayChartData& data, std::vector<TBox>& taken) {
    const TBox plot = page.Layout.Plot;
    const double f = page.F;
    const double cx = DayChartX(plot, data.Span, data.Change->Utc);
    TChartText text =
        MakeText(page, ChangeText(*data.Change), TTextRole::Axis, 0, 0, f, false, true);
    const double left = std::clamp(cx - text.Box.W / 2, plot.X + f * 0.2,
                                   plot.X + plot.W - text.Box.W - f * 0.2);
    text = MovedTo(text, left, plot.Y + plot.H - text.Box.H - f * 0.4);
    taken.push_back(text.Box);
    AddText(page, text);
}

// An event's label: its name and local time, noon's with the Sun's altitude.
std::string EventText(const TDayChartData& data, const TDayEvent& e) {
    std::string label =
        std::string(e.Name) + " " + ChartClockText(LocalReading(data.Place.Zone, e.Event.Time));
    if (std::string(e.Name) == "Noon")
        label += ", " + DegreesText(e.Event.Altitude, 1);
    return label;
}

// The events: a ring on the curve, its label beside it where one fits (above the mark unless
// the mark is high in the plot), clear of the texts taken and of every ring.
void AddEventMarks(TPage& page, const TDayChartData& data, std::vector<TBox>& taken) {
    const TBox plot = page.Layout.Plot;
    const double f = page.F, ring = f * 0.5;
    const auto at = [&](const TDayEvent& e) -> TPoint {
        return {DayChartX(plot, data.Span, e.Event.Time), DayChartY(plot, e.Event.Altitude)};
    };
    std::vector<TPoint> points;
    for (const TDayEvent& e : data.Events) {
        points.push_back(at(e));
        taken.push_back({points.back().X - ring, points.back().Y - ring, 2 * ring, 2 * ring});
    }
    for (const TDayEvent& e : data.Events) {
        const TPoint mark = at(e);
        const TChartText text =
            MakeText(page, EventText(data, e), TTextRole::Event, 0, 0, f, false, true);
        const std::optional<TChartText> placed =
            PlaceLabel(page, text, mark, ring, mark.Y > plot.Y + plot.H * 0.25, taken, points);
        page.Layout.Marks.push_back({e.Name, e.Body, e.Event.Time, e.Event.Altitude,
                                     {TSymbolKind::Ring, mark, ring, White, TextColor},
                                     placed ? std::optional(AddText(page, *placed))
                                            : std::nullopt});
    }
}

// What the span chart shows of the Moon. The quarters along the top: all four where they
// stand apart, else new and full moons, none where even those would touch; their spacing by
// the page's width, since the plot's depends on the legend, which names the quarters shown.
// No moon dots where a date has less than about a pixel's width: they would only speckle the
// bands.
struct TSpanMoon {
    double QuarterGap; // pixels between quarters (7.38 days apart) at the page's width
    bool AllQuarters;
    bool Quarters;
    bool Dots;
};

TSpanMoon SpanMoon(const TPage& page, const TSpanChartData& data) {
    const double f = page.F, width = double(page.Layout.Width);
    const double quarterGap = width / std::max(1.0, data.Days / 7.38);
    const bool allQuarters = quarterGap >= f * 1.2;
    return {quarterGap, allQuarters, (allQuarters ? quarterGap : quarterGap * 2) >= f * 0.7,
            width / data.Days >= 1.25};
}

// Whether a quarter is drawn: shown at this size and reached within the dates.
bool QuarterShown(const TSpanChartData& data, const TSpanMoon& moon, int q) {
    return moon.Quarters && (moon.AllQuarters || q % 2 == 0) &&
           std::any_of(data.Quarters.begin(), data.Quarters.end(),
                       [q](const TQuarterMark& m) { return m.Quarter == q; });
}

// What the span chart shows of the seasons: a dashed line down the plot at each equinox and
// solstice where they stand at least two and a half text sizes apart (91.3 days), and their
// names at the lines' feet where every name has room beside its line; by the page's width, as
// the quarters.
struct TSpanSeasons {
    bool Lines;
    bool Names;
};

TSpanSeasons SpanSeasons(const TPage& page, const TSpanChartData& data) {
    const double f = page.F;
    const double gap = double(page.Layout.Width) / std::max(1.0, data.Days / 91.3);
    double widest = 0;
    for (const char* name : SeasonNames)
        widest = std::max(widest, page.Measure(name, f * 0.85, false).Width);
    const bool lines = !data.Seasons.empty() && gap >= f * 2.5;
    return {lines, lines && gap >= widest + f * 2};
}

// The span chart's title: the place, the dates and their number; the zone and the model.
std::vector<std::vector<std::string>> SpanTitle(const TSpanChartData& data) {
    const TDateTime last = data.First + data.Days - 1;
    char days[32];
    std::snprintf(days, sizeof days, "%d days", data.Days);
    return {{PlaceText(data.Place), DateText(data.First) + " to " + DateText(last), days},
            {ZoneText(data.Place.Zone), std::string("model ") + ModelName(data.Place.Model),
             "local clock time"}};
}

// The span chart's legend: the bands, the moon dots and the quarters shown, the time given.
std::vector<TLegendSpec> SpanLegend(const TSpanChartData& data, const TSpanMoon& moon,
                                    const TSpanSeasons& seasons) {
    std::vector<TLegendSpec> legend;
    for (int b = 0; b < SpanBandCount; ++b)
        legend.push_back({SpanBandRules[b].Name, TSwatchKind::Area, SpanBandRules[b].Color});
    for (const bool rise : {true, false})
        if (moon.Dots && std::any_of(data.MoonDots.begin(), data.MoonDots.end(),
                                     [rise](const TMoonDot& m) { return m.Rise == rise; }))
            legend.push_back({rise ? "Moonrise" : "Moonset", TSwatchKind::Symbol,
                              rise ? MoonColor : MoonsetColor,
                              rise ? TSymbolKind::Rise : TSymbolKind::Set});
    for (int q = 0; q < 4; ++q)
        if (QuarterShown(data, moon, q))
            legend.push_back({QuarterLabels[q], TSwatchKind::Symbol, q == 0 ? DarkMoon : LightMoon,
                              QuarterSymbols[q]});
    if (data.TimeOfDay)
        legend.push_back({"The time given", TSwatchKind::DashedLine, TextColor});
    if (seasons.Lines)
        legend.push_back({"Equinox, solstice", TSwatchKind::DashedLine, TextColor});
    return legend;
}

// The sizes the span chart's axes are laid out by: the widest hour's width and a date's size.
struct TSpanLabels {
    double HourWidth;
    TTextSize Date;
};

TSpanLabels MeasureSpanLabels(const TPage& page) {
    const double hourWidth = page.Measure("24:00", page.F, false).Width;
    return {hourWidth, page.Measure("0000", page.F, false)};
}

// The height of a row of dates below the plot.
double DateRowHeight(const TPage& page, const TTextSize& dateSize) {
    return dateSize.Ascent + dateSize.Descent + page.F * 0.2;
}

// Room for the hours left of the plot, two rows of dates below it and the quarters' strip
// above it.
TPlotRoom SpanPlotRoom(const TPage& page, const TSpanLabels& labels) {
    const double f = page.F;
    return {labels.HourWidth + f * 0.6, DateRowHeight(page, labels.Date) * 2 + f * 0.3, f * 1.5};
}

// The x of a day from the first date's start, the y of a local clock hour.
double SpanX(const TBox& plot, const TSpanChartData& data, double day) {
    return plot.X + plot.W * day / data.Days;
}

double SpanY(const TBox& plot, double hour) {
    return plot.Y + plot.H * hour / 24;
}

// The bands, one area each, a box for each date's stretch in the band.
void AddSpanBands(TPage& page, const TSpanChartData& data) {
    const TBox plot = page.Layout.Plot;
    const double column = plot.W / data.Days;
    for (int b = 0; b < SpanBandCount; ++b) {
        TChartArea area{b, SpanBandRules[b].Color, {}};
        for (int i = 0; i < data.Days; ++i)
            for (const TClockStretch& c : data.Bands[std::size_t(i)])
                if (c.Band == b && c.To > c.From)
                    area.Boxes.push_back({SpanX(plot, data, i), SpanY(plot, c.From), column,
                                          SpanY(plot, c.To) - SpanY(plot, c.From)});
        if (!area.Boxes.empty())
            page.Layout.Areas.push_back(area);
    }
}

// The hours of the clock down the side, every 3 hours where they fit, else every 6, each
// between the ends with a grid line.
void AddClockHours(TPage& page) {
    const TBox plot = page.Layout.Plot;
    const double f = page.F, s = f / 12;
    const TTextSize hourSize = page.Measure("00:00", f, false);
    const int step = plot.H / 8 >= (hourSize.Ascent + hourSize.Descent) * 1.5 ? 3 : 6;
    for (int h = 0; h <= 24; h += step) {
        char label[8];
        std::snprintf(label, sizeof label, "%02d:00", h);
        const double y = SpanY(plot, h);
        AddText(page, MakeText(page, label, TTextRole::Axis, plot.X - f * 0.5 - hourSize.Width,
                               y + (hourSize.Ascent - hourSize.Descent) / 2, f, false, false));
        if (h != 0 && h != 24)
            page.Layout.Lines.push_back(
                Segment({plot.X, y}, {plot.X + plot.W, y}, GridColor, s, 0.5));
    }
}

// How the dates are labelled, by what fits: every DayStep days on spans of up to about two
// months, else by months, else by years.
struct TDateScale {
    bool ByDay;
    bool ByMonth;
    int DayStep; // 0 where no step fits
};

TDateScale ChooseDateScale(const TPage& page, const TSpanChartData& data,
                           const TTextSize& dateSize) {
    const double f = page.F, column = page.Layout.Plot.W / data.Days;
    const TTextSize monthSize = page.Measure("May", f, false);
    int dayStep = 0;
    for (int candidate : {1, 2, 5, 7, 10, 15})
        if (dayStep == 0 && column * candidate >= dateSize.Width * 0.5 + f)
            dayStep = candidate;
    const bool byDay = data.Days <= 62 && dayStep > 0;
    const bool byMonth = !byDay && column * 30.4 >= monthSize.Width + f * 0.5;
    return {byDay, byMonth, dayStep};
}

// A labelled date along the bottom, with the month and year on the row below where it
// starts one.
struct TDateTick {
    double Day; // from the first date
    std::string Label;
    std::string Second; // empty for none
};

std::vector<TDateTick> DateTicks(const TSpanChartData& data, const TDateScale& scale) {
    std::vector<TDateTick> ticks;
    const int dayStep = scale.DayStep;
    int lastDayTick = -1000;
    for (int i = 0; i < data.Days; ++i) {
        const TDateTimeFields d = DecodeDateTime(data.First + i);
        const std::string year = std::to_string(d.Year);
        const std::string month = MonthNames[d.Month - 1];
        // Every step of days, and the first date and each month's first; a step's day close
        // after one of those (the 2nd after the 1st) is left out.
        const bool anchor = d.Day == 1 || i == 0;
        const bool step = scale.ByDay && d.Day % dayStep == 0 && d.Day <= 31 - dayStep / 2 &&
                          2 * (i - lastDayTick) > dayStep;
        if (scale.ByDay && (anchor || step)) {
            ticks.push_back({double(i), std::to_string(d.Day), anchor ? month + " " + year : ""});
            lastDayTick = i;
        }
        else if (scale.ByMonth && (d.Day == 1 || i == 0))
            ticks.push_back({double(i), month, d.Month == 1 || i == 0 ? year : ""});
        else if (!scale.ByDay && !scale.ByMonth && ((d.Month == 1 && d.Day == 1) || i == 0))
            ticks.push_back({double(i), year, ""});
    }
    return ticks;
}

// A date's label, added where it stands clear of the one before on its row and inside the
// page.
void AddRowLabel(TPage& page, const TChartText& text, double& rowRight) {
    if (text.Box.X >= rowRight + page.F * 0.4 && text.Box.X + text.Box.W <= page.Layout.Width) {
        rowRight = text.Box.X + text.Box.W;
        AddText(page, text);
    }
}

// The dates along the bottom: a tick for each, a grid line where they are months or years,
// the label centred on a day's column or starting at its tick, the month and year in a
// second row.
void AddDateScale(TPage& page, const TSpanChartData& data, const TTextSize& dateSize) {
    const TBox plot = page.Layout.Plot;
    const double f = page.F, s = f / 12, column = plot.W / data.Days;
    const TDateScale scale = ChooseDateScale(page, data, dateSize);
    const double rowY = plot.Y + plot.H + f * 0.4 + dateSize.Ascent;
    const double labelRow = DateRowHeight(page, dateSize);
    double lastRight = -1e9, lastSecondRight = -1e9;
    for (const TDateTick& t : DateTicks(data, scale)) {
        const double tx = SpanX(plot, data, t.Day);
        page.Layout.Lines.push_back(
            Segment({tx, plot.Y + plot.H}, {tx, plot.Y + plot.H + f * 0.3}, TextColor, s));
        if (tx > plot.X + 1 && !scale.ByDay)
            page.Layout.Lines.push_back(
                Segment({tx, plot.Y}, {tx, plot.Y + plot.H}, GridColor, s, 0.35));
        const double centre = scale.ByDay ? tx + column / 2 : tx + f * 0.25;
        const TChartText text = MakeText(page, t.Label, TTextRole::Axis, 0, rowY, f, false, false);
        AddRowLabel(page, MovedTo(text, scale.ByDay ? centre - text.Box.W / 2 : centre, text.Box.Y),
                    lastRight);
        if (!t.Second.empty()) {
            const TChartText second =
                MakeText(page, t.Second, TTextRole::Axis, 0, rowY + labelRow, f, false, false);
            AddRowLabel(page, MovedTo(second, std::max(tx, plot.X), second.Box.Y), lastSecondRight);
        }
    }
}

// Moonrise and moonset in their dates' columns: a light triangle pointing up, a dark one
// pointing down.
void AddMoonDots(TPage& page, const TSpanChartData& data, const TSpanMoon& moon) {
    if (!moon.Dots)
        return;
    const TBox plot = page.Layout.Plot;
    const double s = page.F / 12, column = plot.W / data.Days;
    const double dot = std::clamp(column * 0.8, 1.0 * s, 3.2 * s);
    for (const TMoonDot& m : data.MoonDots)
        page.Layout.Symbols.push_back(
            {m.Rise ? TSymbolKind::Rise : TSymbolKind::Set,
             {SpanX(plot, data, m.DayIndex) + column / 2, SpanY(plot, m.Hour)},
             dot, m.Rise ? MoonColor : MoonsetColor, m.Rise ? MoonCasing : White});
}

// The pixels between the nearest two of the quarters shown (the quarters fall 6.5 to 8 days
// apart, so the nearest are closer than the average).
double NearestQuarters(const TBox& plot, const TSpanChartData& data, const TSpanMoon& moon) {
    double nearest = plot.W, last = -1e9;
    for (const TQuarterMark& q : data.Quarters)
        if (QuarterShown(data, moon, q.Quarter)) {
            const double x = SpanX(plot, data, q.Day);
            nearest = std::min(nearest, x - last);
            last = x;
        }
    return nearest;
}

// The radius of the quarters' symbols: as large as leaves a clear gap (a quarter of the text
// size, a pixel at least) between the nearest two, their outlines included, up to a little
// over half the text size.
double QuarterRadius(const TPage& page, const TSpanChartData& data, const TSpanMoon& moon) {
    const double f = page.F;
    const double gap = std::max(1.0, f * 0.25);
    const double room = (NearestQuarters(page.Layout.Plot, data, moon) - gap) / 2;
    // The outline reaches out by half its width: max(0.3, radius / 8).
    return std::clamp(std::min(room / 1.125, room - 0.3), 0.5, 0.55 * f);
}

// The quarters shown, in the strip above the plot, sized by the room between them.
void AddQuarters(TPage& page, const TSpanChartData& data, const TSpanMoon& moon) {
    const TBox plot = page.Layout.Plot;
    const double f = page.F;
    const double radius = QuarterRadius(page, data, moon);
    for (const TQuarterMark& q : data.Quarters)
        if (QuarterShown(data, moon, q.Quarter))
            page.Layout.Symbols.push_back({QuarterSymbols[q.Quarter],
                                           {SpanX(plot, data, q.Day), plot.Y - f * 0.75}, radius,
                                           q.Quarter == 0 ? DarkMoon : LightMoon, TextColor});
}

// The seasons' lines and names: each name right of its line (left where the plot ends first),
// where it clears every text laid out so far.
void AddSeasons(TPage& page, const TSpanChartData& data, const TSpanSeasons& shown) {
    const TBox plot = page.Layout.Plot;
    const double f = page.F, s = f / 12;
    if (!shown.Lines)
        return;
    std::vector<TBox> taken;
    for (const TChartText& t : page.Layout.Texts)
        taken.push_back(t.Box);
    for (const TSeasonMark& m : data.Seasons) {
        const double x = SpanX(plot, data, m.Day);
        page.Layout.Lines.push_back(
            {{{x, plot.Y}, {x, plot.Y + plot.H}}, TextColor, 1.2 * s, 0.8, true, 3 * s, White});
        if (!shown.Names)
            continue;
        const TChartText text =
            MakeText(page, SeasonNames[m.Season], TTextRole::Axis, 0, 0, f * 0.85, false, true);
        const double top = plot.Y + plot.H - text.Box.H - f * 0.3;
        const double right = x + f * 0.3, left = x - f * 0.3 - text.Box.W;
        const double at = right + text.Box.W <= plot.X + plot.W ? right : left;
        const TChartText placed = MovedTo(text, at, top);
        if (at >= plot.X && std::none_of(taken.begin(), taken.end(), [&](const TBox& b) {
                return BoxesOverlap(b, placed.Box);
            })) {
            taken.push_back(placed.Box);
            AddText(page, placed);
        }
    }
}

// The time given: a line across the dates, its time above it where it fits, else below.
void AddTimeOfDay(TPage& page, double hour) {
    const TBox plot = page.Layout.Plot;
    const double f = page.F, s = f / 12;
    const double ty = SpanY(plot, hour);
    page.Layout.Lines.push_back(
        {{{plot.X, ty}, {plot.X + plot.W, ty}}, TextColor, 1.5 * s, 1, true, 3.5 * s, White});
    const TChartText text =
        MakeText(page, ChartClockText(hour / 24), TTextRole::Moment, 0, 0, f, true, true);
    const double top =
        ty - text.Box.H - f * 0.3 >= plot.Y ? ty - text.Box.H - f * 0.3 : ty + f * 0.3;
    AddText(page, MovedTo(text, plot.X + f * 0.4, top));
}

} // namespace

TChartLayout LayoutDayChart(const TDayChartData& data, int width, int height,
                            const TMeasure& measure) {
    TPage page{{width, height, {}, {}, {}, {}, {}, {}, {}}, measure, FontSizeFor(width, height)};
    const double titleBottom = AddTitle(page, DayTitle(data, width, height));
    const std::vector<TLegendSpec> legend = DayLegend(data);
    const TDayLabels labels = MeasureDayLabels(page);
    PlacePlot(page, titleBottom, DayPlotRoom(page, labels), legend);
    AddDayBands(page, data);
    AddAltitudeScale(page);
    AddHourScale(page, data, labels.Hour);
    AddDayCurves(page, data);
    // The texts that the events' labels keep clear of.
    std::vector<TBox> taken;
    if (data.Moment)
        AddMoment(page, data, taken);
    if (data.Change)
        AddClockChange(page, data, taken);
    AddEventMarks(page, data, taken);
    return page.Layout;
}

TChartLayout LayoutSpanChart(const TSpanChartData& data, int width, int height,
                             const TMeasure& measure) {
    TPage page{{width, height, {}, {}, {}, {}, {}, {}, {}}, measure, FontSizeFor(width, height)};
    const double titleBottom = AddTitle(page, SpanTitle(data));
    const TSpanMoon moon = SpanMoon(page, data);
    const TSpanSeasons seasons = SpanSeasons(page, data);
    const std::vector<TLegendSpec> legend = SpanLegend(data, moon, seasons);
    const TSpanLabels labels = MeasureSpanLabels(page);
    PlacePlot(page, titleBottom, SpanPlotRoom(page, labels), legend);
    AddSpanBands(page, data);
    AddClockHours(page);
    AddDateScale(page, data, labels.Date);
    AddMoonDots(page, data, moon);
    AddQuarters(page, data, moon);
    if (data.TimeOfDay)
        AddTimeOfDay(page, *data.TimeOfDay);
    AddSeasons(page, data, seasons);
    page.Layout.Lines.push_back(Frame(page.Layout.Plot, page.F / 12));
    return page.Layout;
}
