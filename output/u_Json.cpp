/*
 * Writes the records of one pass as an indented JSON object: the model, then the inputs, the Moon
 * and the Sun as nested objects. ReportJson opens the outer object and hands one writer down
 * through the Put functions, which add their members in the order of the calls. An object's key is
 * put first and its value directly after it, since the writer tracks only the depth and the last
 * character. Both records' local times are shifted by the one offset of the inputs, and the two
 * functions at the end make the time texts.
 */
#include "u_Json.h"

#include "u_JsonWriter.h"

#include "../platform/TextFormat.h"
#include "../tools/u_DateTimeTools.h"

#include <cmath>
#include <cstdint>
#include <initializer_list>

namespace {

// The report's members, in the forms it has always had. A zone named by TZ may hold any
// bytes: those that are not UTF-8 are written as U+FFFD.
void PutMember(TJsonWriter& w, std::string_view key, std::string_view text) {
    PutIndentedKey(w, key);
    PutUtf8String(w, text);
}

void PutMember(TJsonWriter& w, std::string_view key, double value) {
    PutIndentedKey(w, key);
    PutFloatNumber(w, value);
}

void PutNullMember(TJsonWriter& w, std::string_view key) {
    PutIndentedKey(w, key);
    PutNull(w);
}

// Keeps the key in the object when there is no value, so readers find the same members in every
// report.
void PutMember(TJsonWriter& w, std::string_view key, const std::optional<double>& value) {
    if (value)
        PutMember(w, key, *value);
    else
        PutNullMember(w, key);
}

// An event of a report: its UTC and local times and the body's azimuth then, with altitude
// also its altitude.
void PutEvent(TJsonWriter& w, const TSkyEvent& event, double offset, bool withAltitude) {
    OpenIndentedObject(w);
    PutMember(w, "utc", IsoTimeText(event.Time, "Z"));
    // IsoTimeText only prints the moment it is given, so the shift is made here, by the same
    // offset that the suffix names.
    PutMember(w, "local", IsoTimeText(ShiftByHours(event.Time, offset), OffsetDesignator(offset)));
    PutMember(w, "azimuth_deg", event.Azimuth);
    if (withAltitude)
        PutMember(w, "altitude_deg", event.Altitude);
    CloseIndentedObject(w);
}

// An event member, null when the event does not happen, as in the almanac's rows.
void PutEventMember(TJsonWriter& w, std::string_view key, const TMaybeEvent& event, double offset,
                    bool withAltitude) {
    // The key goes out before the event is looked at: either branch must then write exactly one
    // value.
    PutIndentedKey(w, key);
    if (event)
        PutEvent(w, *event, offset, withAltitude);
    else
        PutNull(w);
}

void PutInput(TJsonWriter& w, const TPassInputs& in, TDateTime local, const std::string& zone) {
    OpenIndentedObject(w);
    PutMember(w, "latitude_deg", in.Lat);
    PutMember(w, "longitude_deg", in.Lon);
    PutMember(w, "local", IsoTimeText(local, OffsetDesignator(in.Offset)));
    PutMember(w, "offset_hours", in.Offset);
    PutMember(w, "utc", IsoTimeText(in.Utc, "Z"));
    if (zone.empty())
        PutNullMember(w, "zone");
    else
        PutMember(w, "zone", zone);
    CloseIndentedObject(w);
}

void PutMoon(TJsonWriter& w, const TMoonRecord& moon, double offset) {
    OpenIndentedObject(w);
    PutEventMember(w, "rise", moon.Rise, offset, false);
    PutEventMember(w, "set", moon.Set, offset, false);
    PutMember(w, "azimuth_deg", moon.Azimuth);
    PutMember(w, "altitude_deg", moon.Altitude);
    PutMember(w, "distance_km", moon.Distance);
    PutMember(w, "parallactic_angle_deg", moon.ParallacticAngle);
    PutMember(w, "fraction", moon.Fraction);
    PutMember(w, "phase", moon.Phase);
    PutMember(w, "phase_name", moon.PhaseName);
    PutMember(w, "bright_limb_angle_deg", moon.BrightLimbAngle);
    PutMember(w, "shadow_length_m", moon.Shadow);
    PutMember(w, "right_ascension_deg", moon.RightAscension);
    PutMember(w, "declination_deg", moon.Declination);
    CloseIndentedObject(w);
}

// The Sun's table: each entry null when it does not happen.
void PutSunTimes(TJsonWriter& w, const TSunRecord& sun, double offset) {
    OpenIndentedObject(w);
    // These entries come from the same sun.Times that PutSun reads for its named events, here
    // keyed by the table's own names and always with the altitude.
    for (const TSunTimeName& t : SunTimesOfTheDay)
        PutEventMember(w, t.Name, sun.Times[t.Entry], offset, true);
    CloseIndentedObject(w);
}

void PutSun(TJsonWriter& w, const TSunRecord& sun, double offset) {
    OpenIndentedObject(w);
    for (const TSunReportEvent& e : SunReportEvents) {
        std::string key = e.Label;
        // Lowers the first letter by ASCII arithmetic, 'R' to 'r'. This holds only for a label
        // that begins with a capital A to Z.
        key[0] = char(key[0] - 'A' + 'a');
        PutEventMember(w, key, sun.Times[e.Entry], offset, e.WithAltitude);
    }
    PutMember(w, "azimuth_deg", sun.Azimuth);
    PutMember(w, "altitude_deg", sun.Altitude);
    PutMember(w, "shadow_length_m", sun.Shadow);
    PutMember(w, "right_ascension_deg", sun.RightAscension);
    PutMember(w, "declination_deg", sun.Declination);
    PutIndentedKey(w, "times");
    PutSunTimes(w, sun, offset);
    CloseIndentedObject(w);
}

} // namespace

