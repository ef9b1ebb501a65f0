/*
 * Turns a finished TChartLayout into the bytes of a picture, and measures text with the same font
 * settings as the drawing uses. DrawChart opens a Cairo surface, Paint sends the layout's items
 * through the helpers, and AppendTo gathers the encoded output in a string. The helpers share one
 * context, whose path, dash and colour last from call to call. Cairo keeps an error in the object
 * it struck, so one Check after the painting finds a failure in an earlier step.
 */
#include "u_ChartDraw.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fontconfig/fontconfig.h>
#include <memory>
#include <stdexcept>
#include <tuple>
#include <vector>

const char* const ChartFontFamily = "DejaVu Sans";

namespace {

using TContext = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;
using TSurface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Both MeasureChartText and DrawText choose their font here; were they to differ, the boxes the
// layout worked out would no longer fit the texts drawn.
void SetFont(cairo_t* cr, double size, bool bold) {
    cairo_select_font_face(cr, ChartFontFamily, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
}

void SetColor(cairo_t* cr, TChartColor c, double alpha = 1) {
    cairo_set_source_rgba(cr, c.R / 255.0, c.G / 255.0, c.B / 255.0, alpha);
}

// With no current point, Cairo takes the first line_to as a move_to, so the first point needs no
// special case.
void PathOf(cairo_t* cr, const std::vector<TPoint>& points) {
    cairo_new_path(cr);
    for (const TPoint& p : points)
        cairo_line_to(cr, p.X, p.Y);
}

void DrawLine(cairo_t* cr, const TChartLine& line) {
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // Round caps would reach into the gaps of a dashed line, so dashes end square.
    cairo_set_line_cap(cr, line.Dashed ? CAIRO_LINE_CAP_BUTT : CAIRO_LINE_CAP_ROUND);
    const double dash[] = {line.Width * 4, line.Width * 3};
    // A count of 0 turns dashing off. The pattern follows the line's own width, so the casing
    // stroked below breaks at the same places: width 1.5 gives dashes of 6 and gaps of 4.5.
    cairo_set_dash(cr, dash, line.Dashed ? 2 : 0, 0);
    if (line.CasingWidth > 0) {
        PathOf(cr, line.Points);
        SetColor(cr, line.Casing, line.Alpha);
        cairo_set_line_width(cr, line.CasingWidth);
        cairo_stroke(cr);
    }
    PathOf(cr, line.Points);
    SetColor(cr, line.Color, line.Alpha);
    cairo_set_line_width(cr, line.Width);
    cairo_stroke(cr);
    // Without this reset, the outlines of symbols drawn later would be dashed too.
    cairo_set_dash(cr, nullptr, 0, 0);
}

// A half disk on the side the Moon is lit: the right (first quarter) or the left.
void HalfDisk(cairo_t* cr, TPoint at, double r, bool right) {
    cairo_new_path(cr);
    // Angles grow clockwise on the page, as y runs down: -90 to 90 degrees passes through the
    // right side, 90 to 270 through the left. Closing the path adds the upright diameter.
    cairo_arc(cr, at.X, at.Y, r, right ? -M_PI / 2 : M_PI / 2, right ? M_PI / 2 : 3 * M_PI / 2);
    cairo_close_path(cr);
}

// A triangle within the circle of radius r, its tip up or down.
void Triangle(cairo_t* cr, TPoint at, double r, bool up) {
    const double tip = up ? -1 : 1;
    cairo_new_path(cr);
    cairo_move_to(cr, at.X, at.Y + tip * r);
    // 0.866 is the sine of 60 degrees, so the three corners lie on the circle. With the tip up, it
    // stands r above the centre and the base r / 2 below.
    cairo_line_to(cr, at.X + r * 0.866, at.Y - tip * r * 0.5);
    cairo_line_to(cr, at.X - r * 0.866, at.Y - tip * r * 0.5);
    cairo_close_path(cr);
}

// The circle laid down first serves the ring, the dot and the new and full moon; Triangle starts a
// path of its own instead. Cases that break share the outline at the end, the others return once
// they have stroked theirs.
void DrawSymbol(cairo_t* cr, const TChartSymbol& s) {
    // The layout's QuarterRadius allows for half this width when it spaces the quarters, so the
    // two must change together. Radius 2 gives 0.6, radius 6 gives 1.5.
    const double width = std::max(0.6, s.Radius * 0.25);
    cairo_new_path(cr);
    cairo_arc(cr, s.At.X, s.At.Y, s.Radius, 0, 2 * M_PI);
    switch (s.Kind) {
    case TSymbolKind::Rise:
    case TSymbolKind::Set:
        // A little larger than a dot of the same radius would be, for the same weight.
        Triangle(cr, s.At, s.Radius * 1.25, s.Kind == TSymbolKind::Rise);
        SetColor(cr, s.Fill);
        cairo_fill_preserve(cr);
        SetColor(cr, s.Stroke);
        cairo_set_line_width(cr, width);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
        cairo_stroke(cr);
        return;
    case TSymbolKind::Ring:
        // A light ring under a dark one, open in the middle, so the curve shows through.
        SetColor(cr, s.Fill);
        // Strokes are centred on the circle: at radius 6 the light ring covers 4.35 to 7.65 from
        // the centre and the dark one 5.25 to 6.75, leaving a light rim on both sides.
        cairo_set_line_width(cr, s.Radius * 0.55);
        cairo_stroke_preserve(cr);
        SetColor(cr, s.Stroke);
        cairo_set_line_width(cr, s.Radius * 0.25);
        cairo_stroke(cr);
        return;
    case TSymbolKind::Dot:
    case TSymbolKind::NewMoon:
    case TSymbolKind::FullMoon:
        SetColor(cr, s.Fill);
        cairo_fill_preserve(cr);
        break;
    case TSymbolKind::FirstQuarter:
    case TSymbolKind::LastQuarter:
        // The whole disk is painted dark first, then the lit half over it.
        SetColor(cr, {0x2b, 0x2b, 0x3a});
        cairo_fill(cr);
        HalfDisk(cr, s.At, s.Radius, s.Kind == TSymbolKind::FirstQuarter);
        SetColor(cr, s.Fill);
        cairo_fill(cr);
        // Each fill has used up its path, so the circle is laid down again for the outline.
        cairo_arc(cr, s.At.X, s.At.Y, s.Radius, 0, 2 * M_PI);
        break;
    }
    SetColor(cr, s.Stroke);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
}

// Lines and symbols go through the plot's own helpers, at sizes taken from the swatch's height. At
// a height of 12 the line is 3 wide, as the layout's curves are at that text size.
void DrawSwatch(cairo_t* cr, const TLegendEntry& e) {
    const TBox& b = e.Swatch;
    const TPoint middle = {b.X + b.W / 2, b.Y + b.H / 2};
    switch (e.Kind) {
    case TSwatchKind::Area:
        cairo_rectangle(cr, b.X, b.Y, b.W, b.H);
        SetColor(cr, e.Color);
        cairo_fill_preserve(cr);
        SetColor(cr, {0x1a, 0x1a, 0x1a});
        cairo_set_line_width(cr, 0.8);
        cairo_stroke(cr);
        return;
    case TSwatchKind::Line:
        DrawLine(cr, {{{b.X, middle.Y}, {b.X + b.W, middle.Y}}, e.Color, b.H * 0.25, 1, false,
                      b.H * 0.45, {0x3a, 0x30, 0x50}});
        return;
    case TSwatchKind::DashedLine:
        DrawLine(cr, {{{b.X, middle.Y}, {b.X + b.W, middle.Y}}, e.Color, b.H * 0.12, 1, true});
        return;
    case TSwatchKind::Symbol:
        // A dark dot or moonset triangle gets a white outline, as the moonset has in the plot. The
        // new moon is dark too but keeps the dark outline.
        DrawSymbol(cr, {e.Symbol, middle, b.H * 0.42, e.Color,
                        (e.Symbol == TSymbolKind::Dot || e.Symbol == TSymbolKind::Set) &&
                                e.Color.R < 0xc0
                            ? TChartColor{0xff, 0xff, 0xff}
                            : TChartColor{0x1a, 0x1a, 0x1a}});
        return;
    }
}

void DrawText(cairo_t* cr, const TChartText& t) {
    if (t.Backdrop) {
        const double r = t.Size * 0.3;
        const TBox& b = t.Box;
        cairo_new_path(cr);
        // Four quarter circles, clockwise from the top right corner; Cairo joins each to the next
        // with a straight line, which makes the sides.
        cairo_arc(cr, b.X + b.W - r, b.Y + r, r, -M_PI / 2, 0);
        cairo_arc(cr, b.X + b.W - r, b.Y + b.H - r, r, 0, M_PI / 2);
        cairo_arc(cr, b.X + r, b.Y + b.H - r, r, M_PI / 2, M_PI);
        cairo_arc(cr, b.X + r, b.Y + r, r, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.88);
        cairo_fill(cr);
    }
    SetFont(cr, t.Size, t.Bold);
    SetColor(cr, t.Color);
    cairo_move_to(cr, t.X, t.Y);
    // Text that is not valid UTF-8 would put the context in an error state and fail the whole
    // chart, so the layout must replace such bytes beforehand.
    cairo_show_text(cr, t.Text.c_str());
}

// The boxes with those of one column that touch one above the other joined into one: the
// same area in far fewer rectangles for Cairo to fill.
std::vector<TBox> JoinedColumns(std::vector<TBox> boxes) {
    // This order brings the boxes of one column together, from the top down, so that comparing
    // with the last joined box is enough.
    std::sort(boxes.begin(), boxes.end(), [](const TBox& a, const TBox& b) {
        return std::tie(a.X, a.W, a.Y) < std::tie(b.X, b.W, b.Y);
    });
    std::vector<TBox> joined;
    for (const TBox& b : boxes) {
        TBox* last = joined.empty() ? nullptr : &joined.back();
        // X and W must match exactly, while the edges that touch may differ by rounding. Boxes
        // from 10 to 40 and from 40 to 70 become one from 10 to 70.
        if (last != nullptr && last->X == b.X && last->W == b.W &&
            std::fabs(last->Y + last->H - b.Y) < 1e-9)
            last->H = b.Y + b.H - last->Y;
        else
            joined.push_back(b);
    }
    return joined;
}

void Paint(cairo_t* cr, const TChartLayout& layout) {
    // A new image surface is black and an SVG one transparent, so the page is painted white first.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    const TBox& p = layout.Plot;
    // The clip holds for the bands only; ticks, the quarters' strip, the legend and the texts lie
    // outside the plot.
    cairo_save(cr);
    cairo_rectangle(cr, p.X, p.Y, p.W, p.H);
    cairo_clip(cr);
    // Each band is painted over everything at or above it (the bands rise with the Sun), so
    // that where two meet the edge's pixels blend the one into the other, never into the white
    // below them: no pale seams. The boxes of one fill make one path, filled once.
    for (const TChartArea& area : layout.Areas) {
        // This relies on Areas rising by band, as the layout adds them: the lowest band's path
        // covers every box, and later ones paint over their share. In falling order the lowest
        // would hide the rest.
        std::vector<TBox> boxes;
        for (const TChartArea& above : layout.Areas)
            if (above.Band >= area.Band)
                boxes.insert(boxes.end(), above.Boxes.begin(), above.Boxes.end());
        cairo_new_path(cr);
        for (const TBox& b : JoinedColumns(boxes))
            cairo_rectangle(cr, b.X, b.Y, b.W, b.H);
        SetColor(cr, area.Color);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    for (const TChartLine& line : layout.Lines)
        DrawLine(cr, line);
    for (const TChartSymbol& s : layout.Symbols)
        DrawSymbol(cr, s);
    for (const TChartMark& m : layout.Marks)
        DrawSymbol(cr, m.Symbol);
    for (const TLegendEntry& e : layout.Legend)
        DrawSwatch(cr, e);
    for (const TChartText& t : layout.Texts)
        DrawText(cr, t);
}

// Cairo may call this many times for one picture, so each piece is added after those before it.
cairo_status_t AppendTo(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

void Check(cairo_status_t status) {
    if (status != CAIRO_STATUS_SUCCESS)
        throw std::runtime_error(std::string("Unable to draw the chart: ") +
                                 cairo_status_to_string(status));
}

// Cairo's and fontconfig's caches of fonts, emptied when the process ends, once no drawing
// object is left: what they hold is then given back rather than left to the exit.
void ReleaseFonts() {
    // Cairo goes first, because its font caches hold fontconfig objects that FcFini expects to be
    // released.
    cairo_debug_reset_static_data();
    FcFini();
}

void UseFonts() {
    // A static is initialised once, so the handler is registered once however many texts are
    // measured.
    static const bool registered = std::atexit(ReleaseFonts) == 0;
    (void)registered;
}

} // namespace

TTextSize MeasureChartText(const std::string& text, double size, bool bold) {
    UseFonts();
    // Measuring needs a context but draws nothing, so one pixel is enough.
    const TSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1),
                           cairo_surface_destroy);
    const TContext cr(cairo_create(surface.get()), cairo_destroy);
    SetFont(cr.get(), size, bold);
    cairo_text_extents_t te;
    cairo_font_extents_t fe;
    cairo_text_extents(cr.get(), text.c_str(), &te);
    cairo_font_extents(cr.get(), &fe);
    // The width is the larger of the advance and the ink's right edge, for glyphs that lean past
    // their advance: advance 40, bearing 2 and ink 41 give 43. Ascent and descent are the font's,
    // so texts of one size and weight share a height whatever their letters.
    return {std::max(te.x_advance, te.x_bearing + te.width), fe.ascent, fe.descent};
}

std::string DrawChart(const TChartLayout& layout, TChartFormat format) {
    UseFonts();
    // Declared before the surfaces, since Cairo writes into it through a pointer until they are
    // finished.
    std::string bytes;
    if (format == TChartFormat::Svg) {
        TSurface surface(cairo_svg_surface_create_for_stream(AppendTo, &bytes, layout.Width,
                                                             layout.Height),
                         cairo_surface_destroy);
        cairo_svg_surface_set_document_unit(surface.get(), CAIRO_SVG_UNIT_PX);
        {
            TContext cr(cairo_create(surface.get()), cairo_destroy);
            Paint(cr.get(), layout);
            Check(cairo_status(cr.get()));
        }
        // Finishing writes out the rest of the document; only then are the bytes complete and the
        // surface's status final.
        cairo_surface_finish(surface.get());
        Check(cairo_surface_status(surface.get()));
        return bytes;
    }
    TSurface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.Width, layout.Height),
                     cairo_surface_destroy);
    // For a size it cannot make, Cairo returns a surface in an error state rather than null, so
    // the status is what tells.
    Check(cairo_surface_status(surface.get()));
    {
        TContext cr(cairo_create(surface.get()), cairo_destroy);
        Paint(cr.get(), layout);
        Check(cairo_status(cr.get()));
    }
    Check(cairo_surface_write_to_png_stream(surface.get(), AppendTo, &bytes));
    return bytes;
}
