// Any bytes as the settings file: the two coordinates are read, written back and read again.
// A value that the format keeps as it is (no blanks around it, no surrounding quotes, no line
// break) must read back unchanged, and no write may add a section to the file.
#include "platform/IniFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string Path() {
    static const std::string path = [] {
        char dir[] = "/tmp/lumitra-fuzz-ini-XXXXXX";
        static const std::string folder = mkdtemp(dir);
        std::atexit([] { std::filesystem::remove_all(folder); });
        return folder + "/LumitraDemo.ini";
    }();
    return path;
}

std::string FileText() {
    std::ifstream in(Path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

int Sections(const std::string& text) {
    int n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto first = line.find_first_not_of(" \t");
        n += first != std::string::npos && line[first] == '[';
    }
    return n;
}

bool KeptAsIs(const std::string& v) {
    if (v.find_first_of("\r\n") != std::string::npos)
        return false;
    if (!v.empty() &&
        (v.front() == ' ' || v.front() == '\t' || v.back() == ' ' || v.back() == '\t'))
        return false;
    return !(v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::ofstream(Path(), std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    TIniFile ini(Path());
    const std::string lat = ini.ReadString("Main", "Lat", "53.0");
    const std::string lon = ini.ReadString("Main", "Lon", "28.0");
    const int sectionsBefore = Sections(FileText());
    ini.WriteString("Main", "Lat", lat);
    ini.WriteString("Main", "Lon", lon);
    if (Sections(FileText()) > std::max(sectionsBefore, 0) + 1)
        std::abort();
    if (KeptAsIs(lat) && ini.ReadString("Main", "Lat", "") != lat)
        std::abort();
    if (KeptAsIs(lon) && ini.ReadString("Main", "Lon", "") != lon)
        std::abort();
    return 0;
}
