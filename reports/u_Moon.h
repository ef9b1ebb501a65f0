// The Moon report: moonrise and moonset in local time with their azimuths, then the Moon's
// azimuth, altitude, distance, parallactic angle, illuminated fraction, phase with its name,
// bright-limb angle and shadow at the moment. The naming of the phase, and the phase picture.
#pragma once

#include "../astronomy/Lumitra.h"
#include "../platform/Bitmap.h"
#include "../platform/DateTime.h"

#include <array>
#include <string>

extern const std::array<const char*, 8> MoonPhaseNames;
extern const std::array<double, 5> PhaseThresholds;

// The index into MoonPhaseNames for the phase p0 at a moment and p1 a day later: a principal
// phase reached within that day names it, otherwise the phase between. Always 0 to 7.
int MoonPhaseIndex(double p0, double p1);

// The report text for a UTC moment, the UTC offset in hours used to print local times, and a
// place in degrees. Thirteen lines joined by "\r\n", none after the last.
std::string MoonReport(TDateTime utc, double offset, double lat, double lng);
// The same from the Moon at the moment, computed once for the report and the picture.
std::string MoonReportOf(const TMoonNow& now, TDateTime utc, double offset, double lat, double lng);

extern const TColor MoonLitColor;  // yellow
extern const TColor MoonDarkColor; // grey

// Paints the disk of radius r = min(width, height) / 2 - 1 centred on pixel (r, r), row by
// row: yellow, then the dark part in grey from the phase. Nothing when r <= 0.
void PaintMoonPhase(TBitmap& bitmap, double phase);

// The angle, in radians, by which the phase picture is turned: from the bright-limb angle
// (pi/2 - a when it is positive) plus the parallactic angle.
double MoonTurnAngle(double brightLimbAngle, double parallacticAngle);

// The Moon's phase at a UTC moment, painted as a yellow disk with its dark part grey on white,
// turned by the bright-limb and parallactic angles of the place (degrees), into a bitmap of
// the image control's size; white is its transparent colour. The control keeps its previous
// picture when a step fails.
void DrawMoonPhase(TImageControl& image, TDateTime date, double lat, double lng);
void DrawMoonPhaseOf(TImageControl& image, const TMoonNow& now);
