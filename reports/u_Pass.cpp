#include "u_Pass.h"

#include "u_Moon.h"
#include "u_Sun.h"

void RunCalculationPass(const TPassInputs& in, const TPassOutput& out) {
    if (out.BeginMoon)
        out.BeginMoon();
    // The Moon at the moment serves the report and the picture alike.
    const TMoonNow moon = ComputeMoonNow(in.Utc, in.Lat, in.Lon);
    out.MoonText(MoonReportOf(moon, in.Utc, in.Offset, in.Lat, in.Lon));
    DrawMoonPhaseOf(out.Picture, moon);
    if (out.BeginSun)
        out.BeginSun();
    out.SunText(SunReport(in.Utc, in.Offset, in.Lat, in.Lon));
}
