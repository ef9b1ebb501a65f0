/*
 * Computes the Moon, then the Sun, passing each record to its callback; out.Moon and out.Sun must
 * be set, since calling an empty std::function throws.
 */
#include "u_Pass.h"

void RunCalculationPass(const TPassInputs& in, const TPassOutput& out) {
    if (out.BeginMoon)
        out.BeginMoon();
    const TMoonRecord moon = ComputeMoonRecord(in.Utc, in.Lat, in.Lon);
    out.Moon(moon);
    if (out.Picture != nullptr)
        DrawMoonPhase(*out.Picture, moon);
    if (out.BeginSun)
        out.BeginSun();
    out.Sun(ComputeSunRecord(in.Utc, in.Lat, in.Lon));
}
