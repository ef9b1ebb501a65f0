#include "TimeScale.h"

#include <erfa.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <limits>
#include <vector>

namespace {

constexpr double JulianOfDateTimeZero = 2415018.5; // 1899-12-30 00:00
constexpr double SecondsPerDay = 86400;
constexpr double TtMinusTaiSeconds = 32.184;
constexpr double Inf = std::numeric_limits<double>::infinity();

// One piece of the Espenak-Meeus Delta T: for decimal years up to Until, the polynomial in
// u = (year - Origin) / Scale with the coefficients from u^0 up.
struct TDeltaTPiece {
    double Until;
    double Origin;
    double Scale;
    std::array<double, 8> Coefficients;
};

// Five Millennium Canon of Solar Eclipses (Espenak & Meeus 2006), section "Polynomial
// expressions for Delta T". The piece of 2050 to 2150, -20 + 32 u^2 - 0.5628 (2150 - y), is
// written in u = (y - 1820) / 100 alone.
constexpr std::array<TDeltaTPiece, 15> EspenakMeeus = {{
    {-500, 1820, 100, {-20, 0, 32}},
    {500, 0, 100, {10583.6, -1014.41, 33.78311, -5.952053, -0.1798452, 0.022174192, 0.0090316521}},
    {1600,
     1000,
     100,
     {1574.2, -556.01, 71.23472, 0.319781, -0.8503463, -0.005050998, 0.0083572073}},
    {1700, 1600, 1, {120, -0.9808, -0.01532, 1.0 / 7129}},
    {1800, 1700, 1, {8.83, 0.1603, -0.0059285, 0.00013336, -1.0 / 1174000}},
    {1860,
     1800,
     1,
     {13.72, -0.332447, 0.0068612, 0.0041116, -0.00037436, 0.0000121272, -0.0000001699,
      0.000000000875}},
    {1900, 1860, 1, {7.62, 0.5737, -0.251754, 0.01680668, -0.0004473624, 1.0 / 233174}},
    {1920, 1900, 1, {-2.79, 1.494119, -0.0598939, 0.0061966, -0.000197}},
    {1941, 1920, 1, {21.20, 0.84493, -0.076100, 0.0020936}},
    {1961, 1950, 1, {29.07, 0.407, -1.0 / 233, 1.0 / 2547}},
    {1986, 1975, 1, {45.45, 1.067, -1.0 / 260, -1.0 / 718}},
    {2005, 2000, 1, {63.86, 0.3345, -0.060374, 0.0017275, 0.000651814, 0.00002373599}},
    {2050, 2000, 1, {62.92, 0.32217, 0.005589}},
    {2150, 1820, 100, {-205.724, 56.28, 32}},
    {Inf, 1820, 100, {-20, 0, 32}},
}};

// The years over which the shift that meets the leap-second era fades in before it and out
// after it.
constexpr double FadeInYears = 10;
constexpr double FadeOutYears = 25;

double Polynomial(const std::array<double, 8>& c, double u) {
    double sum = 0;
    for (auto k = c.rbegin(); k != c.rend(); ++k)
        sum = sum * u + *k;
    return sum;
}

// The decimal year of a moment: 2000.0 at 2000-01-01 00:00, in Gregorian years.
double DecimalYear(TDateTime utc) {
    constexpr TDateTime Year2000 = 36526;
    return 2000 + (utc - Year2000) / 365.2425;
}

// TAI - UTC from ERFA's table for the UTC date of the moment (from 1972 on, the table's
// value holds from the first day of a month to the first of the month of its next change).
double TableLeapSeconds(TDateTime utc) {
    int year = 0, month = 0, day = 0;
    double fraction = 0, taiMinusUtc = 0;
    eraJd2cal(JulianOfDateTimeZero, utc, &year, &month, &day, &fraction);
    eraDat(year, month, day, fraction, &taiMinusUtc);
    return taiMinusUtc;
}

// A change of ERFA's table: TAI - UTC from a UTC midnight on, until the next change.
struct TLeapStep {
    TDateTime From;
    double TaiMinusUtc;
};

// The table's changes from 1972 to the end of the leap-second era, read once from eraDat at
// the first of every month (where the table changes); a constant of the library, the same
// for every caller.
const std::vector<TLeapStep>& LeapSteps() {
    static const std::vector<TLeapStep> steps = [] {
        std::vector<TLeapStep> found;
        for (int year = 1972;; ++year)
            for (int month = 1; month <= 12; ++month) {
                const TDateTime first = EncodeDate(year, month, 1);
                if (first >= LeapSecondEraEnd())
                    return found;
                const double value = TableLeapSeconds(first);
                if (found.empty() || value != found.back().TaiMinusUtc)
                    found.push_back({first, value});
            }
    }();
    return steps;
}

// TAI - UTC at a moment of the leap-second era: the value of the last change at or before it,
// the table's own value for the moment's date.
double LeapSeconds(TDateTime utc) {
    const std::vector<TLeapStep>& steps = LeapSteps();
    const auto after = std::upper_bound(steps.begin(), steps.end(), utc,
                                        [](TDateTime t, const TLeapStep& s) { return t < s.From; });
    return after == steps.begin() ? TableLeapSeconds(utc) : std::prev(after)->TaiMinusUtc;
}

double TableTtMinusUtc(TDateTime utc) {
    return TtMinusTaiSeconds + LeapSeconds(utc);
}

// What the table gives less what the polynomials give, at the era's first moment and at its
// end (the table's last value there).
struct TEraShifts {
    double AtStart;
    double AtEnd;
};

TEraShifts EraShifts() {
    const TDateTime start = LeapSecondEraStart(), end = LeapSecondEraEnd();
    return {TableTtMinusUtc(start) - EspenakMeeusDeltaTSeconds(DecimalYear(start)),
            TableTtMinusUtc(end - 1) - EspenakMeeusDeltaTSeconds(DecimalYear(end))};
}

} // namespace

