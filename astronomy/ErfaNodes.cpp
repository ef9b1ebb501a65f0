/*
 * Evaluates ERFA's models for the Sun, the Moon and the frame of date, converting the bodies' au
 * to km.
 */
#include "ErfaNodes.h"

#include <erfa.h>
#include <erfam.h>

namespace {

// Goes to ERFA as the first part of a two-part Julian date, so the day count keeps digits a single
// sum would round away.
constexpr double JulianOfDateTimeZero = 2415018.5; // 1899-12-30 00:00
constexpr double KmPerAu = ERFA_DAU / 1000;

TMotionNode MotionFromAu(const double pv[2][3], double sign) {
    const double k = sign * KmPerAu;
    return {{k * pv[0][0], k * pv[0][1], k * pv[0][2]}, {k * pv[1][0], k * pv[1][1], k * pv[1][2]}};
}

} // namespace

TMotionNode SunMotionAt(double tt) {
    double heliocentric[2][3], barycentric[2][3];
    eraEpv00(JulianOfDateTimeZero, tt, heliocentric, barycentric);
    return MotionFromAu(heliocentric, -1);
}

TMotionNode MoonMotionAt(double tt) {
    double geocentric[2][3];
    eraMoon98(JulianOfDateTimeZero, tt, geocentric);
    return MotionFromAu(geocentric, 1);
}

TFrameNode FrameAt(double tt) {
    double dpsi = 0, deps = 0, epsa = 0;
    double rb[3][3], rp[3][3], rbp[3][3], rn[3][3], rbpn[3][3];
    eraPn00b(JulianOfDateTimeZero, tt, &dpsi, &deps, &epsa, rb, rp, rbp, rn, rbpn);
    double x = 0, y = 0;
    eraBpn2xy(rbpn, &x, &y);
    // The CIO locator from eraS00 depends on the pole's x and y, so they are first taken from this
    // same matrix.
    const double eo = eraEors(rbpn, eraS00(JulianOfDateTimeZero, tt, x, y));
    // Mean obliquity plus the nutation in obliquity gives the true one.
    TFrameNode frame{{}, eo, epsa + deps};
    for (int i = 0; i < 3; ++i)
        frame.Matrix[i] = {rbpn[i][0], rbpn[i][1], rbpn[i][2]};
    return frame;
}
