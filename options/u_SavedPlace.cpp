#include "u_SavedPlace.h"

#include "../platform/FileWrite.h"
#include "../platform/IniFile.h"
#include "../platform/Program.h"
#include "u_OptionValues.h"

#include <charconv>
#include <sys/stat.h>
#include <vector>

namespace {

const char* const WindowProgramName = "LumitraDemo";
const char* const SettingsSection = "Main";
// No value read from a settings file holds a line break, so this marks a key left out.
const char* const Missing = "\n";

bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string WindowProgramNear(const std::string& exePath) {
    const std::string folder = DirectoryOf(exePath);
    const std::string beside = folder + "/" + WindowProgramName;
    const std::string above = DirectoryOf(folder) + "/" + WindowProgramName;
    return !IsFile(beside) && IsFile(above) ? above : beside;
}

std::optional<TSavedPlace> SavedPlaceOf(const std::string& windowPath) {
    const std::string path = SettingsFileToRead(SettingsFilesFor(windowPath));
    if (!IsFile(path))
        return std::nullopt;
    const std::vector<std::string> values =
        TIniFile(path).ReadStrings(SettingsSection, {{"Lat", Missing}, {"Lon", Missing}});
    if (values[0] == Missing && values[1] == Missing)
        return std::nullopt;
    return TSavedPlace{.Path = path,
                       .Lat = values[0] == Missing ? WindowDefaultLat : values[0],
                       .Lon = values[1] == Missing ? WindowDefaultLon : values[1]};
}

namespace {

std::string NumberText(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

const char* const QuietHint = "--quiet leaves this line out";

} // namespace

TChosenPlace ChosenPlace(std::optional<double> lat, std::optional<double> lon,
                         const std::optional<TSavedPlace>& saved, bool windowDefault) {
    if (lat && lon)
        return {*lat, *lon, ""};
    if (saved) {
        const bool both = !lat && !lon;
        const std::string where = " in " + saved->Path;
        const double savedLat = ParseStrictCoordinate(saved->Lat, true, ("Lat" + where).c_str());
        const double savedLon = ParseStrictCoordinate(saved->Lon, false, ("Lon" + where).c_str());
        const TChosenPlace place{lat.value_or(savedLat), lon.value_or(savedLon), ""};
        const std::string what =
            both ? "The place is the window's, " + NumberText(place.Lat) + ", " +
                       NumberText(place.Lon)
                 : std::string(lat ? "The longitude is the window's, " + NumberText(place.Lon)
                                   : "The latitude is the window's, " + NumberText(place.Lat));
        const char* options = both  ? "--lat and --lon give another"
                              : lat ? "--lon gives another"
                                    : "--lat gives another";
        return {place.Lat, place.Lon,
                what + ", from " + saved->Path + " (" + options + "; " + QuietHint + ")"};
    }
    if (!lat && !windowDefault)
        throw ECommandLineError("option '--lat' is needed: the place's latitude");
    if (!lon && !windowDefault)
        throw ECommandLineError("option '--lon' is needed: the place's longitude");
    const double defaultLat = ParseStrictCoordinate(WindowDefaultLat, true);
    const double defaultLon = ParseStrictCoordinate(WindowDefaultLon, false);
    const TChosenPlace place{lat.value_or(defaultLat), lon.value_or(defaultLon), ""};
    const std::string what =
        !lat && !lon ? "place is given and the window keeps none: this is the window's default "
                       "place, " +
                           NumberText(place.Lat) + ", " + NumberText(place.Lon) +
                           " (--lat and --lon give another"
        : !lat ? "latitude is given and the window keeps no place: this is the window's "
                 "default latitude, " +
                     NumberText(place.Lat) + " (--lat gives another"
               : "longitude is given and the window keeps no place: this is the window's "
                 "default longitude, " +
                     NumberText(place.Lon) + " (--lon gives another";
    return {place.Lat, place.Lon, "No " + what + "; " + QuietHint + ")"};
}
