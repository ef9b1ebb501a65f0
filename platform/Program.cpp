/*
 * Works out where the running program lives and, from that, which settings file it writes and
 * which it may read. The executable's path comes from /proc, or failing that from the name the
 * kernel was given, and an empty path means it was not found. That path then decides between
 * settings beside the program and settings in the user's configuration folder. The candidates to
 * read stand in order of preference, and the first that exists is used whole, with no merging.
 */
#include "Program.h"

#include "FileWrite.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::size_t FileNameStart(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The position of the extension's full stop in the file name, or npos.
std::size_t ExtensionDot(const std::string& path) {
    std::size_t dot = path.rfind('.');
    // A full stop in a folder name does not count: "/opt/app.d/demo" has no extension.
    return dot == std::string::npos || dot < FileNameStart(path) ? std::string::npos : dot;
}

} // namespace

std::string ExecutablePath() {
    return ExecutablePathFrom("/proc/self/exe");
}

std::string ExecutablePathFrom(const std::string& procLink) {
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length; a
    // failure gives -1 and leaves the path empty.
    const ssize_t n = readlink(procLink.c_str(), buf, sizeof buf - 1);
    std::string path = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    // An executable replaced while it runs still names its path, with this mark after it.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    if (!path.empty())
        return path;
    // Without /proc: the name the program was started by, as the kernel handed it over.
    const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
    if (started == nullptr || *started == '\0')
        return "";
    // A name with a folder, or one the kernel found in the current folder, is the file; a
    // bare name found nowhere there is looked for on PATH.
    const std::string name = started;
    struct stat st {};
    if (name.find('/') != std::string::npos || stat(name.c_str(), &st) == 0)
        return ResolvedPath(name);
    const std::string found = FindOnPath(name, std::getenv("PATH") ? std::getenv("PATH") : "");
    return found.empty() ? "" : ResolvedPath(found);
}

std::string FindOnPath(const std::string& name, const std::string& pathValue) {
    // The <= lets an empty last element be visited, so "/bin:" tries /bin and then the current
    // folder, and an empty value tries the current folder alone.
    for (std::size_t start = 0; start <= pathValue.size();) {
        const std::size_t colon = std::min(pathValue.find(':', start), pathValue.size());
        const std::string folder = pathValue.substr(start, colon - start);
        const std::string candidate = (folder.empty() ? "." : folder) + "/" + name;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = colon + 1;
    }
    return "";
}

std::string ApplicationTitle(const std::string& givenPath) {
    const std::string exePath = givenPath.empty() ? "LumitraDemo" : givenPath;
    std::size_t start = FileNameStart(exePath);
    std::size_t dot = ExtensionDot(exePath);
    // For "/opt/LumitraDemo.bin" start is 5 and dot 16, so 11 characters are taken and the loop
    // below makes them "Lumitrademo". Without an extension npos takes the rest.
    std::string title = exePath.substr(start, dot == std::string::npos ? dot : dot - start);
    for (std::size_t i = 1; i < title.size(); ++i)
        if (title[i] >= 'A' && title[i] <= 'Z')
            title[i] = char(title[i] - 'A' + 'a');
    return title;
}

std::string SettingsFilePath(const std::string& exePath) {
    return exePath.substr(0, ExtensionDot(exePath)) + ".ini";
}

std::string ErrorReportText(const std::string& message) {
    // Letters, digits and UTF-8 bytes sort above the full stop and get one added; a message ending
    // in "." or "!" stays as it is. The cast keeps bytes beyond ASCII from counting as negative.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

namespace {

std::string Variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool IsInstalled(const std::string& exePath) {
    struct stat st {};
    // A program in /usr/bin counts as installed when /usr/share/lumitra is a folder.
    const std::string data = DirectoryOf(exePath) + "/../share/lumitra";
    return stat(data.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The shipped defaults: Lumitra/LumitraDemo.ini in each absolute folder of $XDG_CONFIG_DIRS.
std::vector<std::string> ShippedSettings() {
    std::string dirs = Variable("XDG_CONFIG_DIRS");
    if (dirs.empty())
        dirs = "/etc/xdg";
    std::vector<std::string> files;
    for (std::size_t start = 0; start <= dirs.size();) {
        const std::size_t colon = std::min(dirs.find(':', start), dirs.size());
        const std::string folder = dirs.substr(start, colon - start);
        if (folder.starts_with("/"))
            files.push_back(folder + "/Lumitra/LumitraDemo.ini");
        start = colon + 1;
    }
    return files;
}

} // namespace

std::string UserSettingsPath() {
    std::string config = Variable("XDG_CONFIG_HOME");
    // A relative or unset XDG_CONFIG_HOME is ignored; the password database is asked only when
    // HOME is empty too.
    if (!config.starts_with("/")) {
        std::string home = Variable("HOME");
        if (home.empty())
            if (const passwd* user = getpwuid(getuid()))
                home = user->pw_dir;
        config = home + "/.config";
    }
    return config + "/Lumitra/LumitraDemo.ini";
}

TSettingsFiles SettingsFilesFor(const std::string& exePath) {
    const std::string user = UserSettingsPath();
    if (exePath.empty() || IsInstalled(exePath)) {
        TSettingsFiles files{user, {user}};
        for (const std::string& shipped : ShippedSettings())
            files.Read.push_back(shipped);
        return files;
    }
    const std::string beside = SettingsFilePath(exePath);
    // Either permission is enough, since a writable file can be updated in place in a folder that
    // refuses new ones.
    if (access(DirectoryOf(beside).c_str(), W_OK) == 0 || access(beside.c_str(), W_OK) == 0)
        return {beside, {beside}};
    // The file beside the program still supplies the settings until the user's own file exists.
    return {user, {user, beside}};
}

std::string SettingsFileToRead(const TSettingsFiles& files) {
    for (const std::string& path : files.Read) {
        struct stat st {};
        if (stat(path.c_str(), &st) == 0)
            return path;
    }
    // With no file present, the path to write is returned, so the result may name a missing file.
    return files.Write;
}
