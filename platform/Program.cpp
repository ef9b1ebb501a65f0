#include "Program.h"

#include <climits>
#include <unistd.h>

namespace {

std::size_t FileNameStart(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? 0 : slash + 1;
}

// The position of the extension's full stop in the file name, or npos.
std::size_t ExtensionDot(const std::string& path) {
    std::size_t dot = path.rfind('.');
    return dot == std::string::npos || dot < FileNameStart(path) ? std::string::npos : dot;
}

} // namespace

std::string ExecutablePath() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string path = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    // An executable replaced while it runs still names its path, with this mark after it.
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

std::string ApplicationTitle(const std::string& exePath) {
    std::size_t start = FileNameStart(exePath);
    std::size_t dot = ExtensionDot(exePath);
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
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}
