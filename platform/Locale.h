// The user's regional separators from the C library's locale, for programs that do not ask a
// toolkit: the decimal separator of the numeric category and the time separator of the time
// category's time format, each category named by the environment as the C library reads it
// (LC_ALL, then LC_NUMERIC or LC_TIME, then LANG). The process's locale is switched only for
// the time of the call, so a program calls this at start, before it starts any thread.
#pragma once

#include "TextFormat.h"

#include <string>

// The separators of the environment's locale; "." and ":" for a category whose locale is not
// installed.
TRegionalSettings RegionalSettingsOfEnvironment();

// The text between the hours and the minutes of a strftime time format, with %T, %R and %r
// written out: "%H.%M.%S" gives ".", "%r" gives ":". Empty when the format has no hour
// followed by the minutes, or when what stands between them holds a letter, a digit or a
// character beyond ASCII ("%H時%M", "%Hh%M"): a word, not a separator.
std::string TimeSeparatorOfFormat(const std::string& format);
