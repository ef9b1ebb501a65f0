// The time scales of the precise engine: UTC as the program's moments give it, Terrestrial
// Time (TT) for the places of the Sun and the Moon, and UT1 for the Earth's rotation.
//
// From 1972-01-01 to the end of ERFA's leap-second table, TT - UTC is the table's TAI - UTC
// plus 32.184 s. Elsewhere UTC stands for UT, and TT - UTC is Delta T = TT - UT1 from the
// polynomials of Espenak and Meeus (NASA, Five Millennium Canon of Solar Eclipses, 2006),
// shifted so that the scale has no jump where the table begins or ends: before 1972 by the
// difference at 1972-01-01 faded in over the ten years before it, after the table by the
// difference at its end faded out over the 25 years after it.
//
// UT1 is taken as UTC everywhere: where UTC has leap seconds the two stay within 0.9 s of each
// other, and elsewhere UTC stands for UT. So Delta T is TT - UTC.
//
// Pure functions, safe from any thread.
#pragma once

#include "../platform/DateTime.h"

// The Julian date of a moment as two parts: the Julian date of the day count's origin
// (1899-12-30 00:00, JD 2415018.5) and the day count itself, as ERFA takes dates.
struct TJulianPair {
    double Origin;
    double Days;
};

// One UTC moment on the two scales the engine needs.
struct TTimeScales {
    TJulianPair Ut1; // the Earth's rotation
    TJulianPair Tt;  // the places of the Sun and the Moon
};

// Delta T = TT - UT1 in seconds by the Espenak-Meeus polynomials alone, for a decimal year
// (2000.0 is 2000-01-01 00:00), any year.
double EspenakMeeusDeltaTSeconds(double year);

// The first and the last moment of the leap-second era: 1972-01-01 00:00 UTC, and the start of
// the first year that ERFA's eraDat calls dubious (five years after its release), where the
// table may have missed leap seconds announced since.
TDateTime LeapSecondEraStart();
TDateTime LeapSecondEraEnd();

// TT - UTC in seconds at a UTC moment: 32.184 s plus the leap seconds in the era above, Delta T
// from the shifted polynomials before and after it.
double TtMinusUtcSeconds(TDateTime utc);

// The UTC moment on the scales UT1 and TT.
TTimeScales TimeScalesOf(TDateTime utc);
