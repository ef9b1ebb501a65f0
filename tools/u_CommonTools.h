// Coordinate text and shadow text.
#pragma once

#include <string>

// U+00B0 in UTF-8.
inline constexpr const char* DegreeSign = "\xC2\xB0";

// Degrees from a typed coordinate: blanks and control characters trimmed from both ends,
// every degree sign (U+00B0) removed, "," read as ".", then the strict decimal grammar.
// No range test. Raises EConvertError "'<cleaned text>' is not a valid floating point value".
double ParseCoordinate(const std::string& text);

// The shadow of a vertical object one metre tall for an altitude in radians: "%.2f m" of
// 1 / tan(altitude) when the altitude is above 0, otherwise " - ".
std::string ShadowLengthText(double altitude);
