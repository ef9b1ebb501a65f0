// Where a command that streams its output hands it: the rows, and the usage, which is one
// whole text.
#pragma once

#include <functional>
#include <string>

// Each writer returns false when its text could not be written, and the command then stops.
struct TCommandWriters {
    // A whole number of rows at a time (a file that cannot take them keeps the whole rows).
    std::function<bool(const std::string&)> Rows;
    // A text that is one whole, the usage (a file that cannot take it keeps none of it).
    std::function<bool(const std::string&)> Document;
    // The batch's progress line, to standard error as it is given (none: it cannot be shown);
    // whether standard error is a terminal that the rows do not go to, where the line is shown
    // unasked and kept in place.
    std::function<void(const std::string&)> Progress = nullptr;
    bool ProgressToTerminal = false;
    // Whether the rows go to a regular file, where writing them takes a core's time.
    bool RowsToFile = false;
};
