// The place the window keeps for this user, as the command line finds it when neither --lat
// nor --lon is given: the texts of the window's settings file, read only, never written.
#pragma once

#include "../platform/DateTime.h"
#include "../platform/Zone.h"
#include "u_OptionValues.h"

#include <optional>
#include <string>
#include <utility>

// The window's program beside the given executable, or one folder up where it is not beside
// it but there (a build folder keeps the command line in a folder of its own).
std::string WindowProgramNear(const std::string& exePath);
// The window's program near this process's executable; empty where that path is unknown.
std::string WindowProgramOfThisProcess();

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

// A command's place and where each coordinate came from: given; both from the settings file
// the window keeps its place in (KeptIn); or, for a command that falls back to it, the
// window's default.
struct TChosenPlace {
    double Lat;
    double Lon;
    bool LatGiven;
    bool LonGiven;
    std::optional<std::string> KeptIn;
};

// The place of --lat and --lon as given (none where left out). With both left out, the one
// the window at windowPath keeps (none for an empty path); else, where windowDefault allows,
// the window's default for each coordinate left out. Raises ECommandLineError for a
// coordinate that none of these gives ("option '--lat' is needed: the place's latitude"),
// and for a kept text that is no coordinate, naming the key and the file.
TChosenPlace ChosenPlace(std::optional<double> lat, std::optional<double> lon,
                         const std::string& windowPath, bool windowDefault);

// The line that tells where a place not given came from, with its line end; empty when both
// coordinates were given.
std::string PlaceNote(const TChosenPlace& place);

// The place, the zone and the first local day of a command over a span of days (the almanac,
// the chart), with the line on where a place left out came from (empty with Quiet).
struct TPlacedSpan {
    double Lat;
    double Lon;
    TZone Zone;
    TDateTime First;
    std::string Note;
};

// For an options record with the fields Lat, Lon, Tz, Offset, Date (a TDateChoice), Days,
// Model and Quiet: the place left out from the window at windowPath (none for an empty
// path), the zone, the first day (the clock read only for a day counted from today), checked
// against the calendar's ends. Raises ECommandLineError as ChosenPlace, ZoneOfChoice and
// CheckDaysWithinCalendar do.
template <class TOptions>
TPlacedSpan PlacedSpanOf(const TOptions& options, const std::string& windowPath) {
    const TChosenPlace place = ChosenPlace(options.Lat, options.Lon, windowPath, false);
    TZone zone = ZoneOfChoice(options.Offset, options.Tz);
    const TDateTime first = ChosenDate(options.Date, zone, options.Date.Date ? 0 : UtcNow());
    CheckDaysWithinCalendar(zone, place.Lon, options.Model, first, options.Days);
    return {place.Lat, place.Lon, std::move(zone), first, options.Quiet ? "" : PlaceNote(place)};
}
