#include "ExpectConvertError.h"
#include "astronomy/Lumitra.h"
#include "platform/TextConvert.h"
#include "tools/u_DateTimeTools.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <gtest/gtest.h>
#include <numbers>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double OneSecond = 1.0 / 86400;

// An angle brought into (-pi, pi].
double Reduced(double a) {
    double r = std::remainder(a, 2 * Pi);
    return r <= -Pi ? r + 2 * Pi : r;
}

TEST(TimeScale, JulianDates) {
    EXPECT_EQ(JulianDateOf(0), 2415018.5);
    EXPECT_EQ(JulianDateOf(36526.5), J2000);
    EXPECT_EQ(DaysSinceJ2000(36526.5), 0);
    EXPECT_EQ(JulianDateOf(-693593.5), 1721425.0);
    EXPECT_EQ(DaysSinceJ2000(36525.25), -1.25);
    EXPECT_EQ(DateTimeOfJulian(J2000), 36526.5);
    EXPECT_EQ(DateTimeOfJulian(1721425.0), -693593.5);
    EXPECT_EQ(DateTimeOfJulian(std::nextafter(5373484.0, 0)),
              std::nextafter(5373484.0, 0) - 2415018.5);
}

TEST(TimeScale, OutsideTheCalendarIsAnError) {
    struct Case {
        double jd;
        const char* message;
    } cases[] = {
        {5373484.0, "5373484.00 Julian cannot be represented as a DateTime"},
        {std::nextafter(1721425.0, 0), "1721425.00 Julian cannot be represented as a DateTime"},
        {1721424.0, "1721424.00 Julian cannot be represented as a DateTime"},
        {-1e6, "-1000000.00 Julian cannot be represented as a DateTime"},
        {1e20, "100000000000000000000.00 Julian cannot be represented as a DateTime"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(RaisesConvertError([&] { DateTimeOfJulian(c.jd); }, c.message)) << c.jd;
    }
}

TEST(SunPosition, FifteenDegreesEastIsOneTwelfthOfATurn) {
    const double d = 8938.02;
    const double west = SiderealAngle(d, -10 * DegToRad); // 10 E
    const double east = SiderealAngle(d, -25 * DegToRad); // 25 E
    EXPECT_NEAR(east - west, Pi / 12, 1e-10);             // the angle is large: ulps of 1e-11
}

TEST(SunPosition, DueSouthIsAzimuthZero) {
    EXPECT_EQ(HorizonAzimuth(0, 52 * DegToRad, 10 * DegToRad), 0);
    EXPECT_NEAR(HorizonAltitude(0, 52 * DegToRad, 10 * DegToRad), 48 * DegToRad, 1e-12);
    // West of the meridian the azimuth grows toward +pi/2.
    EXPECT_GT(HorizonAzimuth(0.5, 52 * DegToRad, 10 * DegToRad), 0);
}

TEST(SunPosition, AtThePoles) {
    const TDateTime moments[] = {45464.52083, 45627.51, 36526.5, -100000.3};
    for (TDateTime t : moments) {
        const double d = DaysSinceJ2000(t);
        const TEquatorialCoords sc = SunEquatorialCoords(d);
        const double H = SiderealAngle(d, 17 * DegToRad) - sc.RA; // 17 W
        const TSunPosition north = ComputeSunPosition(t, 90, -17);
        EXPECT_NEAR(north.Altitude, sc.Dec, 1e-12);
        EXPECT_NEAR(std::remainder(north.Azimuth - Reduced(H), 2 * Pi), 0, 1e-9);
        const TSunPosition south = ComputeSunPosition(t, -90, -17);
        EXPECT_NEAR(south.Altitude, -sc.Dec, 1e-12);
        EXPECT_NEAR(std::remainder(south.Azimuth - Reduced(Pi - H), 2 * Pi), 0, 1e-9);
        EXPECT_TRUE(std::isfinite(north.Azimuth) && std::isfinite(south.Azimuth));
    }
}

TEST(Positions, AzimuthAloneIsThePositionsToTheBit) {
    for (double lat = -90; lat <= 90; lat += 4.7)
        for (TDateTime t = -693593.3; t < 2958465; t += 9091.7 + lat) {
            const TObserver o = ObserverAt(lat, 3.3 * lat - 17);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(ComputeSunAzimuth(t, o)),
                      std::bit_cast<std::uint64_t>(ComputeSunPosition(t, o).Azimuth))
                << lat << " " << t;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(ComputeMoonAzimuth(t, o)),
                      std::bit_cast<std::uint64_t>(ComputeMoonPosition(t, o).Azimuth))
                << lat << " " << t;
        }
}

TEST(SunPosition, EquatorialCoordsAtTheSolstice) {
    // Around 2024-06-20 20:51 UTC the Sun stands at its northern turning point.
    const TEquatorialCoords sc = SunEquatorialCoords(DaysSinceJ2000(45463.869));
    EXPECT_NEAR(sc.Dec, EarthObliquity, 1e-4);
    EXPECT_NEAR(sc.RA, Pi / 2, 0.01);
}

// Values of tests/reference/lumitra_reference.py for 2024-06-21 12:30 UTC at 52.52 N 13.405 E.
TEST(SunTimes, OrdinaryDayAgreesWithTheReferenceComputation) {
    const double expected[14] = {45464.46491243597,
                                 45463.96491243597,
                                 45464.114185214974,
                                 45464.81563965697,
                                 45464.11744975671,
                                 45464.81237511523,
                                 45464.07929519145,
                                 45464.850529680494,
                                 45464.02131715696,
                                 45464.90850771498,
                                 0,
                                 0,
                                 45464.15318421181,
                                 45464.77664066013};
    const TSunTimes times = ComputeSunTimes(45464.520833333336, 52.52, 13.405);
    for (int i = 0; i < 14; ++i) {
        EXPECT_NEAR(times[i].Time, expected[i], 1e-9) << i;
        EXPECT_EQ(times[i].Angle, DefaultSunTimes[i].Angle);
        EXPECT_EQ(times[i].IsRise, DefaultSunTimes[i].IsRise);
    }
    const TSunPosition p = ComputeSunPosition(45464.520833333336, 52.52, 13.405);
    EXPECT_NEAR(p.Azimuth, 0.6270314152939392, 1e-12);
    EXPECT_NEAR(p.Altitude, 0.9955510982627958, 1e-12);
}

