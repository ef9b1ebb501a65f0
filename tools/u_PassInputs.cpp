/*
 * Turns the typed inputs of one pass into numbers and a UTC moment, reading latitude, longitude
 * and then the offset, which the UTC moment needs.
 */
#include "u_PassInputs.h"

#include "u_CommonTools.h"
#include "u_DateTimeTools.h"

TPassInputs ReadPassInputs(const std::string& latText, const std::string& lonText, TDateTime date,
                           TDateTime time, const std::string& offsetText) {
    TPassInputs in{};
    in.Lat = ParseCoordinate(latText);
    in.Lon = ParseCoordinate(lonText);
    const TDateTime local = DayStart(date) + TimeOfDayPart(time);
    in.Offset = TextToUtcOffset(TrimBlanksAndControls(offsetText));
    in.Utc = LocalToUtc(local, in.Offset);
    return in;
}
