#include "u_CommonTools.h"

#include "../platform/TextConvert.h"
#include "../platform/TextFormat.h"

#include <cmath>

namespace {

std::string TrimControls(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) < 33)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) < 33)
        --e;
    return s.substr(b, e - b);
}

std::string RemoveAll(std::string s, const std::string& what) {
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at))
        s.erase(at, what.size());
    return s;
}

} // namespace

double ParseCoordinate(const std::string& text) {
    std::string cleaned = RemoveAll(TrimControls(text), DegreeSign);
    for (char& c : cleaned)
        if (c == ',')
            c = '.';
    return TextToFloat(cleaned);
}

std::string ShadowLengthText(double altitude) {
    if (altitude > 0)
        return Format("%.2f m", 1 / std::tan(altitude));
    return " - ";
}
