#include "astronomy/BuiltSunNodes.h"
#include "astronomy/Precise.h"

#include <erfa.h>

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace {

constexpr double Second = 1.0 / 86400;
constexpr double ArcSecond = 1.0 / 3600; // degrees

// A UTC moment written "YYYY-MM-DD HH:MM:SS.sss"; "" is 0, an event that does not happen.
TDateTime Utc(const char* text) {
    if (*text == '\0')
        return 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;
    double second = 0;
    const int fields =
        std::sscanf(text, "%d-%d-%d %d:%d:%lf", &year, &month, &day, &hour, &minute, &second);
    EXPECT_EQ(fields, 6) << text;
    return EncodeDate(year, month, day) + (hour * 3600 + minute * 60 + second) / 86400;
}

// The angle between two vectors, in degrees.
double DegreesBetween(const TVector& a, const TVector& b) {
    const TVector c{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
                    a[0] * b[1] - a[1] * b[0]};
    const double dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    return std::atan2(std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]), dot) * RadToDeg;
}

// The difference of two angles in degrees, brought into (-180, 180].
double AngleDifference(double a, double b) {
    return std::remainder(a - b, 360.0);
}

// Places and moments from 1900 to 2100, each at the place's mean noon, with PyEphem 4.1.4's
// values (Observer with pressure 0; epoch of date; elevation the height):
// - the Sun: transit nearest the moment, and by previous_rising / next_setting from the
//   transit with use_center=True, sunrise and sunset at horizon -0:50, civil dawn at -6,
//   astronomical dusk at -18;
// - the Moon: the first next_rising and next_setting inside the moment's UTC day at horizon
//   -0:34 (upper limb); at the moment its topocentric az and alt, geocentric g_ra, g_dec and
//   earth_distance of a Moon computed for the date alone, and its phase / 100 (the lit
//   fraction); the parallactic angle from the topocentric ha and dec, and the bright limb's
//   position angle (radians) from the geocentric g_ra, g_dec of the Sun and the Moon, both by
//   the standard formulas.
// A moment "" is an event that PyEphem does not find in that day.
struct TPlace {
    const char* Name;
    double Lat;
    double Lng;
    double Height;
};

struct TSunReference {
    const char* Noon;
    const char* Sunrise;
    const char* Sunset;
    const char* CivilDawn;
    const char* AstronomicalDusk;
};

struct TMoonEventsReference {
    const char* Rise;
    const char* Set;
};

struct TMoonReference {
    double Azimuth;
    double Altitude;
    double RA;
    double Dec;
    double Distance;
    double Fraction;
    double ParallacticAngle;
    double LimbAngle;
};

struct TReference {
    TPlace Where;
    const char* Moment;
    TSunReference Sun;
    TMoonEventsReference MoonEvents;
    TMoonReference Moon;
};

const TReference References[] = {
    {{"Berlin", 52.52, 13.405, 34},
     "2024-03-15 11:06:22.800",
     {"2024-03-15 11:15:09.027", "2024-03-15 05:19:52.895", "2024-03-15 17:11:26.331",
      "2024-03-15 04:45:56.693", "2024-03-15 19:06:56.124"},
     {"2024-03-15 07:06:34.036", ""},
     {90.7830, 31.8543, 61.6856, 24.9217, 377889.4, 0.32310, -41.886, -1.7874}},
    {{"Sydney", -33.87, 151.21, 0},
     "1950-07-01 01:55:09.600",
     {"1950-07-01 01:58:41.713", "1950-06-30 21:00:55.294", "1950-07-01 06:56:33.158",
      "1950-06-30 20:33:16.265", "1950-07-01 08:25:47.918"},
     {"1950-07-01 08:19:21.168", "1950-07-01 23:06:42.662"},
     {200.3466, -28.4984, 298.5212, -25.5457, 369568.1, 0.97691, 161.468, 1.6365}},
    {{"Quito", -0.18, -78.47, 2850},
     "2000-01-01 17:13:52.800",
     {"2000-01-01 17:17:16.214", "2000-01-01 11:13:13.965", "2000-01-01 23:21:18.342",
      "2000-01-01 10:50:45.422", "2000-01-02 00:36:11.037"},
     {"2000-01-01 07:13:41.305", "2000-01-01 19:35:04.911"},
     {256.0463, 32.7850, 224.9839, -11.6952, 403030.9, 0.21274, 82.490, 1.9204}},
    {{"Reykjavik", 64.15, -21.94, 0},
     "1910-12-21 13:27:45.600",
     {"1910-12-21 13:25:40.854", "1910-12-21 11:22:24.711", "1910-12-21 15:28:55.217",
      "1910-12-21 10:02:58.326", "1910-12-21 18:57:34.315"},
     {"1910-12-21 22:51:09.646", "1910-12-21 14:10:35.656"},
     {292.8134, 3.3290, 160.2985, 13.6325, 383641.2, 0.68883, 24.337, 1.9214}},
    {{"Cape Town", -33.92, 18.42, 0},
     "2099-06-21 10:46:19.200",
     {"2099-06-21 10:48:22.993", "2099-06-21 05:51:33.405", "2099-06-21 15:45:12.839",
      "2099-06-21 05:23:48.595", "2099-06-21 17:14:43.275"},
     {"2099-06-21 08:29:01.025", "2099-06-21 18:44:33.689"},
     {39.9901, 20.8731, 130.2057, 22.5300, 370227.6, 0.09834, -144.511, -1.4071}},
    {{"Honolulu", 21.31, -157.86, 0},
     "1975-10-10 22:31:26.400",
     {"1975-10-10 22:18:29.667", "1975-10-10 16:25:17.024", "1975-10-11 04:11:24.782",
      "1975-10-10 16:02:58.951", "1975-10-11 05:25:16.046"},
     {"1975-10-10 22:04:17.796", "1975-10-10 08:27:34.585"},
     {114.0197, 4.8096, 274.0744, -19.9320, 385496.5, 0.38746, -65.159, -1.6132}},
    {{"New York", 40.71, -74.01, 10},
     "2050-02-14 16:56:02.400",
     {"2050-02-14 17:10:05.482", "2050-02-14 11:50:49.697", "2050-02-14 22:29:54.587",
      "2050-02-14 11:22:44.314", "2050-02-15 00:01:53.510"},
     {"2050-02-14 05:21:27.946", "2050-02-14 15:29:37.006"},
     {257.8215, -15.8271, 231.1498, -18.8116, 385828.2, 0.52420, 51.761, 1.8230}},
    {{"Tokyo", 35.68, 139.69, 40},
     "1900-04-01 02:41:14.400",
     {"1900-04-01 02:45:23.339", "1900-03-31 20:29:11.353", "1900-04-01 09:02:10.534",
      "1900-03-31 20:03:32.204", "1900-04-01 10:29:03.317"},
     {"1900-04-01 21:38:00.472", "1900-04-01 10:50:32.109"},
     {141.6503, 63.6675, 25.2372, 14.2749, 362502.8, 0.02451, -31.278, -2.1317}},
    {{"Anchorage", 61.2, -149.9, 30},
     "2080-09-09 21:59:36.000",
     {"2080-09-09 21:56:29.786", "2080-09-09 15:14:28.217", "2080-09-10 04:36:56.834",
      "2080-09-09 14:29:35.830", "2080-09-10 07:24:16.233"},
     {"2080-09-09 07:21:24.590", "2080-09-09 04:37:33.310"},
     {247.5137, 40.0990, 119.0114, 25.7194, 364448.3, 0.19502, 29.430, 1.8315}},
    {{"Lhasa", 29.65, 91.1, 3650},
     "2010-11-11 05:55:36.000",
     {"2010-11-11 05:39:35.918", "2010-11-11 00:16:26.299", "2010-11-11 11:02:26.894",
      "2010-11-10 23:51:24.773", "2010-11-11 12:24:16.405"},
     {"2010-11-11 04:53:12.668", "2010-11-11 15:39:50.322"},
     {121.6054, 10.8869, 292.9130, -20.1637, 393543.0, 0.27175, -52.312, -1.7406}},
};

