/*
 * Turns the engine's Moon figures for a moment and a place into one record, from which the report
 * text is written and the phase picture painted. ComputeMoonRecord does the astronomy: rise and
 * set, the place and light at the moment, and the phase a day later, which MoonPhaseIndex needs to
 * pick the name. MoonReport and DrawMoonPhase each have a form that takes a finished record, so
 * text and picture can share one computation. The picture is painted upright by PaintMoonPhase,
 * then turned by the angle from MoonTurnAngle.
 */
#include "u_Moon.h"

#include "../astronomy/Lumitra.h"
#include "../platform/TextFormat.h"
#include "../tools/u_CommonTools.h"
#include "../tools/u_DateTimeTools.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// The order carries meaning: index 2 * i belongs to PhaseThresholds[i], and the odd entries are
// the stretches between, so the two tables must change together.
const std::array<const char*, 8> MoonPhaseNames = {
    "New Moon",  "Waxing Crescent", "First Quarter", "Waxing Gibbous",
    "Full Moon", "Waning Gibbous",  "Last Quarter",  "Waning Crescent",
};

// Must stay ascending, as MoonPhaseIndex stops at the first match. 1.0 is the new moon again: its
// i of 4 gives 8, which wraps to 0.
const std::array<double, 5> PhaseThresholds = {0.0, 0.25, 0.5, 0.75, 1.0};

int MoonPhaseIndex(double p0, double p1) {
    if (p0 > p1)
        return 0; // the phase starts again from 0 within the day: a new moon
    int index = 0;
    for (std::size_t i = 0; i < PhaseThresholds.size(); ++i) {
        const double t = PhaseThresholds[i];
        // From 0.23 to 0.26 the range holds 0.25, at i = 1, which gives 2, "First Quarter".
        if (p0 <= t && t <= p1) {
            index = 2 * static_cast<int>(i);
            break;
        }
        // From 0.10 to 0.13 the range ends short of 0.25, so i = 1 gives 1, "Waxing Crescent".
        if (p0 < t) {
            index = 2 * static_cast<int>(i) - 1;
            break;
        }
    }
    // A phase below 0 lies just before a new moon: -1 is the last name, "Waning Crescent".
    return (index % 8 + 8) % 8;
}

namespace {

TMaybeEvent MoonEventAt(TDateTime time, const TObserver& place) {
    // A time of 0 marks a rise or set that was not found; it must not reach the position code as a
    // real moment.
    if (time == 0)
        return std::nullopt;
    const TMoonPosition p = ComputeMoonAzimuthAltitude(time, place);
    return TSkyEvent{time, AzimuthFromNorth(p.Azimuth), Degrees(p.Altitude)};
}

} // namespace

TMoonRecord ComputeMoonRecord(TDateTime utc, double lat, double lng) {
    const TObserver place = ObserverAt(lat, lng);
    const TMoonTimes times = ComputeMoonTimes(utc, lat, lng);
    const TMoonNow now = ComputeMoonNow(utc, place);
    const TMoonPosition& pos = now.Position;
    const TMoonIllumination& illum = now.Illumination;
    // The name looks a day ahead: a principal phase reached within it names it.
    const double nextPhase = ComputeMoonIllumination(AddDays(utc, 1)).Phase;
    const int index = MoonPhaseIndex(illum.Phase, nextPhase);
    // ShadowLength and MoonTurnAngle take the engine's radians, while the angles stored beside
    // them are turned into degrees first.
    return {
        .Rise = MoonEventAt(times.Rise, place),
        .Set = MoonEventAt(times.Set, place),
        .Azimuth = AzimuthFromNorth(pos.Azimuth),
        .Altitude = Degrees(pos.Altitude),
        .Distance = pos.Distance,
        .ParallacticAngle = Degrees(pos.ParallacticAngle),
        .Fraction = illum.Fraction,
        .Phase = illum.Phase,
        .PhaseIndex = index,
        .PhaseName = MoonPhaseNames[index],
        .BrightLimbAngle = Degrees(illum.Angle),
        .Shadow = ShadowLength(pos.Altitude),
        .RightAscension = RightAscensionDegrees(now.Coords.RA),
        .Declination = Degrees(now.Coords.Dec),
        .PictureAngle = MoonTurnAngle(illum.Angle, pos.ParallacticAngle),
    };
}

