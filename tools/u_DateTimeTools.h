// UTC offset text, local time and UTC, and the machine's UTC offset.
//
// Offsets are hours in a double, east of Greenwich positive. The offset text is a sign, the
// whole hours as at least two digits, ":" and the minutes as at least two digits (+03:00,
// -05:30). The local time text is "hh:nn dd.mm.yy" with the regional time separator for ":".
#pragma once

#include "../platform/DateTime.h"

#include <string>

// Indexed by "offset >= 0": "-" and "+".
extern const char* const OffsetSigns[2];

std::string UtcOffsetToText(double offset);

// Hours from an offset text: empty gives 0; "H", "H:" and "H:M" with signed decimal integers,
// the minutes taking the sign of the hours. Raises EConvertError
// "'<piece>' is not a valid integer value" naming the piece that failed.
double TextToUtcOffset(const std::string& text);

// The moment moved by a count of hours: whole hours first, then the fraction as whole minutes
// (rounded, ties to even). A count of 0 returns the moment unchanged.
TDateTime ShiftByHours(TDateTime moment, double hours);

// The UTC moment of a local moment at a given offset.
TDateTime LocalToUtc(TDateTime local, double offset);

// A UTC moment as the local time text at a given offset; the seconds are dropped, not
// rounded into the minutes.
std::string LocalTimeText(TDateTime time, double offset);

// The machine's UTC offset in hours, in whole minutes, that its zone puts in force at the
// UTC moment whose clock reading equals the given moment.
double SystemUtcOffset(TDateTime moment);