// How far from PyEphem the engine may stand. Over 1000 random cases from 1900 to 2100 the
// largest differences were 0.4 s for the Sun's events, 2.1 s for the Moon's, 0.005 degrees for
// the Moon's place (eraMoon98 is good to a few arcseconds), 10 km for its distance and 0.02
// percentage points for the lit fraction.
constexpr double SunEventTolerance = 1 * Second;
constexpr double MoonEventTolerance = 5 * Second;
constexpr double MoonPlaceTolerance = 0.01;  // degrees
constexpr double MoonDistanceTolerance = 20; // km
constexpr double FractionTolerance = 0.0005;
constexpr double ParallacticTolerance = 0.05; // degrees
constexpr double LimbAngleTolerance = 0.002;  // radians

void ExpectEvent(TDateTime found, const char* expected, double tolerance, const char* what,
                 const char* place) {
    const TDateTime reference = Utc(expected);
    if (reference == 0)
        EXPECT_EQ(found, 0) << place << ": " << what << " should not happen";
    else
        EXPECT_NEAR(found, reference, tolerance) << place << ": " << what;
}

} // namespace

// ---- time scales

TEST(PreciseTime, DeltaTFollowsThePublishedValues) {
    // Delta T = TT - UT1 at the start of the year, in seconds, as the Astronomical Almanac
    // tabulates it (from 2020 the IERS values).
    const struct {
        int Year;
        double DeltaT;
    } published[] = {
        {1900, -2.72}, {1905, 3.86},  {1910, 10.46}, {1915, 17.20}, {1920, 21.16}, {1925, 23.62},
        {1930, 24.02}, {1935, 23.93}, {1940, 24.33}, {1945, 26.77}, {1950, 29.15}, {1955, 31.07},
        {1960, 33.15}, {1965, 35.73}, {1970, 40.18}, {1975, 45.48}, {1980, 50.54}, {1985, 54.34},
        {1990, 56.86}, {1995, 60.78}, {2000, 63.83}, {2005, 64.69}, {2010, 66.07}, {2015, 67.64},
        {2020, 69.36}, {2024, 69.20},
    };
    for (const auto& p : published)
        EXPECT_NEAR(TtMinusUtcSeconds(EncodeDate(p.Year, 1, 1)), p.DeltaT, 1.0) << p.Year;
}

