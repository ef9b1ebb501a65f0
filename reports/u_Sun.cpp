#include "u_Sun.h"

#include "../astronomy/Lumitra.h"
#include "../platform/TextFormat.h"
#include "../tools/u_CommonTools.h"
#include "../tools/u_DateTimeTools.h"

#include <numbers>

std::string SunReport(TDateTime utc, double offset, double lat, double lng) {
    const TObserver place = ObserverAt(lat, lng);
    auto SunEventLine = [&](const char* name, const TSunTimeEntry& entry, bool withAltitude) {
        if (entry.Time == 0)
            return Format("%s:\t - ", name);
        const TSunPosition p = ComputeSunPosition(entry.Time, place);
        const std::string suffix =
            withAltitude ? Format(" alt: %.2f", p.Altitude * RadToDeg) : std::string();
        return Format("%s:\t%s [az: %.2f%s%s]", name, LocalTimeText(entry.Time, offset),
                      (p.Azimuth + std::numbers::pi) * RadToDeg, DegreeSign, suffix);
    };

    const TSunTimes times = ComputeSunTimes(utc, lat, lng);
    const TSunPosition pos = ComputeSunPosition(utc, place);
    const std::string dawn = SunEventLine("Dawn", times[6], false);
    const std::string rise = SunEventLine("Rise", times[2], false);
    const std::string noon = SunEventLine("Noon", times[0], true);
    const std::string set = SunEventLine("Set", times[3], false);
    const std::string dusk = SunEventLine("Dusk", times[7], false);
    const std::string azimuth = Format("%.2f", (pos.Azimuth + std::numbers::pi) * RadToDeg);
    const std::string altitude = Format("%.2f", pos.Altitude * RadToDeg);
    const std::string shadow = ShadowLengthText(pos.Altitude);
    return dawn + "\r\n" + rise + "\r\n" + noon + "\r\n" + set + "\r\n" + dusk + "\r\n" + "\r\n" +
           "Azimuth:" + "\t" + azimuth + "\r\n" + "Altitude:" + "\t" + altitude + "\r\n" + "\r\n" +
           "Shadow:" + "\t" + shadow;
}