TEST(SunTimes, MidLatitudeSummerDayFillsEveryEntryInOrder) {
    const TSunTimes t = ComputeSunTimes(45464.5, 45, 10);
    const double noon = t[SolarNoon].Time;
    EXPECT_EQ(t[SolarMidnight].Time, DateTimeOfJulian(JulianDateOf(noon) - 0.5));
    EXPECT_NEAR(t[SolarNoon].Time - t[SolarMidnight].Time, 0.5, 1e-9);
    for (int i = 2; i < 14; i += 2) {
        ASSERT_NE(t[i].Time, 0) << i;
        ASSERT_NE(t[i + 1].Time, 0) << i;
        EXPECT_LT(t[i].Time, noon);
        EXPECT_GT(t[i + 1].Time, noon);
        EXPECT_NEAR((t[i].Time + t[i + 1].Time) / 2, noon, 1e-9);
    }
    // The deeper the angle, the earlier the morning event.
    EXPECT_LT(t[AstronomicalDawn].Time, t[NauticalDawn].Time);
    EXPECT_LT(t[NauticalDawn].Time, t[CivilDawn].Time);
    EXPECT_LT(t[CivilDawn].Time, t[Sunrise].Time);
    EXPECT_LT(t[Sunrise].Time, t[EndOfSunrise].Time);
    EXPECT_LT(t[EndOfSunrise].Time, t[EndOfGoldenHour].Time);
    // The Sun stands at each entry's altitude at its moment, within the closed form's slack.
    for (int i = 2; i < 14; ++i)
        EXPECT_NEAR(ComputeSunPosition(t[i].Time, 45, 10).Altitude / DegToRad, t[i].Angle, 0.25)
            << i;
}

TEST(SunTimes, PolarDayAndPolarNight) {
    const TSunTimes day = ComputeSunTimes(45464.5, 78.22, 15.65);
    EXPECT_NE(day[SolarNoon].Time, 0);
    EXPECT_NE(day[SolarMidnight].Time, 0);
    for (int i = 2; i <= 11; ++i)
        EXPECT_EQ(day[i].Time, 0) << i;
    EXPECT_EQ(day[EndOfGoldenHour].Time, 0); // at 78 N the Sun stays above 6 degrees too
    EXPECT_EQ(day[StartOfGoldenHour].Time, 0);
    const TSunTimes high = ComputeSunTimes(45464.5, 68, 15);
    EXPECT_NE(high[EndOfGoldenHour].Time, 0); // at 68 N it sinks below 6 degrees but not below 0
    EXPECT_EQ(high[Sunrise].Time, 0);

    const TSunTimes night = ComputeSunTimes(45647.5, 70, 19);
    for (int i : {2, 3, 4, 5, 12, 13})
        EXPECT_EQ(night[i].Time, 0) << i;
    for (int i : {6, 7, 8, 9, 10, 11})
        EXPECT_NE(night[i].Time, 0) << i;
    EXPECT_NE(night[SolarNoon].Time, 0);
}

// The solar day follows the moment: east of Greenwich a late UTC evening already belongs to
// the next solar day; west of it the evening events fall on the next UTC date.
TEST(SunTimes, SolarDaySwitchEastAndWest) {
    const double lng = 120;
    // Mean transit at 120 E is near 04:00 UTC, so the switch lies near 16:00 UTC.
    const TSunTimes before = ComputeSunTimes(45464 + 15.5 / 24, 30, lng);
    const TSunTimes after = ComputeSunTimes(45464 + 16.5 / 24, 30, lng);
    EXPECT_NEAR(after[SolarNoon].Time - before[SolarNoon].Time, 1, 0.01);
    EXPECT_NEAR(before[SolarNoon].Time, 45464 + 4.0 / 24, 0.02);

    const TSunTimes west = ComputeSunTimes(45464.5, 40, -120);
    EXPECT_EQ(DayStart(west[SolarNoon].Time), 45464);
    EXPECT_EQ(DayStart(west[SolarMidnight].Time), 45464);
    EXPECT_EQ(DayStart(west[Sunset].Time), 45465); // sunset after midnight UTC
    EXPECT_EQ(DayStart(west[CivilDusk].Time), 45465);
}

TEST(SunTimes, EarlierResultsDoNotSurvive) {
    TSunTimes times = ComputeSunTimes(45464.5, 45, 10);
    times = ComputeSunTimes(45464.5, 78.22, 15.65);
    EXPECT_EQ(times[Sunrise].Time, 0);
    TSunTimes dirty;
    for (TSunTimeEntry& e : dirty)
        e = {99, 123, true};
    InitSunTimes(dirty);
    for (int i = 0; i < 14; ++i) {
        EXPECT_EQ(dirty[i].Time, 0);
        EXPECT_EQ(dirty[i].Angle, DefaultSunTimes[i].Angle);
        EXPECT_EQ(dirty[i].IsRise, DefaultSunTimes[i].IsRise);
    }
}