std::string ReportJson(const TPassInputs& in, TDateTime local, const TMoonRecord& moon,
                       const TSunRecord& sun, const std::string& zone, const char* model) {
    std::string out;
    {
        // The writer hands its last buffered text to the string in its destructor, so it must go
        // out of scope before out is returned; without the inner block the end of the report could
        // be lost.
        TJsonWriter w(out);
        OpenIndentedObject(w);
        PutMember(w, "model", model);
        PutIndentedKey(w, "input");
        PutInput(w, in, local, zone);
        PutIndentedKey(w, "moon");
        PutMoon(w, moon, in.Offset);
        PutIndentedKey(w, "sun");
        PutSun(w, sun, in.Offset);
        CloseIndentedObject(w);
        Put(w, "\n");
    }
    return out;
}

std::string IsoTimeText(TDateTime moment, const std::string& suffix) {
    const TDateTimeFields f = DecodeDateTime(moment);
    return Format("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d%s", f.Year, f.Month, f.Day, f.Hour, f.Minute,
                  f.Second, f.Millisecond, suffix);
}

std::string OffsetDesignator(double offset) {
    const double h = std::trunc(offset);
    // Hours and rounded minutes are joined into one signed count, so a carry needs no special
    // case: 5.75 gives 300 + 45 = 345, "+05:45"; 5.9999 gives 300 + 60 = 360, "+06:00"; -3.5 gives
    // -180 - 30 = -210, "-03:30".
    const auto minutes = static_cast<std::int64_t>(h * 60 + std::nearbyint((offset - h) * 60));
    const std::int64_t a = minutes < 0 ? -minutes : minutes;
    // Tested after rounding, so 23.9999 hours, which comes to 1440 minutes, has no designator
    // either.
    if (a >= 24 * 60)
        return ""; // a shift of a day or more has no designator: a local time without one
    return Format("%s%.2d:%.2d", OffsetSigns[minutes >= 0], a / 60, a % 60);
}
