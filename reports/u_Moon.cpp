#include "u_Moon.h"

#include "../astronomy/Lumitra.h"
#include "../platform/TextFormat.h"
#include "../tools/u_CommonTools.h"
#include "../tools/u_DateTimeTools.h"

#include <numbers>

const std::array<const char*, 8> MoonPhaseNames = {
    "New Moon",  "Waxing Crescent", "First Quarter", "Waxing Gibbous",
    "Full Moon", "Waning Gibbous",  "Last Quarter",  "Waning Crescent",
};

const std::array<double, 5> PhaseThresholds = {0.0, 0.25, 0.5, 0.75, 1.0};

int MoonPhaseIndex(double p0, double p1) {
    if (p0 > p1)
        return 0; // the phase starts again from 0 within the day: a new moon
    int index = 0;
    for (std::size_t i = 0; i < PhaseThresholds.size(); ++i) {
        const double t = PhaseThresholds[i];
        if (p0 <= t && t <= p1) {
            index = 2 * static_cast<int>(i);
            break;
        }
        if (p0 < t) {
            index = 2 * static_cast<int>(i) - 1;
            break;
        }
    }
    // A phase below 0 lies just before a new moon: -1 is the last name, "Waning Crescent".
    return (index % 8 + 8) % 8;
}

std::string MoonReport(TDateTime utc, double offset, double lat, double lng) {
    auto MoonEventLine = [&](const char* name, TDateTime time) {
        if (time == 0)
            return Format("%s:\t - ", name);
        const TMoonPosition p = ComputeMoonPosition(time, lat, lng);
        return Format("%s:\t%s [az: %.2f%s]", name, LocalTimeText(time, offset),
                      (p.Azimuth + std::numbers::pi) * RadToDeg, DegreeSign);
    };
    auto MoonPhaseText = [&](double phase) {
        const double p1 = ComputeMoonIllumination(AddDays(utc, 1)).Phase;
        return Format("%.2f [%s]", phase, MoonPhaseNames[MoonPhaseIndex(phase, p1)]);
    };

    const TMoonTimes times = ComputeMoonTimes(utc, lat, lng);
    const TMoonPosition pos = ComputeMoonPosition(utc, lat, lng);
    const TMoonIllumination illum = ComputeMoonIllumination(utc);
    const std::string rise = MoonEventLine("Rise", times.Rise);
    const std::string set = MoonEventLine("Set", times.Set);
    const std::string azimuth = Format("%.2f", (pos.Azimuth + std::numbers::pi) * RadToDeg);
    const std::string altitude = Format("%.2f", pos.Altitude * RadToDeg);
    const std::string distance = Format("%.0f km", pos.Distance);
    const std::string parallactic = Format("%.6f", pos.ParallacticAngle * RadToDeg);
    const std::string fraction = Format("%.2f%%", illum.Fraction * 100);
    const std::string phase = MoonPhaseText(illum.Phase);
    const std::string angle = Format("%.2f", illum.Angle * RadToDeg);
    const std::string shadow = ShadowLengthText(pos.Altitude);
    return rise + "\r\n" + set + "\r\n" + "\r\n" + "Azimuth:" + "\t" + azimuth + "\r\n" +
           "Altitude:" + "\t" + altitude + "\r\n" + "Distance:" + "\t" + distance + "\r\n" +
           "Parallactic Angle: " + parallactic + "\r\n" + "\r\n" + "Fraction:" + "\t" + fraction +
           "\r\n" + "Phase:" + "\t" + phase + "\r\n" + "Angle:" + "\t" + angle + "\r\n" + "\r\n" +
           "Shadow:" + "\t" + shadow;
}