TEST(SunTimes, EndsOfTheCalendar) {
    EXPECT_THROW(ComputeSunTimes(2958465.4, 0, 0), EConvertError);
    EXPECT_NO_THROW(ComputeSunTimes(2958464.5, 0, 0));
    EXPECT_NO_THROW(ComputeSunTimes(-693592.0, 0, 0));
    EXPECT_THROW(ComputeSunTimes(-693593.5, 0, -100), EConvertError);
}

// Sunrise and sunset at Greenwich on 2024-03-20 as widely published (06:03 and 18:14 GMT);
// the closed form lies within two minutes of them.
TEST(SunTimes, AgreesWithPublishedTimes) {
    const TSunTimes t = ComputeSunTimes(EncodeDate(2024, 3, 20) + 0.5, 51.4769, 0);
    EXPECT_NEAR(t[Sunrise].Time, EncodeDate(2024, 3, 20) + EncodeTime(6, 3, 0, 0), 120 * OneSecond);
    EXPECT_NEAR(t[Sunset].Time, EncodeDate(2024, 3, 20) + EncodeTime(18, 14, 0, 0),
                120 * OneSecond);
}

} // namespace

namespace {

// The geometric altitude of the Moon, from the shared formulas.
double GeometricMoonAltitude(TDateTime t, double lat, double lng) {
    const double d = DaysSinceJ2000(t);
    const TMoonCoords m = ComputeMoonCoords(d);
    return HorizonAltitude(SiderealAngle(d, -lng * DegToRad) - m.RA, lat * DegToRad, m.Dec);
}

TEST(MoonPosition, RefractionLiftsTheUnclampedAltitude) {
    // The lift at altitude 0: 0.0002967 / tan(0.00312536 / 0.08901179), about 0.48 degrees.
    const double liftAtHorizon = 0.0002967 / std::tan(0.00312536 / 0.08901179);
    EXPECT_NEAR(liftAtHorizon / DegToRad, 0.484, 0.001);
    int below = 0, nearFortyFive = 0;
    for (TDateTime t = 45292; t < 45322; t += 0.09) {
        const double h = GeometricMoonAltitude(t, 52.52, 13.405);
        const TMoonPosition p = ComputeMoonPosition(t, 52.52, 13.405);
        if (h < 0) {
            ++below;
            EXPECT_NEAR(p.Altitude - h, liftAtHorizon, 1e-15);
        } else if (std::fabs(h - Pi / 4) < 0.5 * DegToRad) {
            ++nearFortyFive;
            EXPECT_NEAR((p.Altitude - h) / DegToRad * 60, 1.0, 0.05); // arc-minutes
        }
        EXPECT_GE(p.Altitude, h);
    }
    EXPECT_GT(below, 50);
    EXPECT_GT(nearFortyFive, 0);
}

TEST(MoonPosition, DistanceStaysWithinTheOrbit) {
    double least = 1e9, most = 0;
    for (double d = -40000; d < 40000; d += 0.37) {
        const double dist = ComputeMoonCoords(d).Dist;
        least = std::min(least, dist);
        most = std::max(most, dist);
    }
    EXPECT_GE(least, 385001 - 20905);
    EXPECT_LE(most, 385001 + 20905);
    EXPECT_LT(least, 385001 - 20900); // the whole span is reached
    EXPECT_GT(most, 385001 + 20900);
}

// Values of tests/reference/lumitra_reference.py for 2024-06-21 12:30 UTC at 52.52 N 13.405 E.
TEST(MoonPosition, AgreesWithTheReferenceComputation) {
    const TMoonPosition p = ComputeMoonPosition(45464.520833333336, 52.52, 13.405);
    EXPECT_NEAR(p.Azimuth, -2.2287760940597945, 1e-12);
    EXPECT_NEAR(p.Altitude, -1.0004695061367206, 1e-12);
    EXPECT_NEAR(p.Distance, 384948.96307166666, 1e-7);
    EXPECT_NEAR(p.ParallacticAngle, -0.5782357143698608, 1e-12);
    const TMoonIllumination i = ComputeMoonIllumination(45464.520833333336);
    EXPECT_NEAR(i.Fraction, 0.9941073998418194, 1e-12);
    EXPECT_NEAR(i.Phase, 0.4755414301612968, 1e-12);
    EXPECT_NEAR(i.Angle, -2.114432231846203, 1e-12);
    const TMoonTimes t = ComputeMoonTimes(45464.520833333336, 52.52, 13.405);
    EXPECT_NEAR(t.Rise, 45464.82631681713, 1e-9);
    EXPECT_NEAR(t.Set, 45464.055897708335, 1e-9);
}

TEST(MoonIllumination, ElongationZeroAndPi) {
    const double dist = 385001;
    // Sun and Moon in one place: nothing lit; the angle is +0, so the phase is 1.
    TMoonIllumination i = MoonIlluminationOf({0.2, 1.0}, {0.2, 1.0, dist});
    EXPECT_NEAR(i.Fraction, 0, 1e-15);
    EXPECT_EQ(i.Angle, 0);
    EXPECT_FALSE(std::signbit(i.Angle));
    EXPECT_NEAR(i.Phase, 1, 1e-15);
    // An angle of -0 counts as +0 too: the phase is never below 0.5 for it.
    i = MoonIlluminationOf({0.2, -0.0}, {0.2, 0.0, dist});
    EXPECT_TRUE(std::signbit(i.Angle));
    EXPECT_EQ(i.Angle, 0);
    EXPECT_NEAR(i.Phase, 1, 1e-15);
    // Opposite the Sun: all lit, phase one half.
    i = MoonIlluminationOf({0, 0}, {0, Pi, dist});
    EXPECT_NEAR(i.Fraction, 1, 1e-15);
    EXPECT_NEAR(i.Phase, 0.5, 1e-12);
    // East of the Sun (waxing) the angle is negative and the phase below one half.
    i = MoonIlluminationOf({0, 0}, {0, 1.0, dist});
    EXPECT_LT(i.Angle, 0);
    EXPECT_LT(i.Phase, 0.5);
    EXPECT_GT(i.Phase, 0);
    EXPECT_NEAR(i.Fraction, (1 - std::cos(1.0)) / 2, 0.003);
}

TEST(MoonIllumination, IgnoresThePlaceAndAgreesWithTheSky) {
    // Moments of full and new moons, UTC, as widely published for the eclipses of 2024 and
    // 2025: the total solar eclipse of 2024-04-08 and the annular one of 2024-10-02 (new
    // moons), the partial lunar eclipse of 2024-09-18 and the total lunar eclipses of
    // 2025-03-14 and 2025-09-07 (full moons), the partial solar eclipse of 2025-03-29 (new).
    struct Case {
        int y, m, d, h, mi;
        bool full;
    } cases[] = {
        {2024, 4, 8, 18, 21, false}, {2024, 10, 2, 18, 49, false}, {2025, 3, 29, 10, 58, false},
        {2024, 9, 18, 2, 34, true},  {2025, 3, 14, 6, 55, true},   {2025, 9, 7, 18, 9, true},
    };
    for (const Case& c : cases) {
        const TDateTime t = EncodeDate(c.y, c.m, c.d) + EncodeTime(c.h, c.mi, 0, 0);
        const TMoonIllumination i = ComputeMoonIllumination(t);
        if (c.full) {
            EXPECT_GT(i.Fraction, 0.99) << c.y << "-" << c.m;
            EXPECT_NEAR(i.Phase, 0.5, 0.02) << c.y << "-" << c.m;
        } else {
            EXPECT_LT(i.Fraction, 0.01) << c.y << "-" << c.m;
            EXPECT_LT(std::min(i.Phase, 1 - i.Phase), 0.02) << c.y << "-" << c.m;
        }
    }
}

// A scripted horizon height for the crossing search, counting the hours it is asked for.
struct TScriptedHeights {
    std::function<double(int)> Height;
    int Calls = 0;
    TCrossingHours Run() {
        return HorizonCrossingHours([this](int hour) {
            ++Calls;
            return Height(hour);
        });
    }
};

TEST(MoonTimes, CrossingSearchCases) {
    const double s = std::sqrt(0.5);
    struct Case {
        const char* what;
        std::function<double(int)> height;
        double rise, set;
        int calls;
    } cases[] = {
        {"up all day", [](int) { return 0.3; }, 0, 0, 25},
        {"down all day", [](int) { return -0.3; }, 0, 0, 25},
        {"rise at 6.25, set at 18.5", [](int h) { return std::min(h - 6.25, 18.5 - h); }, 6.25,
         18.5, 21},
        {"two crossings, vertex above", [](int h) { return h == 5 ? 1.0 : -1.0; }, 5 - s, 5 + s, 7},
        {"two crossings, vertex below", [](int h) { return h == 5 ? -1.0 : 1.0; }, 5 + s, 5 - s, 7},
        {"straight line up through 10.5", [](int h) { return h - 10.5; }, 10.5, 0, 25},
        {"straight line down through 13.25", [](int h) { return 13.25 - h; }, 0, 13.25, 25},
        {"flat on the horizon", [](int) { return 0.0; }, 0, 0, 25},
        {"crossing at hour 0 is none", [](int h) { return double(h); }, 0, 0, 25},
        {"latest event at hour 24", [](int h) { return double(24 - h); }, 0, 24, 25},
        {"start on the horizon counts as above",
         [](int h) { return h == 0   ? 0.0
                            : h == 1 ? -1.0
                                     : -2.0; }, 0, 0, 25},
    };
    for (const Case& c : cases) {
        TScriptedHeights script{c.height};
        const TCrossingHours r = script.Run();
        EXPECT_NEAR(r.Rise, c.rise, 1e-12) << c.what;
        EXPECT_NEAR(r.Set, c.set, 1e-12) << c.what;
        EXPECT_EQ(script.Calls, c.calls) << c.what;
    }
}

TEST(MoonTimes, SameResultForEveryMomentOfTheUtcDay) {
    const TMoonTimes first = ComputeMoonTimes(45464.0, 52.52, 13.405);
    for (double f : {1.0 / 86400, 0.25, 0.5, 0.999999}) {
        const TMoonTimes t = ComputeMoonTimes(45464.0 + f, 52.52, 13.405);
        EXPECT_EQ(t.Rise, first.Rise) << f;
        EXPECT_EQ(t.Set, first.Set) << f;
    }
    const TMoonTimes next = ComputeMoonTimes(45465.0 + 1.0 / 86400, 52.52, 13.405);
    EXPECT_NE(next.Rise, first.Rise);
}

// Over two months at one place: most days have both events, some only one; every event lies
// in its UTC day, a whole number of milliseconds after midnight, with the Moon on the horizon.
TEST(MoonTimes, RealDaysAtBerlin) {
    int both = 0, onlyRise = 0, onlySet = 0;
    for (int day = 45292; day < 45352; ++day) {
        const TMoonTimes t = ComputeMoonTimes(day + 0.5, 52.52, 13.405);
        both += t.Rise != 0 && t.Set != 0;
        onlyRise += t.Rise != 0 && t.Set == 0;
        onlySet += t.Rise == 0 && t.Set != 0;
        for (TDateTime e : {t.Rise, t.Set}) {
            if (e == 0)
                continue;
            EXPECT_GE(e, day);
            EXPECT_LE(e, day + 1);
            const double ms = (e - day) * MillisecondsPerDay;
            EXPECT_NEAR(ms, std::nearbyint(ms), 1e-3);
            EXPECT_EQ(e, AddMilliseconds(day, std::nearbyint(ms)));
            const double h = ComputeMoonPosition(e, 52.52, 13.405).Altitude;
            EXPECT_NEAR(h / DegToRad, 0.133, 0.3) << day;
        }
        if (t.Rise != 0) {
            EXPECT_GT(ComputeMoonPosition(t.Rise + 0.01, 52.52, 13.405).Altitude,
                      ComputeMoonPosition(t.Rise - 0.01, 52.52, 13.405).Altitude);
        }
    }
    EXPECT_GT(both, 50);
    EXPECT_GE(onlyRise, 1);
    EXPECT_GE(onlySet, 1);
}

TEST(MoonTimes, UpOrDownAllDayGivesNothing) {
    // 2024-06-21 in Svalbard: the full Moon stays below the horizon all UTC day.
    const TMoonTimes down = ComputeMoonTimes(45464.5, 78.22, 15.65);
    EXPECT_EQ(down.Rise, 0);
    EXPECT_EQ(down.Set, 0);
    EXPECT_LT(ComputeMoonPosition(45464.5, 78.22, 15.65).Altitude, 0);
    // Half a month later the Moon stands far north and stays above it.
    bool foundUp = false;
    for (int day = 45470; day < 45490 && !foundUp; ++day) {
        const TMoonTimes t = ComputeMoonTimes(day, 78.22, 15.65);
        if (t.Rise == 0 && t.Set == 0 && ComputeMoonPosition(day + 0.5, 78.22, 15.65).Altitude > 0)
            foundUp = true;
    }
    EXPECT_TRUE(foundUp);
}

} // namespace

