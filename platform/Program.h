// What the program knows of itself: where it runs from, its title, its settings file, and
// the text of its error report.
#pragma once

#include <string>
#include <vector>

// The full path of the running executable: from /proc, else from the name the program was
// started by (searched on PATH when it has no folder); empty when neither tells.
std::string ExecutablePath();
// The same, with the link that names the executable given (for tests: "/proc/self/exe").
std::string ExecutablePathFrom(const std::string& procLink);
// The first executable file of the name in the folders of a PATH value; empty when none.
std::string FindOnPath(const std::string& name, const std::string& pathValue);

// The executable's file name without its extension, every character from the second on in
// lower case: "LumitraDemo" gives "Lumitrademo". The caption of the error report; for an
// executable whose path is unknown (empty), that of "LumitraDemo".
std::string ApplicationTitle(const std::string& exePath);

// The executable's path with the extension of its file name (what follows the last full stop
// of the name) replaced by ".ini", or ".ini" appended when the name has no full stop.
std::string SettingsFilePath(const std::string& exePath);

// The message of an error as the error report shows it: a full stop is appended when the
// last character's code is above that of ".".
std::string ErrorReportText(const std::string& message);

// Where the window keeps its settings: the file written on close, and the files read at
// start, in order, the first that exists being read.
//   - An installed executable (one with the data folder ../share/lumitra beside its folder),
//     and one whose path is unknown, keep them in the user's file (UserSettingsPath); while
//     that does not exist, the first Lumitra/LumitraDemo.ini of $XDG_CONFIG_DIRS (/etc/xdg
//     when unset) is read, a default shipped with the program.
//   - Any other keeps them beside itself (SettingsFilePath) while that folder or that file may
//     be written; otherwise in the user's file, the one beside it being read while the user's
//     does not exist yet.
struct TSettingsFiles {
    std::string Write;
    std::vector<std::string> Read;
};

TSettingsFiles SettingsFilesFor(const std::string& exePath);
// The first of the files read that exists, else the file written.
std::string SettingsFileToRead(const TSettingsFiles& files);

// $XDG_CONFIG_HOME/Lumitra/LumitraDemo.ini, with ~/.config for a variable that is unset or
// not an absolute path, and the user's home from the password database where HOME is unset.
std::string UserSettingsPath();