TEST(PreciseTime, LeapSecondsInsideTheEra) {
    const struct {
        const char* Moment;
        double TtMinusUtc;
    } cases[] = {
        {"1972-01-01 00:00:00", 42.184}, {"1972-06-30 23:59:59", 42.184},
        {"1972-07-01 00:00:00", 43.184}, {"1999-12-31 12:00:00", 64.184},
        {"2016-12-31 23:59:59", 68.184}, {"2017-01-01 00:00:00", 69.184},
        {"2025-12-31 23:59:59", 69.184},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(TtMinusUtcSeconds(Utc(c.Moment)), c.TtMinusUtc, 1e-9) << c.Moment;
}

// Every moment of the era takes ERFA's own TAI - UTC for its date: each day's first and last
// millisecond and its noon, from 1972 to the era's end.
TEST(PreciseTime, LeapSecondsAreErfasForEveryDayOfTheEra) {
    const auto erfa = [](TDateTime utc) {
        int year = 0, month = 0, day = 0;
        double fraction = 0, taiMinusUtc = 0;
        eraJd2cal(2415018.5, utc, &year, &month, &day, &fraction);
        EXPECT_EQ(eraDat(year, month, day, fraction, &taiMinusUtc), 0) << utc;
        return 32.184 + taiMinusUtc;
    };
    constexpr double Millisecond = 1.0 / 86400000;
    int days = 0;
    for (TDateTime day = LeapSecondEraStart(); day < LeapSecondEraEnd(); day += 1, ++days)
        for (TDateTime utc : {day, day + 0.5, day + 1 - Millisecond})
            ASSERT_EQ(TtMinusUtcSeconds(utc), erfa(utc)) << utc;
    EXPECT_GT(days, 19000);
}

TEST(PreciseTime, NoJumpWhereTheLeapSecondEraBeginsOrEndsOrTheShiftFades) {
    const TDateTime start = LeapSecondEraStart(), end = LeapSecondEraEnd();
    EXPECT_EQ(start, EncodeDate(1972, 1, 1));
    EXPECT_GE(end, EncodeDate(2026, 1, 1)); // ERFA 2.0 vouches for its table through 2025
    // One millisecond apart, the scale may move by the rate of Delta T (some seconds a year),
    // nowhere by a jump.
    const TDateTime joins[] = {start, end, start - 3652.425, end + 25 * 365.2425};
    for (TDateTime join : joins) {
        const double before = TtMinusUtcSeconds(join - 0.001 * Second);
        const double after = TtMinusUtcSeconds(join);
        EXPECT_NEAR(after, before, 1e-6) << join;
    }
    // The shift fades: at the fade's ends the scale is the polynomials' own.
    EXPECT_NEAR(TtMinusUtcSeconds(EncodeDate(1950, 1, 1)), EspenakMeeusDeltaTSeconds(1950), 0.01);
    EXPECT_NEAR(TtMinusUtcSeconds(EncodeDate(2080, 1, 1)), EspenakMeeusDeltaTSeconds(2080), 0.01);
}

TEST(PreciseTime, DeltaTChangesSlowlyFrom1900To2100) {
    // Delta T has never changed by more than about 1.5 s a year, and the polynomials grow by
    // 2.4 s a year by 2100: no year of the scale, the joins included, moves by more.
    for (int year = 1900; year < 2100; ++year) {
        const double step = TtMinusUtcSeconds(EncodeDate(year + 1, 1, 1)) -
                            TtMinusUtcSeconds(EncodeDate(year, 1, 1));
        EXPECT_LT(std::fabs(step), 2.5) << year;
    }
}

TEST(PreciseTime, EspenakMeeusPiecesMeet) {
    // The published pieces meet within a few tenths of a second; a wrong coefficient would
    // show as a jump.
    const double joins[] = {-500, 500,  1600, 1700, 1800, 1860, 1900,
                            1920, 1941, 1961, 1986, 2005, 2050, 2150};
    for (double year : joins)
        EXPECT_NEAR(EspenakMeeusDeltaTSeconds(year), EspenakMeeusDeltaTSeconds(year - 1e-9), 0.3)
            << year;
    // Far from today the long-term parabola -20 + 32 u^2, u = (year - 1820) / 100.
    EXPECT_NEAR(EspenakMeeusDeltaTSeconds(-1000), -20 + 32 * 28.2 * 28.2, 1e-6);
    EXPECT_NEAR(EspenakMeeusDeltaTSeconds(3000), -20 + 32 * 11.8 * 11.8, 1e-6);
}

TEST(PreciseTime, TheScalesOfAMoment) {
    const TDateTime t = Utc("2010-06-01 06:00:00");
    const TTimeScales s = TimeScalesOf(t);
    EXPECT_EQ(s.Ut1.Origin + s.Ut1.Days, t + 2415018.5);
    EXPECT_NEAR((s.Tt.Days - t) * 86400, 66.184, 1e-6);
}

// ---- the interpolated sky

TEST(PreciseSky, InterpolationStaysWithinThreeHundredthsOfAnArcsecondOfErfa) {
    // Moments across the centuries, at leap seconds, at the end of the leap-second table, and
    // outside the years of the built Sun nodes; the Moon's distance too, which its direction
    // alone would not show.
    const char* centres[] = {"1900-01-02 00:00:00", "1955-05-05 05:05:05", "2017-01-01 00:00:00",
                             "2025-12-31 18:00:00", "2099-12-30 12:00:00", "0700-03-03 03:00:00",
                             "1799-12-31 20:00:00", "2201-01-01 04:00:00", "8888-08-08 08:00:00"};
    for (const char* centre : centres) {
        const TDateTime c = Utc(centre);
        const TPreciseSky sky = PreciseSkyOver({c - 1.5, c + 1.5});
        for (int k = 0; k <= 120; ++k) {
            const TDateTime t = c - 1.5 + 3.0 * k / 120;
            const TSkyState direct = SkyStateAt(t), interpolated = SkyStateOf(sky, t);
            EXPECT_LT(DegreesBetween(direct.Sun, interpolated.Sun), 0.03 * ArcSecond)
                << centre << k;
            EXPECT_LT(DegreesBetween(direct.Moon, interpolated.Moon), 0.03 * ArcSecond)
                << centre << k;
            const auto norm = [](const TVector& v) { return std::hypot(v[0], v[1], v[2]); };
            EXPECT_LT(std::fabs(norm(direct.Moon) - norm(interpolated.Moon)), 0.02) // km
                << centre << k;
            EXPECT_LT(
                std::fabs(std::remainder(direct.SiderealTime - interpolated.SiderealTime, TwoPi)) *
                    RadToDeg,
                0.03 * ArcSecond)
                << centre << k;
        }
    }
}

// The Sun's nodes written when the program was built are ERFA's, bit for bit, from the first
// to the last, and they reach from before 1800 to after 2200.
TEST(PreciseSky, TheBuiltSunNodesAreErfas) {
    const TBuiltNodes& built = BuiltSunNodes;
    ASSERT_GT(built.Count, 2u);
    EXPECT_LE(double(built.FirstIndex) * SunStepDays, EncodeDate(1800, 1, 1) - SunStepDays);
    EXPECT_GE(double(built.FirstIndex + std::int64_t(built.Count) - 1) * SunStepDays,
              EncodeDate(2201, 1, 1) + SunStepDays);
    for (std::size_t i = 0; i < built.Count; i += i + 37 < built.Count ? 37 : built.Count - 1 - i) {
        const std::int64_t index = built.FirstIndex + std::int64_t(i);
        const TMotionNode erfa = SunMotionAt(double(index) * SunStepDays);
        ASSERT_NE(BuiltSunNode(index), nullptr) << index;
        EXPECT_EQ(BuiltSunNode(index)->Position, erfa.Position) << index;
        EXPECT_EQ(BuiltSunNode(index)->Velocity, erfa.Velocity) << index;
        if (i == built.Count - 1)
            break;
    }
    EXPECT_EQ(BuiltSunNode(built.FirstIndex - 1), nullptr);
    EXPECT_EQ(BuiltSunNode(built.FirstIndex + std::int64_t(built.Count)), nullptr);
}

TEST(PreciseSky, SkiesOverDifferentSpansAgreeWhereTheyMeet) {
    const TDateTime t = Utc("2031-08-14 10:15:00");
    const TPreciseSky a = PreciseSkyOver({t - 3, t + 0.1}), b = PreciseSkyOver({t, t + 9});
    const TSkyState sa = SkyStateOf(a, t), sb = SkyStateOf(b, t);
    EXPECT_EQ(sa.Moon, sb.Moon);
    EXPECT_EQ(sa.Sun, sb.Sun);
    EXPECT_EQ(sa.SiderealTime, sb.SiderealTime);
}

// Whether two skies hold the same nodes, bit for bit.
bool SameNodes(const TPreciseSky& a, const TPreciseSky& b) {
    const auto same = [](const TMotionNode& x, const TMotionNode& y) {
        return x.Position == y.Position && x.Velocity == y.Velocity;
    };
    if (a.Covered.Start != b.Covered.Start || a.Covered.End != b.Covered.End ||
        a.SunFirst != b.SunFirst || a.FrameFirst != b.FrameFirst || a.MoonFirst != b.MoonFirst ||
        a.Sun.size() != b.Sun.size() || a.Moon.size() != b.Moon.size() ||
        a.Frame.size() != b.Frame.size())
        return false;
    for (std::size_t i = 0; i < a.Sun.size(); ++i)
        if (!same(a.Sun[i], b.Sun[i]))
            return false;
    for (std::size_t i = 0; i < a.Frame.size(); ++i)
        if (a.Frame[i].Matrix != b.Frame[i].Matrix ||
            a.Frame[i].EquationOfOrigins != b.Frame[i].EquationOfOrigins ||
            a.Frame[i].Obliquity != b.Frame[i].Obliquity)
            return false;
    for (std::size_t i = 0; i < a.Moon.size(); ++i)
        if (!same(a.Moon[i], b.Moon[i]))
            return false;
    return true;
}

// A sky built on kept nodes is the sky built anew, whatever the nodes kept before: spans
// that touch, overlap, lie apart or inside one another, in any order, and with bounds so
// small that the kept nodes are emptied again and again.
TEST(PreciseSky, ASkyOnKeptNodesIsTheSkyBuiltAnew) {
    const TDateTime t = Utc("2031-08-14 10:15:00");
    const TUtcSpan spans[] = {
        {t, t + 1},
        {t + 1, t + 2},
        {t - 0.5, t + 0.5},
        {t + 40, t + 41.3},
        {t - 3, t + 9},
        {t + 0.2, t + 0.4},
        {t - 36500, t - 36499},
        {t + 1e-9, t + 1},
        {t + 2, t + 2},
        // Before the day count's origin (negative node indices) and in the year 1.
        {Utc("1899-12-29 18:00:00"), Utc("1899-12-31 06:00:00")},
        {Utc("0001-01-03 00:00:00"), Utc("0001-01-05 00:00:00")}};
    for (const std::size_t slow : {std::size_t(1) << 15, std::size_t(3)})
        for (const std::size_t moon : {std::size_t(1) << 17, std::size_t(5)}) {
            TSkyNodes nodes;
            nodes.MaxSunNodes = slow;
            nodes.MaxFrameNodes = slow;
            nodes.MaxMoonNodes = moon;
            for (int round = 0; round < 2; ++round)
                for (const TUtcSpan& span : spans) {
                    const TPreciseSky kept = PreciseSkyOver(span, nodes);
                    EXPECT_TRUE(SameNodes(kept, PreciseSkyOver(span)))
                        << span.Start - t << " " << slow << " " << moon;
                    EXPECT_LE(nodes.Sun.size(), std::max(slow, kept.Sun.size()));
                    EXPECT_LE(nodes.Frame.size(), std::max(slow, kept.Frame.size()));
                    EXPECT_LE(nodes.Moon.size(), std::max(moon, kept.Moon.size()));
                }
        }
}

// Skies built by several threads at once on shared nodes are the skies built anew, whichever
// thread computed a node, with the store's bounds as they are and so small that its shards are
// emptied again and again.
TEST(PreciseSky, ASkyOnSharedNodesIsTheSkyBuiltAnew) {
    const TDateTime t = Utc("1987-03-01 00:00:00");
    for (const std::size_t moon : {std::size_t(1) << 17, std::size_t(64)}) {
        TSharedSkyNodes shared;
        for (TSkyNodeShard& shard : shared.Shards)
            shard.Nodes.MaxMoonNodes = moon;
        std::vector<std::thread> threads;
        std::vector<int> wrong(8, 0);
        for (int k = 0; k < 8; ++k)
            threads.emplace_back([&, k] {
                for (int i = 0; i < 40; ++i) {
                    const TDateTime start = t + (k * 7 + i * 13) % 97 - 40 + 0.37 * i;
                    const TUtcSpan span{start, start + 0.5 + i % 3};
                    wrong[k] += !SameNodes(PreciseSkyOver(span, shared), PreciseSkyOver(span));
                }
            });
        for (std::thread& thread : threads)
            thread.join();
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(wrong[k], 0) << "thread " << k << ", bound " << moon;
    }
}

TEST(PreciseSky, AMomentOutsideTheSkyIsAnError) {
    const TDateTime t = Utc("2024-05-01 00:00:00");
    const TPreciseSky sky = PreciseSkyOver({t, t + 1});
    EXPECT_NO_THROW(SkyStateOf(sky, t - SkyMarginDays));
    EXPECT_NO_THROW(SkyStateOf(sky, t + 1 + SkyMarginDays));
    EXPECT_THROW(SkyStateOf(sky, t - 2 * SkyMarginDays), std::out_of_range);
    EXPECT_THROW(SkyStateOf(sky, t + 1.5), std::out_of_range);
    EXPECT_THROW(SkyStateOf(sky, NAN), std::out_of_range);
    EXPECT_THROW(PreciseSkyOver({t, t - 1}), std::invalid_argument);
}

// A sky covers the spans inside the one it was built over, and no span that reaches past it,
// even by a second or into its margin, where the functions given that span may look.
TEST(PreciseSky, ASkyCoversTheSpansInsideItsOwn) {
    const TDateTime t = Utc("2026-07-21 05:00:00");
    const double second = 1.0 / 86400;
    const TPreciseSky sky = PreciseSkyOver({t, t + 3});
    const struct {
        TUtcSpan Span;
        bool Covered;
    } cases[] = {
        {{t, t + 3}, true},
        {{t + 1, t + 2}, true},
        {{t, t}, true},
        {{t + 3, t + 3}, true},
        {{t - second, t + 1}, false},
        {{t + 1, t + 3 + second}, false},
        {{t - SkyMarginDays / 2, t + 1}, false},
        {{t + 2, t + 3 + SkyMarginDays / 2}, false},
        {{t - SkyMarginDays, t}, false},
        {{t - 1, t + 4}, false},
        {{t + 5, t + 6}, false},
        {{t, NAN}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkyCovers(sky, c.Span), c.Covered)
            << (c.Span.Start - t) * 86400 << " s to " << (c.Span.End - t) * 86400 << " s";
}

// ---- positions

TEST(PrecisePositions, TheMoonAsPyEphemSeesIt) {
    for (const TReference& r : References) {
        const TPreciseMoonPosition m =
            PreciseMoonPosition(Utc(r.Moment), r.Where.Lat, r.Where.Lng, r.Where.Height);
        const double cosAlt = std::cos(r.Moon.Altitude * DegToRad);
        EXPECT_NEAR(AngleDifference(m.Azimuth, r.Moon.Azimuth) * cosAlt, 0, MoonPlaceTolerance)
            << r.Where.Name;
        EXPECT_NEAR(m.GeometricAltitude, r.Moon.Altitude, MoonPlaceTolerance) << r.Where.Name;
        const double cosDec = std::cos(r.Moon.Dec * DegToRad);
        EXPECT_NEAR(AngleDifference(m.RightAscension, r.Moon.RA) * cosDec, 0, MoonPlaceTolerance)
            << r.Where.Name;
        EXPECT_NEAR(m.Declination, r.Moon.Dec, MoonPlaceTolerance) << r.Where.Name;
        EXPECT_NEAR(m.Distance, r.Moon.Distance, MoonDistanceTolerance) << r.Where.Name;
        EXPECT_NEAR(m.ParallacticAngle, r.Moon.ParallacticAngle, ParallacticTolerance)
            << r.Where.Name;
        EXPECT_GE(m.Azimuth, 0);
        EXPECT_LT(m.Azimuth, 360);
        const TMoonIllumination i = PreciseMoonIllumination(Utc(r.Moment));
        EXPECT_NEAR(i.Fraction, r.Moon.Fraction, FractionTolerance) << r.Where.Name;
        EXPECT_NEAR(i.Angle, r.Moon.LimbAngle, LimbAngleTolerance) << r.Where.Name;
    }
}

TEST(PrecisePositions, TheMoonIsRefractedAsTheClassicEngineRefractsIt) {
    // The classic formula lifts an altitude of 0 (and every one below) by 0.48396 degrees, one
    // of 31.85 degrees by 0.0270 and one of 63.7 degrees by 0.0084: less as the Moon climbs.
    for (const TReference& r : References) {
        const TPreciseMoonPosition m =
            PreciseMoonPosition(Utc(r.Moment), r.Where.Lat, r.Where.Lng, r.Where.Height);
        const double lift = m.Altitude - m.GeometricAltitude;
        if (m.GeometricAltitude <= 0)
            EXPECT_NEAR(lift, 0.48396, 1e-5) << r.Where.Name;
        else
            EXPECT_TRUE(lift > 0.0075 && lift < 0.48396) << r.Where.Name << " " << lift;
    }
    const TDateTime t = Utc("2024-03-15 11:06:22.800"); // Berlin's Moon at 31.85 degrees
    EXPECT_NEAR(PreciseMoonPosition(t, 52.52, 13.405, 34).Altitude -
                    PreciseMoonPosition(t, 52.52, 13.405, 34).GeometricAltitude,
                0.0270, 0.0002);
}

// The events' azimuths and altitudes, taken alone, are the positions' own, bit for bit.
TEST(PrecisePositions, TheHorizonPlaceAloneIsThePositions) {
    const TDateTime t = Utc("2031-08-14 10:15:00");
    const TPreciseSky sky = PreciseSkyOver({t, t + 2});
    for (const double lat : {-70.0, 0.0, 51.48, 89.9})
        for (int k = 0; k <= 48; ++k) {
            const TPreciseObserver place = PreciseObserverAt(lat, 17 * k - 180, 100);
            const TDateTime at = t + k / 24.0;
            const TSkyState state = SkyStateOf(sky, at);
            const TPreciseSunPosition sun = PreciseSunPosition(state, place);
            const TPreciseMoonPosition moon = PreciseMoonPosition(state, place);
            const THorizonPlace s = PreciseSunHorizonPlace(sky, place, at);
            const THorizonPlace m = PreciseMoonHorizonPlace(sky, place, at);
            EXPECT_EQ(s.Azimuth, sun.Azimuth) << lat << " " << k;
            EXPECT_EQ(s.Altitude, sun.Altitude) << lat << " " << k;
            EXPECT_EQ(m.Azimuth, moon.Azimuth) << lat << " " << k;
            EXPECT_EQ(m.Altitude, moon.Altitude) << lat << " " << k;
        }
}

TEST(PrecisePositions, TheSunAtNoonStandsOnTheMeridian) {
    for (const TReference& r : References) {
        const TPreciseSunPosition s =
            PreciseSunPosition(Utc(r.Sun.Noon), r.Where.Lat, r.Where.Lng, r.Where.Height);
        // Due south where the Sun culminates south of the zenith, due north otherwise.
        const double meridian = r.Where.Lat > s.Declination ? 180 : 0;
        EXPECT_NEAR(AngleDifference(s.Azimuth, meridian), 0, 0.01) << r.Where.Name;
        EXPECT_NEAR(s.Altitude, 90 - std::fabs(r.Where.Lat - s.Declination), 0.01) << r.Where.Name;
        EXPECT_NEAR(s.Distance / 149597870.7, 1, 0.0175) << r.Where.Name;
    }
}

// ---- the Sun's events

TEST(PreciseSunEvents, AsPyEphemFindsThem) {
    for (const TReference& r : References) {
        const TSunTimes t =
            PreciseSunTimes(Utc(r.Moment), r.Where.Lat, r.Where.Lng, r.Where.Height);
        ExpectEvent(t[SolarNoon].Time, r.Sun.Noon, SunEventTolerance, "noon", r.Where.Name);
        ExpectEvent(t[Sunrise].Time, r.Sun.Sunrise, SunEventTolerance, "sunrise", r.Where.Name);
        ExpectEvent(t[Sunset].Time, r.Sun.Sunset, SunEventTolerance, "sunset", r.Where.Name);
        ExpectEvent(t[CivilDawn].Time, r.Sun.CivilDawn, SunEventTolerance, "civil dawn",
                    r.Where.Name);
        ExpectEvent(t[AstronomicalDusk].Time, r.Sun.AstronomicalDusk, SunEventTolerance,
                    "astronomical dusk", r.Where.Name);
    }
}

TEST(PreciseSunEvents, EachEventStandsAtItsAngleInDayOrder) {
    for (const TReference& r : References) {
        const TDateTime moment = Utc(r.Moment);
        const TPreciseSky sky =
            PreciseSkyOver(PreciseSolarDaySpan(moment, r.Where.Lat, r.Where.Lng));
        const TPreciseObserver place = PreciseObserverAt(r.Where.Lat, r.Where.Lng, r.Where.Height);
        const TPreciseSolarDay day = PreciseSolarDayOf(sky, place, moment);
        const TSunTimes t = PreciseSunTimes(sky, place, day);
        EXPECT_EQ(t[SolarMidnight].Time, day.MidnightBefore);
        EXPECT_NEAR(day.MidnightAfter - day.MidnightBefore, 1, 2.0 / 1440) << r.Where.Name;
        for (std::size_t i = Sunrise; i < t.size(); ++i) {
            EXPECT_EQ(t[i].Angle, PreciseDefaultSunTimes[i].Angle);
            EXPECT_EQ(t[i].IsRise, PreciseDefaultSunTimes[i].IsRise);
            if (t[i].Time == 0)
                continue;
            const TPreciseSunPosition s = PreciseSunPosition(SkyStateOf(sky, t[i].Time), place);
            EXPECT_NEAR(s.Altitude, t[i].Angle, 0.0005) << r.Where.Name << " entry " << i;
            if (t[i].IsRise) {
                EXPECT_GT(t[i].Time, day.MidnightBefore) << r.Where.Name << " entry " << i;
                EXPECT_LT(t[i].Time, day.Noon) << r.Where.Name << " entry " << i;
            } else {
                EXPECT_GT(t[i].Time, day.Noon) << r.Where.Name << " entry " << i;
                EXPECT_LT(t[i].Time, day.MidnightAfter) << r.Where.Name << " entry " << i;
            }
        }
        // Noon is the highest the Sun stands that day.
        for (double minutes : {-10.0, 10.0})
            EXPECT_LT(
                PreciseSunPosition(SkyStateOf(sky, day.Noon + minutes / 1440), place).Altitude,
                day.NoonAltitude)
                << r.Where.Name;
    }
    EXPECT_NEAR(PreciseDefaultSunTimes[Sunrise].Angle, -50.0 / 60, 1e-15);
    EXPECT_EQ(PreciseDefaultSunTimes[EndOfSunrise].Angle, -0.3);
}

TEST(PreciseSunEvents, TheSolarDayIsTheClassicEnginesDay) {
    // Moments from just after one lower transit to just before the next ask for the same day,
    // in both engines.
    const double lat = 40.71, lng = -74.01;
    const TDateTime noon = ComputeSunTimes(Utc("2050-02-14 17:00:00"), lat, lng)[SolarNoon].Time;
    for (double hours : {-11.9, -6.0, 0.0, 6.0, 11.9}) {
        const TDateTime moment = noon + hours / 24;
        const TSunTimes classic = ComputeSunTimes(moment, lat, lng);
        const TSunTimes precise = PreciseSunTimes(moment, lat, lng, 0);
        EXPECT_NEAR(precise[SolarNoon].Time, classic[SolarNoon].Time, 2.0 / 1440) << hours;
        EXPECT_NEAR(precise[SolarMidnight].Time, classic[SolarMidnight].Time, 2.0 / 1440) << hours;
    }
}

TEST(PreciseSunEvents, PolarDaysAndNights) {
    // PyEphem 4.1.4 (pressure 0, use_center) raises AlwaysUpError or NeverUpError for these, or
    // finds a crossing.
    const struct {
        double Lat, Lng;
        const char* Moment;
        double Angle;
        TPairState State;
    } cases[] = {
        {69.65, 18.96, "2024-06-21 11:00:00", PreciseSunriseAltitude, TPairState::AlwaysUp},
        {69.65, 18.96, "2024-12-21 11:00:00", PreciseSunriseAltitude, TPairState::AlwaysDown},
        {69.65, 18.96, "2024-12-21 11:00:00", -6, TPairState::Crosses},
        {60.17, 24.94, "2024-06-21 10:20:00", -18, TPairState::AlwaysUp},
        {60.17, 24.94, "2024-06-21 10:20:00", -6, TPairState::Crosses},
    };
    for (const auto& c : cases) {
        const TSunCrossings x = PreciseSunCrossingsAt(Utc(c.Moment), c.Lat, c.Lng, 0, c.Angle);
        EXPECT_EQ(x.State, c.State) << c.Lat << " " << c.Moment << " " << c.Angle;
        EXPECT_EQ(x.State == TPairState::Crosses, x.Morning != 0 && x.Evening != 0)
            << c.Lat << " " << c.Moment << " " << c.Angle;
    }
    // The table gives 0 where the Sun does not reach an angle.
    const TSunTimes night = PreciseSunTimes(Utc("2024-12-21 11:00:00"), 69.65, 18.96, 0);
    EXPECT_EQ(night[Sunrise].Time, 0);
    EXPECT_EQ(night[Sunset].Time, 0);
    EXPECT_NE(night[CivilDawn].Time, 0);
    EXPECT_NE(night[SolarNoon].Time, 0);
}

// Every crossing that the steps on the hour angle find is the one that halving the bracket
// finds, to a hundredth of a second: places from the equator to within half a degree of a
// pole, on a day of each week of a year, at every angle of the table (the high ones grazed in
// summer), where the steps settle and where halving takes over.
TEST(PreciseSunEvents, EachCrossingIsWhereHalvingFindsIt) {
    const double lats[] = {0,  35, 51.5, 60,   64,  66,    67.5, 70, 75,
                           80, 85, 88,   89.5, -45, -66.5, -70,  -86};
    const auto bisect = [](const auto& f, TDateTime a, TDateTime b) {
        const bool up = f(b) > 0;
        while (b - a > 1e-4 * Second)
            ((f((a + b) / 2) > 0) == up ? b : a) = (a + b) / 2;
        return (a + b) / 2;
    };
    int crossings = 0;
    for (double lat : lats)
        for (int week = 0; week < 53; ++week) {
            const double lng = -170 + 13 * week % 340;
            const TDateTime moment = Utc("2023-01-01 12:00:00") + 7 * week - lng / 360;
            const TPreciseSky sky = PreciseSkyOver(PreciseSolarDaySpan(moment, lat, lng));
            const TPreciseObserver place = PreciseObserverAt(lat, lng, 0);
            const TPreciseSolarDay day = PreciseSolarDayOf(sky, place, moment);
            const TSunTimes t = PreciseSunTimes(sky, place, day);
            for (std::size_t i = Sunrise; i < t.size(); ++i) {
                if (t[i].Time == 0)
                    continue;
                const auto f = [&](TDateTime u) {
                    return PreciseSunPosition(SkyStateOf(sky, u), place).Altitude - t[i].Angle;
                };
                const TDateTime halved = t[i].IsRise ? bisect(f, day.MidnightBefore, day.Noon)
                                                     : bisect(f, day.Noon, day.MidnightAfter);
                EXPECT_NEAR(t[i].Time, halved, 0.01 * Second)
                    << lat << " week " << week << " entry " << i;
                ++crossings;
            }
        }
    EXPECT_GT(crossings, 6000);
}

// ---- the Moon's events

// The Moon's rise height never changes faster than the bound that lets its samples lie apart:
// a minute's change at random places (to 89.9 degrees and 100 km up) and moments from 1800 to
// 2200, against the bound at the place's latitude.
TEST(PreciseMoonEvents, TheRiseHeightChangesNoFasterThanItsBound) {
    std::mt19937_64 random(24);
    std::uniform_real_distribution<double> lat(-89.9, 89.9), lng(-180, 180), height(0, 100000),
        day(EncodeDate(1800, 1, 1), EncodeDate(2200, 12, 31));
    const double minute = 1.0 / 1440;
    double closest = 0; // the largest share of the bound that a change reaches
    for (int i = 0; i < 400; ++i) {
        const TDateTime first = day(random);
        const TPreciseSky sky = PreciseSkyOver({first, first + 1});
        for (int k = 0; k < 50; ++k) {
            const double phi = lat(random);
            const TPreciseObserver place = PreciseObserverAt(phi, lng(random), height(random));
            const TDateTime t = first + k / 50.0;
            const double change = MoonRiseHeight(SkyStateOf(sky, t + minute), place) -
                                  MoonRiseHeight(SkyStateOf(sky, t), place);
            const double share = std::fabs(change) / minute / MoonHeightMostRate(phi);
            EXPECT_LT(share, 1) << phi << " " << t;
            closest = std::max(closest, share);
        }
    }
    // The bound is no wider than it must be: somewhere the height changes nearly as fast.
    EXPECT_GT(closest, 0.8);
}

TEST(PreciseMoonEvents, AsPyEphemFindsThemInTheUtcDay) {
    for (const TReference& r : References) {
        const TDateTime day = DayStart(Utc(r.Moment));
        const TPreciseMoonTimes m =
            PreciseMoonTimes({day, day + 1}, r.Where.Lat, r.Where.Lng, r.Where.Height);
        ExpectEvent(m.Rise, r.MoonEvents.Rise, MoonEventTolerance, "moonrise", r.Where.Name);
        ExpectEvent(m.Set, r.MoonEvents.Set, MoonEventTolerance, "moonset", r.Where.Name);
        EXPECT_EQ(m.State, TPairState::Crosses) << r.Where.Name;
    }
}

TEST(PreciseMoonEvents, AGrazingMoonIsFound) {
    // Days on which the Moon's upper limb clears its horizon by a few thousandths of a degree
    // for some minutes, between two of the search's samples. PyEphem 4.1.4 (pressure 0, horizon
    // -0:34) rises and sets it at these moments; so near the horizon a few arcseconds of place
    // are seconds of time.
    const struct {
        double Lat, Lng;
        const char* Rise;
        const char* Set;
    } cases[] = {
        {65, 100, "2021-01-12 04:27:26.1", "2021-01-12 04:34:58.9"},  // up 7.3 minutes
        {-62, 100, "2024-02-18 12:45:51.1", "2024-02-18 12:56:54.7"}, // up 10.7 minutes
    };
    for (const auto& c : cases) {
        const TDateTime day = DayStart(Utc(c.Rise));
        const TPreciseMoonTimes m = PreciseMoonTimes({day, day + 1}, c.Lat, c.Lng, 0);
        EXPECT_NEAR(m.Rise, Utc(c.Rise), 15 * Second) << c.Rise;
        EXPECT_NEAR(m.Set, Utc(c.Set), 15 * Second) << c.Set;
        EXPECT_EQ(m.State, TPairState::Crosses);
    }
}

TEST(PreciseMoonEvents, StaysDownOrUpAllDay) {
    // 66.0 N 134.059 W on 2006-03-24 the Moon stays below its horizon (its upper limb at most
    // -1.9 degrees); 66 N 25 E on 2025-01-12 above it. PyEphem 4.1.4 raises NeverUpError and
    // AlwaysUpError for them.
    const TDateTime down = Utc("2006-03-24 00:00:00");
    const TPreciseMoonTimes d = PreciseMoonTimes({down, down + 1}, 66.0, -134.059, 0);
    EXPECT_EQ(d.Rise, 0);
    EXPECT_EQ(d.Set, 0);
    EXPECT_EQ(d.State, TPairState::AlwaysDown);
    const TDateTime up = Utc("2025-01-12 00:00:00");
    const TPreciseMoonTimes u = PreciseMoonTimes({up, up + 1}, 66, 25, 0);
    EXPECT_EQ(u.Rise, 0);
    EXPECT_EQ(u.Set, 0);
    EXPECT_EQ(u.State, TPairState::AlwaysUp);
}

TEST(PreciseMoonEvents, EachEventIsACrossingInsideItsSpan) {
    // Sixty local days at Anchorage (UTC-9) on one sky: every event lies in its day, with the
    // Moon below its horizon a minute before a rise and above it a minute after.
    const double lat = 61.2, lng = -149.9;
    const TDateTime first = Utc("2080-09-01 09:00:00");
    const TPreciseSky sky = PreciseSkyOver({first, first + 60});
    const TPreciseObserver place = PreciseObserverAt(lat, lng, 30);
    const auto height = [&](TDateTime t) { return MoonRiseHeight(SkyStateOf(sky, t), place); };
    int rises = 0, sets = 0;
    for (int i = 0; i < 60; ++i) {
        const TUtcSpan span{first + i, first + i + 1};
        const TPreciseMoonTimes m = PreciseMoonTimes(sky, place, span);
        for (const auto& [time, rising] : {std::pair{m.Rise, true}, std::pair{m.Set, false}}) {
            if (time == 0)
                continue;
            EXPECT_TRUE(time >= span.Start && time < span.End) << i;
            EXPECT_EQ(height(time - 1.0 / 1440) < 0, rising) << i;
            EXPECT_EQ(height(time + 1.0 / 1440) > 0, rising) << i;
            EXPECT_NEAR(height(time), 0, 0.001) << i;
            (rising ? rises : sets)++;
        }
    }
    // About 58 of each in 60 days: the Moon comes back some 50 minutes later every day.
    EXPECT_GE(rises, 56);
    EXPECT_GE(sets, 56);
}

// ---- the Moon's quarters

TEST(PreciseQuarters, TheQuartersOfJanuary2024) {
    // PyEphem 4.1.4 next_new_moon and the others; the almanacs give the same minutes.
    const struct {
        int Quarter;
        const char* Moment;
    } expected[] = {
        {0, "2024-01-11 11:57:22"},
        {1, "2024-01-18 03:52:34"},
        {2, "2024-01-25 17:53:57"},
        {3, "2024-02-02 23:17:57"},
    };
    const std::vector<TQuarterMoment> found =
        PreciseQuarterMoments({Utc("2024-01-05 00:00:00"), Utc("2024-02-05 00:00:00")});
    ASSERT_EQ(found.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(found[i].Quarter, expected[i].Quarter);
        EXPECT_NEAR(found[i].Time, Utc(expected[i].Moment), 60 * Second) << expected[i].Moment;
        // The phase stands at the quarter; the limb points west while waxing, east while waning.
        const TMoonIllumination at = PreciseMoonIllumination(found[i].Time);
        EXPECT_NEAR(std::remainder(at.Phase - expected[i].Quarter / 4.0, 1.0), 0, 1e-6);
        const double fractions[] = {0, 0.5, 1, 0.5};
        EXPECT_NEAR(at.Fraction, fractions[expected[i].Quarter], 0.01);
        const TMoonIllumination dayAfter = PreciseMoonIllumination(found[i].Time + 1);
        if (expected[i].Quarter == 0 || expected[i].Quarter == 1)
            EXPECT_LT(dayAfter.Angle, 0) << i;
        else
            EXPECT_GT(dayAfter.Angle, 0) << i;
    }
}

// ---- the seasons

// PyEphem 4.1.4's next_vernal_equinox, next_summer_solstice, next_autumnal_equinox and
// next_winter_solstice (UTC); within a minute, the most that its shorter theory of the Sun
// and its own Delta T leave between the two.
const struct {
    int Season;
    int Year, Month, Day, Hour, Minute, Second, Milli;
} PyEphemSeasons[] = {
    {0, 1901, 3, 21, 7, 23, 46, 930},  {1, 1901, 6, 22, 3, 28, 2, 294},
    {2, 1901, 9, 23, 18, 9, 0, 68},    {3, 1901, 12, 22, 12, 36, 32, 810},
    {0, 1950, 3, 21, 4, 35, 8, 928},   {1, 1950, 6, 21, 23, 36, 11, 684},
    {2, 1950, 9, 23, 14, 43, 37, 585}, {3, 1950, 12, 22, 10, 13, 12, 950},
    {0, 2000, 3, 20, 7, 35, 17, 37},   {1, 2000, 6, 21, 1, 47, 51, 106},
    {2, 2000, 9, 22, 17, 27, 35, 497}, {3, 2000, 12, 21, 13, 37, 17, 994},
    {0, 2024, 3, 20, 3, 6, 22, 311},   {1, 2024, 6, 20, 20, 51, 3, 335},
    {2, 2024, 9, 22, 12, 43, 32, 211}, {3, 2024, 12, 21, 9, 20, 20, 646},
    {0, 2050, 3, 20, 10, 19, 6, 279},  {1, 2050, 6, 21, 3, 32, 35, 377},
    {2, 2050, 9, 22, 19, 27, 57, 64},  {3, 2050, 12, 21, 16, 38, 0, 234},
    {0, 2100, 3, 20, 13, 2, 54, 600},  {1, 2100, 6, 21, 5, 31, 35, 446},
    {2, 2100, 9, 22, 21, 59, 37, 486}, {3, 2100, 12, 21, 19, 49, 57, 607},
};

// Each season falls in exactly one of the days around it, within a minute of PyEphem.
TEST(PreciseSeasons, AgreeWithPyEphemAndFallInOneDay) {
    for (const auto& r : PyEphemSeasons) {
        const TDateTime expected =
            EncodeDateTime({r.Year, r.Month, r.Day, r.Hour, r.Minute, r.Second, r.Milli});
        const TDateTime first = std::floor(expected) - 2 + 0.3;
        const TPreciseSky sky = PreciseSkyOver({first, first + 5});
        std::vector<TSeasonMoment> found;
        for (int i = 0; i < 5; ++i)
            for (const TSeasonMoment& m : PreciseSeasonMoments(sky, {first + i, first + i + 1})) {
                EXPECT_TRUE(m.Time >= first + i && m.Time < first + i + 1);
                found.push_back(m);
            }
        ASSERT_EQ(found.size(), 1u) << r.Year << " " << r.Season;
        EXPECT_EQ(found[0].Season, r.Season) << r.Year;
        EXPECT_NEAR(found[0].Time, expected, 60 * Second) << r.Year << " " << r.Season;
    }
}

// The classic formulas' seasons: four a year, in turn, each where their own longitude of the
// Sun reaches its multiple of 90 degrees. The formulas keep the equinox of 2000, so their
// seasons drift through the calendar over the centuries (in 2024 they fall half a day late).
TEST(ClassicSeasons, FourAYearAtTheFormulasLongitude) {
    for (const int year : {1, 1850, 2024, 9998}) {
        const TDateTime first = EncodeDate(year, 1, 1);
        std::vector<TSeasonMoment> found;
        for (int i = 0; i < 365; ++i)
            for (const TSeasonMoment& m : ClassicSeasonMoments(first + i, first + i + 1)) {
                EXPECT_TRUE(m.Time >= first + i && m.Time < first + i + 1);
                found.push_back(m);
            }
        ASSERT_EQ(found.size(), 4u) << year;
        for (std::size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].Season, (found[0].Season + int(i)) % 4) << year;
            const double l = SunEclipticLongitude(SunMeanAnomaly(DaysSinceJ2000(found[i].Time)));
            EXPECT_NEAR(std::remainder(l / DegToRad - 90.0 * found[i].Season, 360.0), 0, 1e-5)
                << year;
        }
    }
    const std::vector<TSeasonMoment> march2024 =
        ClassicSeasonMoments(EncodeDate(2024, 3, 20), EncodeDate(2024, 3, 21));
    ASSERT_EQ(march2024.size(), 1u);
    EXPECT_EQ(march2024[0].Season, 0);
}

