// Drawing a chart's layout with Cairo, as SVG or PNG from the same code, and the measure of
// text by Cairo's own extents that the layout places text with. The drawing decides nothing:
// it paints the layout's list in order (bands, lines, symbols, marks, legend, texts).
#pragma once

#include "u_ChartLayout.h"

#include <string>

enum class TChartFormat { Svg, Png };

// The family every chart text is set in (Debian fonts-dejavu-core).
extern const char* const ChartFontFamily;

// The measure of a text at a size in pixels, regular or bold, by Cairo's text extents.
TTextSize MeasureChartText(const std::string& text, double size, bool bold);

// The picture's bytes: an SVG document or a PNG file of the layout's size.
std::string DrawChart(const TChartLayout& layout, TChartFormat format);
