// Coordinate text, shadow text and the turning of a bitmap.
#pragma once

#include "../platform/Bitmap.h"

#include <optional>
#include <string>

// U+00B0 in UTF-8.
inline constexpr const char* DegreeSign = "\xC2\xB0";

// U+066B, the Arabic decimal separator, in UTF-8: the one the window's reports print in the
// Arabic and Persian locales, read back whatever the locale.
inline constexpr const char* ArabicDecimalSeparator = "\xD9\xAB";

// The marks a typed coordinate may take for its decimal point besides ".", in every locale:
// the comma and the Arabic decimal separator.
inline constexpr const char* DecimalMarks[] = {",", ArabicDecimalSeparator};

// The text without the characters of code 32 or below (blanks and control characters) at
// either end.
std::string TrimBlanksAndControls(const std::string& text);

// Degrees from a typed coordinate: blanks and control characters trimmed from both ends,
// every degree sign (U+00B0) removed, each of the DecimalMarks ("," and U+066B) read as ".",
// then the strict decimal grammar. The same value in every locale.
// No range test. Raises EConvertError "'<cleaned text>' is not a valid floating point value".
double ParseCoordinate(const std::string& text);

// The length in metres of the shadow of a vertical object one metre tall, for an altitude in
// radians: 1 / tan(altitude) when the altitude is above 0, none otherwise.
std::optional<double> ShadowLength(double altitude);
// Its text: "%.2f m" of the length, or " - " when there is none.
std::string ShadowLengthText(double altitude);
std::string ShadowText(std::optional<double> length);

// Turns the bitmap about its centre by angle radians, in place; with y pointing down a
// positive angle turns clockwise on the screen. With adjustSize the bitmap takes the size of
// the turned image's bounding box. Every pixel the turned image does not cover shows the
// background colour; the transparency settings are kept. Each destination pixel takes the
// source pixel that holds the centre of the destination pixel mapped back through the turn.
void RotateBitmap(TBitmap& bitmap, bool adjustSize, TColor background, float angle);
