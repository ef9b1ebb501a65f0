// Any bytes as the settings file (carriage returns, line feeds and bytes that are not UTF-8
// among them): the two coordinates are read, written back in one update and read again. A
// value that the format keeps as it is (no blanks around it, no surrounding quotes, no line
// break) must read back unchanged, and no write may add more than the one section. An input
// that starts with "FIFO" puts a FIFO in the file's place: reads give the defaults, the write
// fails at once and the FIFO stays.
#include "platform/IniFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// The header lines; a carriage return, a line feed or both end a line.
int Sections(std::string text) {
    std::replace(text.begin(), text.end(), '\r', '\n');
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
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::filesystem::remove(Path());
    if (bytes.starts_with("FIFO")) {
        if (mkfifo(Path().c_str(), 0600) != 0)
            std::abort();
        TIniFile ini(Path());
        if (ini.ReadString("Main", "Lat", "53.0") != "53.0")
            std::abort();
        try {
            ini.WriteStrings("Main", {{"Lat", bytes}, {"Lon", bytes}});
            std::abort();
        } catch (const EIniFileException&) {
        }
        if (!std::filesystem::is_fifo(Path()))
            std::abort();
        return 0;
    }
    std::ofstream(Path(), std::ios::binary | std::ios::trunc) << bytes;
    TIniFile ini(Path());
    const std::vector<std::string> pair =
        ini.ReadStrings("Main", {{"Lat", "53.0"}, {"Lon", "28.0"}});
    if (pair[0] != ini.ReadString("Main", "Lat", "53.0"))
        std::abort();
    const int sectionsBefore = Sections(FileText());
    ini.WriteStrings("Main", {{"Lat", pair[0]}, {"Lon", pair[1]}});
    if (Sections(FileText()) > std::max(sectionsBefore, 0) + 1)
        std::abort();
    const std::vector<std::string> again = ini.ReadStrings("Main", {{"Lat", ""}, {"Lon", ""}});
    if (KeptAsIs(pair[0]) && again[0] != pair[0])
        std::abort();
    if (KeptAsIs(pair[1]) && again[1] != pair[1])
        std::abort();
    return 0;
}
