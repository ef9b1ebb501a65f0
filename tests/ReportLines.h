// The lines of a report text, split at "\r\n".
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> ReportLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    for (std::size_t at; (at = text.find("\r\n", pos)) != std::string::npos; pos = at + 2)
        lines.push_back(text.substr(pos, at - pos));
    lines.push_back(text.substr(pos));
    return lines;
}
