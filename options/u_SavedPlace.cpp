/*
 * Settles a command's coordinates from the options, the window's settings file or the built-in
 * defaults, and words the note that says which. ChosenPlace asks SavedPlaceOf only when both
 * coordinates are left out, and PlaceNote picks its sentence by the KeptIn, LatGiven and LonGiven
 * set there. Saved and default texts go through the same strict parser as the options.
 */
#include "u_SavedPlace.h"

#include "../platform/FileWrite.h"
#include "../platform/IniFile.h"
#include "../platform/Program.h"
#include "u_OptionValues.h"

#include <sys/stat.h>
#include <vector>

namespace {

const char* const WindowProgramName = "LumitraDemo";
const char* const SettingsSection = "Main";

// stat follows symbolic links, so a link to a regular file counts; a folder or a failed stat does
// not.
bool IsFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// Where neither file exists the path beside is returned, so the result may name no file. For
// /b/cli/tool the candidates are /b/cli/LumitraDemo, then /b/LumitraDemo.
std::string WindowProgramNear(const std::string& exePath) {
    const std::string folder = DirectoryOf(exePath);
    const std::string beside = folder + "/" + WindowProgramName;
    const std::string above = DirectoryOf(folder) + "/" + WindowProgramName;
    return !IsFile(beside) && IsFile(above) ? above : beside;
}

std::string WindowProgramOfThisProcess() {
    const std::string self = ExecutablePath();
    return self.empty() ? "" : WindowProgramNear(self);
}

std::optional<TSavedPlace> SavedPlaceOf(const std::string& windowPath) {
    const std::string path = SettingsFileToRead(SettingsFilesFor(windowPath));
    if (!IsFile(path))
        return std::nullopt;
    const std::vector<std::optional<std::string>> values =
        TIniFile(path).ReadValues(SettingsSection, {"Lat", "Lon"});
    if (!values[0] && !values[1])
        return std::nullopt;
    // Only an absent key takes its default: a file with just Lat=51.5 yields "51.5" and "28.0".
    return TSavedPlace{.Path = path,
                       .Lat = values[0].value_or(WindowDefaultLat),
                       .Lon = values[1].value_or(WindowDefaultLon)};
}

TChosenPlace ChosenPlace(std::optional<double> lat, std::optional<double> lon,
                         const std::string& windowPath, bool windowDefault) {
    // One given coordinate rules the file out, so a saved latitude is never paired with a given
    // longitude.
    if (!lat && !lon && !windowPath.empty())
        if (const std::optional<TSavedPlace> saved = SavedPlaceOf(windowPath)) {
            // Lets the parser's error name the key and the file; that error leaves ChosenPlace
            // instead of falling back to the defaults.
            const std::string in = " in " + saved->Path;
            return {.Lat = ParseStrictCoordinate(saved->Lat, true, ("Lat" + in).c_str()),
                    .Lon = ParseStrictCoordinate(saved->Lon, false, ("Lon" + in).c_str()),
                    .LatGiven = false,
                    .LonGiven = false,
                    .KeptIn = saved->Path};
        }
    if (!lat && !windowDefault)
        throw ECommandLineError("option '--lat' is needed: the place's latitude");
    if (!lon && !windowDefault)
        throw ECommandLineError("option '--lon' is needed: the place's longitude");
    return {.Lat = lat ? *lat : ParseStrictCoordinate(WindowDefaultLat, true),
            .Lon = lon ? *lon : ParseStrictCoordinate(WindowDefaultLon, false),
            .LatGiven = bool(lat),
            .LonGiven = bool(lon),
            .KeptIn = std::nullopt};
}

// KeptIn is tested first because a kept place also has both Given flags false and would otherwise
// be reported as the default.
std::string PlaceNote(const TChosenPlace& place) {
    const std::string quiet = "; --quiet leaves this line out)\n";
    if (place.KeptIn)
        return "The place is the window's, " + NumberText(place.Lat) + ", " +
               NumberText(place.Lon) + ", from " + *place.KeptIn +
               " (--lat and --lon give another" + quiet;
    if (!place.LatGiven && !place.LonGiven)
        return "No place is given and the window keeps none: this is the window's default "
               "place, " +
               NumberText(place.Lat) + ", " + NumberText(place.Lon) +
               " (--lat and --lon give another" + quiet;
    if (!place.LatGiven)
        return "No latitude is given: this is the window's default latitude, " +
               NumberText(place.Lat) + " (--lat gives another" + quiet;
    if (!place.LonGiven)
        return "No longitude is given: this is the window's default longitude, " +
               NumberText(place.Lon) + " (--lon gives another" + quiet;
    return "";
}
