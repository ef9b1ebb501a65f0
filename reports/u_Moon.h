// The Moon of one pass as a record of every value, decided, and the Moon report written from
// it: moonrise and moonset in local time with their azimuths, then the Moon's azimuth,
// altitude, distance, parallactic angle, illuminated fraction, phase with its name,
// bright-limb angle and shadow at the moment. The naming of the phase, and the phase picture.
#pragma once

#include "../astronomy/Lumitra.h"
#include "../platform/Bitmap.h"
#include "../platform/DateTime.h"
#include "u_Sky.h"

#include <array>
#include <optional>
#include <string>

extern const std::array<const char*, 8> MoonPhaseNames;
extern const std::array<double, 5> PhaseThresholds;

// The index into MoonPhaseNames for the phase p0 at a moment and p1 a day later: a principal
// phase reached within that day names it, otherwise the phase between. Always 0 to 7.
int MoonPhaseIndex(double p0, double p1);

// Everything the engine gives of the Moon for a UTC moment and a place.
struct TMoonRecord {
    TMaybeEvent Rise; // within the UTC day of the moment; none when not found
    TMaybeEvent Set;
    // At the moment, seen from the place:
    double Azimuth;          // degrees from the north through the east, 0 to 360
    double Altitude;         // degrees, with the refraction correction
    double Distance;         // kilometres between the centres of Earth and Moon
    double ParallacticAngle; // degrees
    // The illumination at the moment:
    double Fraction;              // 0 new to 1 full
    double Phase;                 // 0 new, 0.25 first quarter, 0.5 full, 0.75 last quarter
    int PhaseIndex;               // into MoonPhaseNames, from the phase now and a day later
    const char* PhaseName;        // MoonPhaseNames[PhaseIndex]
    double BrightLimbAngle;       // degrees, negative while waxing
    std::optional<double> Shadow; // metres, of a one-metre stick; none while the Moon is down
    double RightAscension;        // geocentric, degrees, 0 to 360
    double Declination;           // degrees
    double PictureAngle;          // radians: the turn of the phase picture (MoonTurnAngle)
};

// The record for a UTC moment and a place in degrees.
TMoonRecord ComputeMoonRecord(TDateTime utc, double lat, double lng);

// The report text with local times at the offset (hours): thirteen lines joined by "\r\n",
// none after the last.
std::string MoonReport(const TMoonRecord& moon, double offset);
// The same for a UTC moment and a place in degrees.
std::string MoonReport(TDateTime utc, double offset, double lat, double lng);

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
// The same from a record's phase and turning angle.
void DrawMoonPhase(TImageControl& image, const TMoonRecord& moon);