std::string MoonReport(const TMoonRecord& moon, double offset) {
    const std::string rise = EventLine("Rise", moon.Rise, offset, "");
    const std::string set = EventLine("Set", moon.Set, offset, "");
    const std::string azimuth = Format("%.2f", moon.Azimuth);
    const std::string altitude = Format("%.2f", moon.Altitude);
    const std::string distance = Format("%.0f km", moon.Distance);
    const std::string parallactic = Format("%.6f", moon.ParallacticAngle);
    const std::string fraction = Format("%.2f%%", moon.Fraction * 100);
    const std::string phase = Format("%.2f [%s]", moon.Phase, moon.PhaseName);
    const std::string angle = Format("%.2f", moon.BrightLimbAngle);
    const std::string shadow = ShadowText(moon.Shadow);
    return rise + "\r\n" + set + "\r\n" + "\r\n" + "Azimuth:" + "\t" + azimuth + "\r\n" +
           "Altitude:" + "\t" + altitude + "\r\n" + "Distance:" + "\t" + distance + "\r\n" +
           "Parallactic Angle: " + parallactic + "\r\n" + "\r\n" + "Fraction:" + "\t" + fraction +
           "\r\n" + "Phase:" + "\t" + phase + "\r\n" + "Angle:" + "\t" + angle + "\r\n" + "\r\n" +
           "Shadow:" + "\t" + shadow;
}

std::string MoonReport(TDateTime utc, double offset, double lat, double lng) {
    return MoonReport(ComputeMoonRecord(utc, lat, lng), offset);
}

const TColor MoonLitColor = RGB(255, 255, 0);
const TColor MoonDarkColor = RGB(169, 169, 169);

void PaintMoonPhase(TBitmap& bitmap, double phase) {
    const int r = std::min(bitmap.Width(), bitmap.Height()) / 2 - 1;
    for (int d = 0; d < r; ++d) {
        // Half the disk's width d rows from its centre, by Pythagoras: with r = 49, d = 0 gives 49
        // and d = 48 gives sqrt(97), rounded to 10.
        const long e = std::lrint(std::sqrt((long double)(r * r - d * d)));
        bitmap.PenColor = MoonLitColor;
        bitmap.DrawSpan(r + d, r - e, r + e);
        bitmap.DrawSpan(r - d, r - e, r + e);
        const long double pe = (long double)phase;
        const long double e2 = 2.0L * e;
        long s0, l;
        if (phase >= 0.5) { // waning
            // The dark part starts at the right edge, and l, the shadow line's offset from the
            // centre, comes to e * (3 - 4 * phase): e at 0.5, 0 at 0.75 and -e at 1. The span
            // therefore runs from right to left.
            s0 = r + e;
            l = std::lrint((e - (2 * pe) * e2) + e2);
        } else { // waxing, and a phase that is not a number
            // Here the dark part starts at the left edge and l comes to e * (1 - 4 * phase): e at
            // 0, so the whole row is dark, and 0 at 0.25, the left half.
            s0 = r - e;
            l = std::lrint((e2 - (2 * pe) * e2) - e);
        }
        // Grey goes over the yellow rows, so it has to be drawn after them.
        bitmap.PenColor = MoonDarkColor;
        bitmap.DrawSpan(r - d, int(s0), int(r + l));
        bitmap.DrawSpan(r + d, int(s0), int(r + l));
    }
}

double MoonTurnAngle(double brightLimbAngle, double parallacticAngle) {
    double a = brightLimbAngle;
    // A negative angle, or 0, goes in unchanged: -1.2 stays -1.2, while 1.2 becomes about 0.37.
    // The sum is not brought back into one turn.
    if (a > 0)
        a = 1.5707963267948966 - a;
    return a + parallacticAngle;
}

namespace {

// A fresh white bitmap of the image control's size, white its transparent colour, painted
// with the phase, turned by angle radians and handed to the control.
void ShowMoonPhase(TImageControl& image, double phase, double angle) {
    TBitmap bitmap;
    bitmap.SetHeight(image.Height());
    bitmap.SetWidth(image.Width());
    bitmap.Transparent = true;
    bitmap.SetTransparentColor(clWhite);
    bitmap.BrushColor = clWhite;
    // Everything outside the disk must be white, since it is the colour that makes it transparent;
    // the rotation is given the same white.
    bitmap.FillRect(0, 0, bitmap.Width(), bitmap.Height());

    PaintMoonPhase(bitmap, phase);
    RotateBitmap(bitmap, false, clWhite, float(angle));

    // The control is first changed here, once the bitmap is complete.
    image.SetPicture(bitmap);
    image.SetTransparent(true);
}

} // namespace

void DrawMoonPhase(TImageControl& image, TDateTime date, double lat, double lng) {
    const TMoonNow now = ComputeMoonNow(date, ObserverAt(lat, lng));
    ShowMoonPhase(image, now.Illumination.Phase,
                  MoonTurnAngle(now.Illumination.Angle, now.Position.ParallacticAngle));
}

void DrawMoonPhase(TImageControl& image, const TMoonRecord& moon) {
    ShowMoonPhase(image, moon.Phase, moon.PictureAngle);
}
