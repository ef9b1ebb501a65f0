#include "u_Moon.h"

#include "../astronomy/Lumitra.h"
#include "../platform/TextFormat.h"
#include "../tools/u_CommonTools.h"
#include "../tools/u_DateTimeTools.h"

#include <algorithm>
#include <cmath>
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
    return MoonReportOf(ComputeMoonNow(utc, lat, lng), utc, offset, lat, lng);
}

std::string MoonReportOf(const TMoonNow& now, TDateTime utc, double offset, double lat,
                         double lng) {
    const TObserver place = ObserverAt(lat, lng);
    auto MoonEventLine = [&](const char* name, TDateTime time) {
        if (time == 0)
            return Format("%s:\t - ", name);
        const TMoonPosition p = ComputeMoonPosition(time, place);
        return Format("%s:\t%s [az: %.2f%s]", name, LocalTimeText(time, offset),
                      (p.Azimuth + std::numbers::pi) * RadToDeg, DegreeSign);
    };
    auto MoonPhaseText = [&](double phase) {
        const double p1 = ComputeMoonIllumination(AddDays(utc, 1)).Phase;
        return Format("%.2f [%s]", phase, MoonPhaseNames[MoonPhaseIndex(phase, p1)]);
    };

    const TMoonTimes times = ComputeMoonTimes(utc, lat, lng);
    const TMoonPosition& pos = now.Position;
    const TMoonIllumination& illum = now.Illumination;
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

const TColor MoonLitColor = RGB(255, 255, 0);
const TColor MoonDarkColor = RGB(169, 169, 169);

void PaintMoonPhase(TBitmap& bitmap, double phase) {
    const int r = std::min(bitmap.Width(), bitmap.Height()) / 2 - 1;
    for (int d = 0; d < r; ++d) {
        const long e = std::lrint(std::sqrt((long double)(r * r - d * d)));
        bitmap.PenColor = MoonLitColor;
        bitmap.DrawSpan(r + d, r - e, r + e);
        bitmap.DrawSpan(r - d, r - e, r + e);
        const long double pe = (long double)phase;
        const long double e2 = 2.0L * e;
        long s0, l;
        if (phase >= 0.5) { // waning
            s0 = r + e;
            l = std::lrint((e - (2 * pe) * e2) + e2);
        } else { // waxing, and a phase that is not a number
            s0 = r - e;
            l = std::lrint((e2 - (2 * pe) * e2) - e);
        }
        bitmap.PenColor = MoonDarkColor;
        bitmap.DrawSpan(r - d, int(s0), int(r + l));
        bitmap.DrawSpan(r + d, int(s0), int(r + l));
    }
}

double MoonTurnAngle(double brightLimbAngle, double parallacticAngle) {
    double a = brightLimbAngle;
    if (a > 0)
        a = 1.5707963267948966 - a;
    return a + parallacticAngle;
}

void DrawMoonPhase(TImageControl& image, TDateTime date, double lat, double lng) {
    DrawMoonPhaseOf(image, ComputeMoonNow(date, lat, lng));
}

void DrawMoonPhaseOf(TImageControl& image, const TMoonNow& now) {
    TBitmap bitmap;
    bitmap.SetHeight(image.Height());
    bitmap.SetWidth(image.Width());
    bitmap.Transparent = true;
    bitmap.SetTransparentColor(clWhite);
    bitmap.BrushColor = clWhite;
    bitmap.FillRect(0, 0, bitmap.Width(), bitmap.Height());

    PaintMoonPhase(bitmap, now.Illumination.Phase);

    const double a = MoonTurnAngle(now.Illumination.Angle, now.Position.ParallacticAngle);
    RotateBitmap(bitmap, false, clWhite, float(a));

    image.SetPicture(bitmap);
    image.SetTransparent(true);
}
