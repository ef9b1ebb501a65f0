// The layout of a chart: everything a chart draws, in pixels, as plain records. The drawing
// (u_ChartDraw) only paints this list, so what a chart shows (its title, legend, bands, curves,
// each event's mark with its label) is decided, and can be checked, here. Text is measured by
// the measure given (Cairo's own extents in the program), so the boxes are those drawn.
#pragma once

#include "u_ChartData.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Pixels from the top left corner, y downwards.
struct TPoint {
    double X, Y;
};

struct TBox {
    double X, Y, W, H;
};

// Whether two boxes share more than their edges.
bool BoxesOverlap(const TBox& a, const TBox& b);

// The size of a text as it will be drawn: the advance and the font's ascent and descent.
struct TTextSize {
    double Width, Ascent, Descent;
};

using TMeasure = std::function<TTextSize(const std::string& text, double size, bool bold)>;

enum class TTextRole { Title, Axis, Legend, Event, Moment };

// A text drawn from its baseline's left end; Box is the area it covers, its backdrop included.
struct TChartText {
    std::string Text;
    TTextRole Role;
    double X, Y;
    double Size; // pixels
    bool Bold;
    TChartColor Color;
    bool Backdrop; // on a white, slightly transparent box (over the plot)
    TBox Box;
};

// A polyline, under it a wider one in the casing colour where CasingWidth > 0, so that it
// stands out on light and dark bands alike.
struct TChartLine {
    std::vector<TPoint> Points;
    TChartColor Color;
    double Width;
    double Alpha = 1;
    bool Dashed = false;
    double CasingWidth = 0;
    TChartColor Casing = {0, 0, 0};
};

// The boxes of one band, filled as one shape (no seams between neighbours).
struct TChartArea {
    int Band; // into BandRules for a day chart, SpanBandRules for a span chart
    TChartColor Color;
    std::vector<TBox> Boxes;
};

// Rise and Set: a triangle pointing up and one pointing down, the span chart's moonrise and
// moonset, told apart by their shape as well as their colour.
enum class TSymbolKind { Ring, Dot, Rise, Set, NewMoon, FirstQuarter, FullMoon, LastQuarter };

struct TChartSymbol {
    TSymbolKind Kind;
    TPoint At;
    double Radius;
    TChartColor Fill;
    TChartColor Stroke;
};

// An event of the day chart: its mark on the curve and its label (an index into Texts; none
// where no place beside the mark is clear of every other text and mark, which happens only on
// charts much smaller than the default).
struct TChartMark {
    std::string Event; // "Sunrise", ...
    TBody Body;
    TDateTime Utc;
    double Altitude; // degrees, where the mark stands
    TChartSymbol Symbol;
    std::optional<std::size_t> Label;
};

enum class TSwatchKind { Area, Line, DashedLine, Symbol };

// A legend entry: its swatch and its text (an index into Texts).
struct TLegendEntry {
    std::string Label;
    TSwatchKind Kind;
    TChartColor Color;
    TSymbolKind Symbol;
    TBox Swatch;
    std::size_t Text;
};

struct TChartLayout {
    int Width, Height;
    TBox Plot;
    std::vector<TChartArea> Areas;   // the bands, under everything else in the plot
    std::vector<TChartLine> Lines;   // grid, axes, curves, in drawing order
    std::vector<TChartSymbol> Symbols; // moonrise and moonset marks, quarters
    std::vector<TChartMark> Marks;
    std::vector<TLegendEntry> Legend;
    std::vector<TChartText> Texts;
};

// The colours of the curves, the text, the frame.
extern const TChartColor SunColor;
extern const TChartColor MoonColor;
extern const TChartColor TextColor;

constexpr int DefaultChartWidth = 1200;
constexpr int DefaultChartHeight = 600;

// The day chart at a size in pixels: x the local day from its first moment to the next day's
// (linear in UTC, so 23 or 25 hours across a change), y the altitude from +90 (top) to -90.
TChartLayout LayoutDayChart(const TDayChartData& data, int width, int height,
                            const TMeasure& measure);

// The span chart: x the dates (each a column), y the local clock hour from 00:00 (top) to
// 24:00; the quarters of the Moon along the top.
TChartLayout LayoutSpanChart(const TSpanChartData& data, int width, int height,
                             const TMeasure& measure);

// The x of a UTC moment and the y of an altitude (degrees) in the day chart's plot.
double DayChartX(const TBox& plot, const TAlmanacDaySpan& span, TDateTime utc);
double DayChartY(const TBox& plot, double altitude);
