// The one grammar of the values that name a place and its clock, on the command line and in a
// batch request alike: coordinates and UTC offsets. These readers only read; the range of a
// value and the message that names the option are the callers'.
#pragma once

#include <optional>
#include <string>

// A coordinate's degrees, north or east positive, or none for a text outside the grammar.
// Blanks and control characters around the text are dropped. The text is
//   - a hemisphere letter before or after the rest (N or S for a latitude, E or W for a
//     longitude, either case, blanks between allowed), or a sign, not both; then
//   - decimal degrees with ".", "," or the Arabic decimal separator (U+066B) as the mark and
//     an optional exponent ("51.5", "51,5", "1e1"), a degree sign after them allowed; or
//   - degrees, minutes and optionally seconds, each part ended by its mark (°, ' or ′, " or ″)
//     or parted by ":" or blanks ("51°30'N", "51 30 0 N", "51:30:00N", "-0°07'30\""); only
//     the last part may have a fraction, and minutes and seconds are below 60.
// Any other text the window reads as a coordinate reads as the window reads it.
std::optional<double> CoordinateOfText(const std::string& text, bool latitude);

// A UTC offset in seconds east, or none for a text outside the grammar. Blanks and control
// characters around the text are dropped. The text is ±H, ±HH, ±H:MM, ±HH:MM or ±HHMM (an
// hour count without a sign is east of UTC, "5:" is five hours; blanks and a "+" may stand
// before the minutes, as the window reads them), "Z" or "UTC" (zero), or "UTC" followed by a
// signed offset ("UTC+5:30"), letters in either case; the empty text is zero, as the window
// reads it. Four digits alone are hours and minutes ("0530"; the window would read "0012" as
// twelve hours); signed minutes ("5:-30") are refused. Minutes are at most 59; the hours are
// not bounded here.
std::optional<long> OffsetOfText(const std::string& text);
