#include "u_Json.h"

#include "../platform/TextFormat.h"
#include "../tools/u_DateTimeTools.h"

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

namespace {

// JSON objects keep their keys in the order the reports print them.
using TJson = nlohmann::ordered_json;

TJson OrNull(const std::optional<double>& value) {
    return value ? TJson(*value) : TJson(nullptr);
}

// An event of a report: its UTC and local times and the body's azimuth then, with altitude
// also its altitude; every value null when the event does not happen.
TJson ReportEventJson(const TMaybeEvent& event, double offset, bool withAltitude) {
    TJson json = {{"utc", nullptr}, {"local", nullptr}, {"azimuth_deg", nullptr}};
    if (withAltitude)
        json["altitude_deg"] = nullptr;
    if (!event)
        return json;
    json["utc"] = IsoTimeText(event->Time, "Z");
    json["local"] = IsoTimeText(ShiftByHours(event->Time, offset), OffsetDesignator(offset));
    json["azimuth_deg"] = event->Azimuth;
    if (withAltitude)
        json["altitude_deg"] = event->Altitude;
    return json;
}

// An entry of the Sun's table: null when it does not happen.
TJson TableEventJson(const TMaybeEvent& event, double offset) {
    return event ? ReportEventJson(event, offset, true) : TJson(nullptr);
}

TJson SunJson(const TSunRecord& sun, double offset) {
    TJson json;
    for (const TSunReportEvent& e : SunReportEvents) {
        std::string key = e.Label;
        key[0] = char(key[0] - 'A' + 'a');
        json[key] = ReportEventJson(sun.Times[e.Entry], offset, e.WithAltitude);
    }
    json["azimuth_deg"] = sun.Azimuth;
    json["altitude_deg"] = sun.Altitude;
    json["shadow_length_m"] = OrNull(sun.Shadow);
    json["right_ascension_deg"] = sun.RightAscension;
    json["declination_deg"] = sun.Declination;
    TJson times;
    for (const TSunTimeName& t : SunTimesOfTheDay)
        times[t.Name] = TableEventJson(sun.Times[t.Entry], offset);
    json["times"] = times;
    return json;
}

TJson MoonJson(const TMoonRecord& moon, double offset) {
    return {
        {"rise", ReportEventJson(moon.Rise, offset, false)},
        {"set", ReportEventJson(moon.Set, offset, false)},
        {"azimuth_deg", moon.Azimuth},
        {"altitude_deg", moon.Altitude},
        {"distance_km", moon.Distance},
        {"parallactic_angle_deg", moon.ParallacticAngle},
        {"fraction", moon.Fraction},
        {"phase", moon.Phase},
        {"phase_name", moon.PhaseName},
        {"bright_limb_angle_deg", moon.BrightLimbAngle},
        {"shadow_length_m", OrNull(moon.Shadow)},
        {"right_ascension_deg", moon.RightAscension},
        {"declination_deg", moon.Declination},
    };
}

} // namespace

std::string ReportJson(const TPassInputs& in, TDateTime local, const TMoonRecord& moon,
                       const TSunRecord& sun, const std::string& zone, const char* model) {
    const TJson report = {
        {"model", model},
        {"input",
         {
             {"latitude_deg", in.Lat},
             {"longitude_deg", in.Lon},
             {"local", IsoTimeText(local, OffsetDesignator(in.Offset))},
             {"offset_hours", in.Offset},
             {"utc", IsoTimeText(in.Utc, "Z")},
             {"zone", zone.empty() ? TJson(nullptr) : TJson(zone)},
         }},
        {"moon", MoonJson(moon, in.Offset)},
        {"sun", SunJson(sun, in.Offset)},
    };
    return report.dump(2) + "\n";
}

std::string IsoTimeText(TDateTime moment, const std::string& suffix) {
    const TDateTimeFields f = DecodeDateTime(moment);
    return Format("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d.%.3d%s", f.Year, f.Month, f.Day, f.Hour, f.Minute,
                  f.Second, f.Millisecond, suffix);
}

std::string OffsetDesignator(double offset) {
    const double h = std::trunc(offset);
    const auto minutes = static_cast<std::int64_t>(h * 60 + std::nearbyint((offset - h) * 60));
    const std::int64_t a = minutes < 0 ? -minutes : minutes;
    if (a >= 24 * 60)
        return ""; // a shift of a day or more has no designator: a local time without one
    return Format("%s%.2d:%.2d", OffsetSigns[minutes >= 0], a / 60, a % 60);
}
