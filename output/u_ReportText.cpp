/*
 * Joins one pass result's Moon and Sun memos into a single text under headings.
 */
#include "u_ReportText.h"

namespace {

// The text with every "\r\n" as "\n".
std::string WithLineEnds(const std::string& text) {
    std::string out;
    // A lone "\r" stays: "a\r\nb\rc" becomes "a\nb\rc".
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    return out;
}

} // namespace

std::string ReportText(const TPassResult& result, double offset) {
    return "Moon\n\n" + WithLineEnds(MoonReport(result.Moon, offset)) + "\n" + "\n" + "Sun\n\n" +
           WithLineEnds(SunReport(result.Sun, offset)) + "\n";
}
