#include "u_PassInputs.h"

#include "u_CommonTools.h"
#include "u_DateTimeTools.h"

namespace {

std::string TrimmedOffsetText(const std::string& text) {
    std::size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32)
        --e;
    return text.substr(b, e - b);
}

} // namespace

TPassInputs ReadPassInputs(const std::string& latText, const std::string& lonText, TDateTime date,
                           TDateTime time, const std::string& offsetText) {
    TPassInputs in{};
    in.Lat = ParseCoordinate(latText);
    in.Lon = ParseCoordinate(lonText);
    const TDateTime local = DayStart(date) + TimeOfDayPart(time);
    in.Offset = TextToUtcOffset(TrimmedOffsetText(offsetText));
    in.Utc = LocalToUtc(local, in.Offset);
    return in;
}
