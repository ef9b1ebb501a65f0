// What the program knows of itself: where it runs from, its title, its settings file, and
// the text of its error report.
#pragma once

#include <string>

// The full path of the running executable.
std::string ExecutablePath();

// The executable's file name without its extension, every character from the second on in
// lower case: "LumitraDemo" gives "Lumitrademo". The caption of the error report.
std::string ApplicationTitle(const std::string& exePath);

// The executable's path with the extension of its file name (what follows the last full stop
// of the name) replaced by ".ini", or ".ini" appended when the name has no full stop.
std::string SettingsFilePath(const std::string& exePath);

// The message of an error as the error report shows it: a full stop is appended when the
// last character's code is above that of ".".
std::string ErrorReportText(const std::string& message);