TEST(PreciseQuarters, DaysThatMeetShareTheMomentsOutBetweenThem) {
    const TDateTime first = Utc("2037-03-01 05:00:00");
    const TPreciseSky sky = PreciseSkyOver({first, first + 90});
    const std::vector<TQuarterMoment> whole = PreciseQuarterMoments(sky, {first, first + 90});
    std::vector<TQuarterMoment> daily;
    for (int i = 0; i < 90; ++i)
        for (const TQuarterMoment& q : PreciseQuarterMoments(sky, {first + i, first + i + 1})) {
            EXPECT_TRUE(q.Time >= first + i && q.Time < first + i + 1);
            daily.push_back(q);
        }
    EXPECT_GE(whole.size(), 12u); // 90 days hold twelve or thirteen quarters
    ASSERT_EQ(daily.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) {
        EXPECT_EQ(daily[i].Quarter, static_cast<int>((whole[0].Quarter + i) % 4));
        EXPECT_EQ(daily[i].Quarter, whole[i].Quarter);
        EXPECT_NEAR(daily[i].Time, whole[i].Time, 0.2 * Second);
    }
}

namespace {

// The Earth rotation angle is ERFA's, bit for bit, at moments from the year 1 to 9999.
TEST(PreciseTime, EarthRotationAngleIsErfas) {
    double worst = 0;
    int equal = 0, moments = 0;
    for (TDateTime ut1 = -693593; ut1 < 2958465; ut1 += 37.1234567, ++moments) {
        const double erfa = eraEra00(2415018.5, ut1);
        const double ours = EarthRotationAngle(ut1);
        double gap = std::fabs(ours - erfa);
        gap = std::min(gap, 2 * std::numbers::pi - gap);
        worst = std::max(worst, gap);
        equal += ours == erfa;
        ASSERT_GE(ours, 0) << ut1;
        ASSERT_LT(ours, 2 * std::numbers::pi) << ut1;
    }
    EXPECT_EQ(equal, moments) << "the worst " << worst << " rad apart";
}

} // namespace
