// The place the window keeps for this user, as the command line finds it when no --lat and
// --lon are given: the texts of the window's settings file, read only, never written.
#pragma once

#include <optional>
#include <string>

// The window's program beside the given executable, or one folder up where it is not beside
// it but there (a build folder keeps the command line in a folder of its own).
std::string WindowProgramNear(const std::string& exePath);

// The latitude and longitude texts the window would read at start, with the file they are in.
struct TSavedPlace {
    std::string Path;
    std::string Lat;
    std::string Lon;
};

// The place in the settings file that the window at windowPath would read (section [Main],
// keys Lat and Lon), or none when that file does not exist or holds neither key. A key
// missing beside the other takes the window's default ("53.0" or "28.0").
std::optional<TSavedPlace> SavedPlaceOf(const std::string& windowPath);

// The window's place and its defaults.
inline constexpr const char* WindowDefaultLat = "53.0";
inline constexpr const char* WindowDefaultLon = "28.0";

// A command's place: the coordinates given, those the window keeps for the one or both left
// out, or the window's default place where the command falls back to it; with the line that
// tells where a place not given came from (empty when both were given).
struct TChosenPlace {
    double Lat;
    double Lon;
    std::string Note;
};

// Raises ECommandLineError for a coordinate left out that neither the window's place nor a
// default gives ("option '--lat' is needed: the place's latitude"), and for a kept text that
// is no coordinate, naming the key and the file.
TChosenPlace ChosenPlace(std::optional<double> lat, std::optional<double> lon,
                         const std::optional<TSavedPlace>& saved, bool windowDefault);