namespace {

// Places and moments for the Sun's closed form: both hemispheres, the date line, the tropics,
// polar day and night, and the first days of the calendar.
struct TSunCase {
    double lat, lng;
    TDateTime date;
};

const TSunCase SunCases[] = {
    {52.52, 13.405, 45464.5},   {52.52, 13.405, 45647.3},  {-33.87, 151.21, 45464.1},
    {-33.87, 151.21, 45647.9},  {0, -78.5, 45371.7},       {21.31, -157.86, 45500.95},
    {-21.14, -175.2, 45300.45}, {64.15, -21.94, 45464.0},  {78.22, 15.65, 45464.5},
    {78.22, 15.65, 45647.5},    {-77.85, 166.67, 45647.0}, {90, 0, 45400.5},
    {-90, 180, 45400.5},        {68, 15, 45464.5},         {40, -180, 45555.5},
    {35.68, 139.65, -693592.0}, {60, 25, 2958464.0},
};

// The table's angles and their entries, morning and evening.
const TSunTimeIndex TablePairs[][2] = {
    {Sunrise, Sunset},
    {EndOfSunrise, StartOfSunset},
    {CivilDawn, CivilDusk},
    {NauticalDawn, NauticalDusk},
    {AstronomicalDawn, AstronomicalDusk},
    {EndOfGoldenHour, StartOfGoldenHour},
};

TEST(SunTimesAt, TheTableAnglesGiveTheTableBitForBit) {
    int always = 0, crossing = 0;
    for (const TSunCase& c : SunCases) {
        for (double step = 0; step < 365; step += 36.5) {
            const TDateTime date = c.date + (c.date > 2958000 ? -step : step);
            const TSunTimes table = ComputeSunTimes(date, c.lat, c.lng);
            const TSolarDay day = SolarDayNear(date, c.lat, c.lng);
            EXPECT_EQ(SolarNoonOf(day), table[SolarNoon].Time);
            for (const auto& entries : TablePairs) {
                const double angle = DefaultSunTimes[entries[0]].Angle;
                const TSunCrossings at = ComputeSunTimesAt(date, c.lat, c.lng, angle);
                const std::string where = std::to_string(c.lat) + " " + std::to_string(date) +
                                          " at " + std::to_string(angle);
                EXPECT_EQ(at.Morning, table[entries[0]].Time) << where;
                EXPECT_EQ(at.Evening, table[entries[1]].Time) << where;
                EXPECT_EQ(at.State == TPairState::Crosses, at.Morning != 0) << where;
                const TSunCrossings of = SunCrossingsOf(day, angle);
                EXPECT_EQ(of.Morning, at.Morning) << where;
                EXPECT_EQ(of.Evening, at.Evening) << where;
                EXPECT_EQ(of.State, at.State) << where;
                (at.State == TPairState::Crosses ? crossing : always) += 1;
            }
        }
    }
    EXPECT_GT(always, 100);
    EXPECT_GT(crossing, 500);
}

// The state tells which side of the altitude the Sun keeps: checked against the Sun's own
// altitude sampled every ten minutes through the solar day (the closed form holds the
// declination of noon, so a little slack).
TEST(SunTimesAt, StateAndMomentsAtAnyAltitude) {
    struct Case {
        double lat, lng;
        TDateTime date;
        double angle;
        TPairState state;
    } cases[] = {
        {78.22, 15.65, 45464.5, 10, TPairState::AlwaysUp},
        {78.22, 15.65, 45464.5, 30, TPairState::Crosses},
        {78.22, 15.65, 45464.5, 40, TPairState::AlwaysDown},
        {78.22, 15.65, 45647.5, -11, TPairState::AlwaysDown},
        {78.22, 15.65, 45647.5, -12, TPairState::Crosses},
        {0, 0, 45464.5, 70, TPairState::AlwaysDown},
        {0, 0, 45464.5, 60, TPairState::Crosses},
        {0, 0, 45464.5, -70, TPairState::AlwaysUp},
        {52.52, 13.405, 45464.5, -4, TPairState::Crosses},
        {52.52, 13.405, 45464.5, -20, TPairState::AlwaysUp},
        {52.52, 13.405, 45464.5, 61.5, TPairState::AlwaysDown},
        {-33.87, 151.21, 45464.1, 32, TPairState::Crosses},
        {-33.87, 151.21, 45464.1, 34, TPairState::AlwaysDown},
    };
    for (const Case& c : cases) {
        const TSunCrossings at = ComputeSunTimesAt(c.date, c.lat, c.lng, c.angle);
        const std::string where = std::to_string(c.lat) + " at " + std::to_string(c.angle);
        EXPECT_EQ(at.State, c.state) << where;
        const TDateTime noon = ComputeSunTimes(c.date, c.lat, c.lng)[SolarNoon].Time;
        double least = 90, most = -90;
        for (double t = noon - 0.5; t <= noon + 0.5; t += 1.0 / 144) {
            const double h = ComputeSunPosition(t, c.lat, c.lng).Altitude / DegToRad;
            least = std::min(least, h);
            most = std::max(most, h);
        }
        if (c.state == TPairState::AlwaysUp) {
            EXPECT_GT(least, c.angle - 0.3) << where;
        }
        if (c.state == TPairState::AlwaysDown) {
            EXPECT_LT(most, c.angle + 0.3) << where;
        }
        if (c.state != TPairState::Crosses) {
            EXPECT_EQ(at.Morning, 0) << where;
            EXPECT_EQ(at.Evening, 0) << where;
            continue;
        }
        EXPECT_LT(least, c.angle) << where;
        EXPECT_GT(most, c.angle) << where;
        EXPECT_LT(at.Morning, noon) << where;
        EXPECT_GT(at.Evening, noon) << where;
        EXPECT_NEAR((at.Morning + at.Evening) / 2, noon, 1e-9) << where;
        for (TDateTime t : {at.Morning, at.Evening})
            EXPECT_NEAR(ComputeSunPosition(t, c.lat, c.lng).Altitude / DegToRad, c.angle, 0.25)
                << where;
    }
}

TEST(MoonTimes, CrossingSearchToAnotherLastHour) {
    struct Case {
        const char* what;
        std::function<double(int)> height;
        int lastHour;
        double rise, set;
        int calls;
    } cases[] = {
        {"rise in the last hour of 25", [](int h) { return h - 24.5; }, 25, 24.5, 0, 26},
        {"set in the last hour of 23", [](int h) { return 22.25 - h; }, 23, 0, 22.25, 24},
        {"set past the last hour of 23 is none", [](int h) { return 23.5 - h; }, 23, 0, 0, 24},
        {"rise at 23.5 found once with 25 hours", [](int h) { return h - 23.5; }, 25, 23.5, 0, 26},
        // The window of hours 22 to 24 puts the root near 23.08, the parabola through 23 to 25
        // near 23.92; the latter searches only its last hour.
        {"rise in hour 23 taken from its own window",
         [](int h) { return (h - 23.5) * (h - 23.5) * (h - 23.5); }, 25,
         23 + (1.75 - std::sqrt(2.3125)) / 3, 0, 26},
        {"set and rise both in the last hour of 25", [](int h) { return (h - 24.2) * (h - 24.8); },
         25, 24.8, 24.2, 26},
        {"rise past 24 is none with 24 hours", [](int h) { return h - 24.5; }, 24, 0, 0, 25},
        {"set at 1.5 with two hours", [](int h) { return 1.5 - h; }, 2, 0, 1.5, 3},
        {"rise and set before the end stop the search", [](int h) { return h == 5 ? 1.0 : -1.0; },
         25, 5 - std::sqrt(0.5), 5 + std::sqrt(0.5), 7},
    };
    for (const Case& c : cases) {
        int calls = 0;
        const TCrossingHours r = HorizonCrossingHours(
            [&](int hour) {
                ++calls;
                EXPECT_LE(hour, c.lastHour) << c.what;
                return c.height(hour);
            },
            c.lastHour);
        EXPECT_NEAR(r.Rise, c.rise, 1e-12) << c.what;
        EXPECT_NEAR(r.Set, c.set, 1e-12) << c.what;
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

TEST(MoonTimes, MoonHorizonHeightIsTheAltitudeLessTheHorizon) {
    const TObserver o = ObserverAt(-33.87, 151.21);
    for (TDateTime t = 45292; t < 45322; t += 0.37) {
        const double altitude = ComputeMoonPosition(t, o).Altitude;
        EXPECT_NEAR(MoonHorizonHeight(t, o), altitude - 0.133 * DegToRad, 1e-15) << t;
    }
}

// From any start and over any number of hours: each event a whole number of milliseconds
// after the start, within the hours searched, with the Moon on its horizon then and going
// the event's way.
TEST(MoonTimes, FromAnyStartOverAnyHours) {
    const double lat = 52.52, lng = 13.405;
    const TObserver o = ObserverAt(lat, lng);
    int events = 0;
    for (int lastHour : {23, 24, 25}) {
        for (int day = 0; day < 30; ++day) {
            const TDateTime start = 45292 + day + 13.75 / 24;
            const TMoonTimes t = ComputeMoonTimesFrom(start, lastHour, lat, lng);
            for (TDateTime e : {t.Rise, t.Set}) {
                if (e == 0)
                    continue;
                ++events;
                const double ms = (e - start) * MillisecondsPerDay;
                EXPECT_EQ(e, AddMilliseconds(start, std::nearbyint(ms)));
                EXPECT_GT(ms, 0);
                EXPECT_LE(ms, lastHour * 3600000.0);
                // The hourly parabola leaves the Moon within a fifth of a degree of its line.
                EXPECT_NEAR(MoonHorizonHeight(e, o) / DegToRad, 0, 0.2) << e;
                const double before = MoonHorizonHeight(e - 600 * OneSecond, o);
                const double after = MoonHorizonHeight(e + 600 * OneSecond, o);
                EXPECT_EQ(before < 0 && after > 0, e == t.Rise) << e;
            }
        }
    }
    EXPECT_GT(events, 150);
}


// The bound the search leaves windows out by: over the calendar and at every latitude the
// Moon's height never moves by more than it in an hour, nor in a minute by more than a 60th.
TEST(MoonTimes, HeightMovesWithinItsBoundPerHour) {
    double worst = 0;
    for (double lat = -89.5; lat <= 89.5; lat += 7.9) {
        const TObserver o = ObserverAt(lat, 37.1 * lat);
        const double bound = MoonMaxChangePerHour(o);
        for (TDateTime t = -693593; t < 2958465; t += 2718.3 + lat) {
            double h = MoonHorizonHeight(t, o);
            for (int step = 0; step < 60; ++step) {
                const double next = MoonHorizonHeight(t + (step + 1) / 1440.0, o);
                worst = std::max(worst, std::fabs(next - h) * 60 / bound);
                h = next;
            }
            const double hour = MoonHorizonHeight(t + 1 / 24.0, o) - MoonHorizonHeight(t, o);
            worst = std::max(worst, std::fabs(hour) / bound);
        }
    }
    EXPECT_LT(worst, 0.97);
}

// The same events as a search that asks for every sample, over latitudes where the bound
// leaves out many windows and few, days with a grazing Moon included; and fewer samples asked.
TEST(MoonTimes, BoundedSearchFindsTheSameEvents) {
    int asked = 0, askedAll = 0;
    for (double lat : {0.0, 35.2, 51.48, 63.1, 69.65, 78.2, -33.87, -66.5, -89.0}) {
        const TObserver o = ObserverAt(lat, -71.3);
        for (TDateTime start = -600000; start < 2900000; start += 9187.37) {
            for (int day = 0; day < 12; ++day) {
                const TDateTime s = start + day;
                for (bool firstOfEach : {false, true}) {
                    for (int lastHour : {23, 24, 25}) {
                        const auto height = [&](int hour) {
                            return MoonHorizonHeight(AddMilliseconds(s, hour * 3600000.0), o);
                        };
                        const TCrossingHours all = HorizonCrossingHours(
                            [&](int hour) {
                                ++askedAll;
                                return height(hour);
                            },
                            lastHour, firstOfEach);
                        const TCrossingHours bounded = HorizonCrossingHours(
                            [&](int hour) {
                                ++asked;
                                return height(hour);
                            },
                            lastHour, firstOfEach, MoonMaxChangePerHour(o));
                        ASSERT_EQ(all.Rise, bounded.Rise) << lat << " " << s;
                        ASSERT_EQ(all.Set, bounded.Set) << lat << " " << s;
                    }
                }
            }
        }
    }
    EXPECT_LT(asked, askedAll * 0.8);
}


// The bounds the Moon's search takes for its sky: in an hour its declination moves by less than
// 0.62 degrees, and its right ascension only grows, so that its hour angle turns by less than
// the sidereal 15.0411 degrees.
TEST(MoonTimes, MoonSkyMovesWithinItsBounds) {
    double mostDec = 0, leastRa = 1;
    for (TDateTime t = -693593; t < 2958465; t += 1379.3) {
        TMoonCoords before = ComputeMoonCoords(DaysSinceJ2000(t));
        for (int step = 1; step <= 60; ++step) {
            const TMoonCoords now = ComputeMoonCoords(DaysSinceJ2000(t + step / 1440.0));
            mostDec = std::max(mostDec, std::fabs(now.Dec - before.Dec) * 60 / DegToRad);
            leastRa = std::min(leastRa, std::remainder(now.RA - before.RA, 2 * Pi) * 60 / DegToRad);
            before = now;
        }
    }
    EXPECT_LT(mostDec, 0.62);
    EXPECT_GT(leastRa, 0);
}

// The Moon's search, which also passes windows where the Moon's sky shows it stays clear of the
// horizon, finds the events of the search that asks for every sample, at every latitude,
// across the calendar, grazing days and polar ones included.
TEST(MoonTimes, SearchOfTheMoonFindsTheEventsOfEverySample) {
    long events = 0;
    for (double lat = -89.9; lat <= 89.9; lat += 9.46) {
        const double lng = 47.3 * lat - 120.1;
        const TObserver o = ObserverAt(lat, lng);
        for (TDateTime start = -693593.4; start < 2958000; start += 75713.9 + lat) {
            for (int day = 0; day < 15; ++day) {
                const TDateTime s = start + day;
                for (const bool firstOfEach : {false, true}) {
                    for (const int lastHour : {23, 24, 25}) {
                        const TCrossingHours all = HorizonCrossingHours(
                            [&](int hour) {
                                return MoonHorizonHeight(AddMilliseconds(s, hour * 3600000.0), o);
                            },
                            lastHour, firstOfEach);
                        const auto moment = [&](double h) {
                            return h > 0 ? AddMilliseconds(s, std::nearbyint(h * 3600000)) : 0.0;
                        };
                        const TMoonTimes t = ComputeMoonTimesFrom(s, lastHour, lat, lng, firstOfEach);
                        ASSERT_EQ(t.Rise, moment(all.Rise)) << lat << " " << s << " " << lastHour;
                        ASSERT_EQ(t.Set, moment(all.Set)) << lat << " " << s << " " << lastHour;
                        events += (t.Rise != 0) + (t.Set != 0);
                    }
                }
            }
        }
    }
    EXPECT_GT(events, 20000);
}

// The library takes any latitude: past a pole, where cos(lat) is negative, the Moon's search
// still finds the events of the search that asks for every sample.
TEST(MoonTimes, SearchPastThePolesFindsTheEventsOfEverySample) {
    const struct {
        double lat, lng;
    } places[] = {{100, 0}, {120, 30}, {153.2, -10.5}, {232.1, -29.3}, {-141.5, -15.1},
                  {-189.1, 175}, {269.9, 60}, {450.3, -120}};
    long events = 0;
    for (const auto& p : places) {
        const TObserver o = ObserverAt(p.lat, p.lng);
        for (TDateTime s = 44990; s < 45050; s += 1.25) {
            const TCrossingHours all = HorizonCrossingHours(
                [&](int hour) { return MoonHorizonHeight(AddMilliseconds(s, hour * 3600000.0), o); });
            const auto moment = [&](double h) {
                return h > 0 ? AddMilliseconds(s, std::nearbyint(h * 3600000)) : 0.0;
            };
            const TMoonTimes t = ComputeMoonTimesFrom(s, 24, p.lat, p.lng);
            EXPECT_EQ(t.Rise, moment(all.Rise)) << p.lat << " " << s;
            EXPECT_EQ(t.Set, moment(all.Set)) << p.lat << " " << s;
            events += (t.Rise != 0) + (t.Set != 0);
        }
    }
    EXPECT_GT(events, 300);
}

// A Moon place handed to the search is kept only at a moment that is exactly one of its
// hours, and the search then gives the same events as without it.
TEST(MoonTimes, KeptHoursOnlyAtTheSearchsHours) {
    const double lat = 51.48, lng = -0.01;
    const TDateTime start = 45292 + 23.0 / 24;
    const int lastHour = 25;
    const auto coordsAt = [](TDateTime t) { return ComputeMoonCoords(DaysSinceJ2000(t)); };
    const TDateTime noon = AddMilliseconds(start, 12 * 3600000.0);
    struct Case {
        const char* what;
        TDateTime moment;
        int hour; // the hour kept, -1 for none
    } cases[] = {
        {"the start", start, 0},
        {"hour 12", noon, 12},
        {"one past the last hour", AddMilliseconds(start, 26 * 3600000.0), 26},
        {"a millisecond after hour 12", AddMilliseconds(noon, 1), -1},
        {"the next double after hour 12", std::nextafter(noon, 1e9), -1},
        {"two past the last hour", AddMilliseconds(start, 27 * 3600000.0), -1},
        {"an hour before the start", AddMilliseconds(start, -3600000.0), -1},
        {"not a number", std::nan(""), -1},
    };
    const TMoonTimes plain = ComputeMoonTimesFrom(start, lastHour, lat, lng, true);
    for (const Case& c : cases) {
        TMoonHours hours;
        KeepMoonHour(hours, start, lastHour, c.moment, coordsAt(c.moment));
        ASSERT_EQ(hours.Known.size(), std::size_t(lastHour) + 2) << c.what;
        for (std::size_t h = 0; h < hours.Known.size(); ++h)
            EXPECT_EQ(hours.Known[h], int(h) == c.hour) << c.what << " " << h;
        const TMoonTimes kept = ComputeMoonTimesFrom(start, lastHour, lat, lng, true, &hours);
        EXPECT_EQ(kept.Rise, plain.Rise) << c.what;
        EXPECT_EQ(kept.Set, plain.Set) << c.what;
    }
    // Another start: what was kept for the first is let go.
    TMoonHours hours;
    KeepMoonHour(hours, start, lastHour, noon, coordsAt(noon));
    KeepMoonHour(hours, start + 1, lastHour, start + 1, coordsAt(start + 1));
    EXPECT_EQ(hours.Start, start + 1);
    EXPECT_TRUE(hours.Known[0]);
    EXPECT_FALSE(hours.Known[12]);
}


// Heights that move by at most 1 an hour, searched with that bound: the same events as with
// every sample, each hour asked at most once and only the hours the search needs; windows
// far from the horizon, before an odd last hour among them, asked for nothing.
TEST(MoonTimes, BoundedSearchPassesWindowsOutOfReach) {
    struct Case {
        const char* what;
        std::function<double(int)> height;
        int lastHour;
        int calls; // with the bound
    } cases[] = {
        {"down all day, far", [](int) { return -30.0; }, 24, 1},
        {"up all day, far, odd last hour", [](int) { return 30.0; }, 25, 4},
        {"rise in the last hour of an odd day", [](int h) { return h - 24.5; }, 25, 4},
        {"set in the last hour of an odd day", [](int h) { return 22.25 - h; }, 23, 4},
        // hours 0, 6, 8, 7 (the rise), 10, 12, 14, 16, 18, 17 (the set)
        {"rise and set", [](int h) { return 4.75 - std::fabs(h - 12.0); }, 24, 10},
        {"down all day, near", [](int) { return -1.5; }, 24, 13},
        {"grazing from below", [](int h) { return -0.5 + 0.25 * std::cos(h); }, 24, 25},
    };
    for (const Case& c : cases) {
        const TCrossingHours all = HorizonCrossingHours(c.height, c.lastHour);
        std::vector<int> asked(std::size_t(c.lastHour) + 1, 0);
        const TCrossingHours bounded = HorizonCrossingHours(
            [&](int hour) {
                ++asked.at(std::size_t(hour));
                return c.height(hour);
            },
            c.lastHour, false, 1.0);
        EXPECT_EQ(bounded.Rise, all.Rise) << c.what;
        EXPECT_EQ(bounded.Set, all.Set) << c.what;
        int calls = 0;
        for (int n : asked) {
            EXPECT_LE(n, 1) << c.what;
            calls += n;
        }
        EXPECT_EQ(calls, c.calls) << c.what;
    }
}

} // namespace
