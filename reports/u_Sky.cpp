/*
 * Converts the engine's angles to the degrees of the reports and writes the event line that the
 * Sun and Moon reports share.
 */
#include "u_Sky.h"

#include "../astronomy/Lumitra.h"
#include "../platform/TextFormat.h"
#include "../tools/u_CommonTools.h"
#include "../tools/u_DateTimeTools.h"

#include <numbers>

double AzimuthFromNorth(double azimuth) {
    // South, 0, gives 180; west, pi/2, gives 270; east, -pi/2, gives 90.
    return (azimuth + std::numbers::pi) * RadToDeg;
}

double Degrees(double radians) {
    return radians * RadToDeg;
}

double RightAscensionDegrees(double ra) {
    const double degrees = ra * RadToDeg;
    // For example, -pi/2 is -90 degrees and becomes 270.
    const double turned = degrees < 0 ? degrees + 360 : degrees;
    // A tiny negative angle rounds to 360 when turned; -0 becomes 0.
    return turned >= 360 ? 0.0 : turned + 0.0;
}

std::string EventLine(const char* label, const TMaybeEvent& event, double offset,
                      const std::string& suffix) {
    if (!event)
        return Format("%s:\t - ", label);
    return Format("%s:\t%s [az: %.2f%s%s]", label, LocalTimeText(event->Time, offset),
                  event->Azimuth, DegreeSign, suffix);
}