double EspenakMeeusDeltaTSeconds(double year) {
    // The first piece that reaches past the year; the last one for a year that is not a number.
    auto piece = std::upper_bound(EspenakMeeus.begin(), EspenakMeeus.end() - 1, year,
                                  [](double y, const TDeltaTPiece& p) { return y < p.Until; });
    return Polynomial(piece->Coefficients, (year - piece->Origin) / piece->Scale);
}

TDateTime LeapSecondEraStart() {
    static const TDateTime start = EncodeDate(1972, 1, 1);
    return start;
}

TDateTime LeapSecondEraEnd() {
    static const TDateTime end = [] {
        int year = 1972;
        double taiMinusUtc = 0;
        while (eraDat(year, 1, 1, 0, &taiMinusUtc) == 0)
            ++year;
        return EncodeDate(year, 1, 1);
    }();
    return end;
}

double TtMinusUtcSeconds(TDateTime utc) {
    static const TEraShifts shifts = EraShifts();
    const TDateTime start = LeapSecondEraStart(), end = LeapSecondEraEnd();
    if (utc >= start && utc < end)
        return TableTtMinusUtc(utc);
    const double year = DecimalYear(utc);
    const double model = EspenakMeeusDeltaTSeconds(year);
    if (utc < start) {
        const double yearsBefore = DecimalYear(start) - year;
        return model + shifts.AtStart * std::max(0.0, 1 - yearsBefore / FadeInYears);
    }
    const double yearsAfter = year - DecimalYear(end);
    return model + shifts.AtEnd * std::max(0.0, 1 - yearsAfter / FadeOutYears);
}

TTimeScales TimeScalesOf(TDateTime utc) {
    return {{JulianOfDateTimeZero, utc},
            {JulianOfDateTimeZero, utc + TtMinusUtcSeconds(utc) / SecondsPerDay}};
}
