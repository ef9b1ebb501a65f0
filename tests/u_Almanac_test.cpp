#include "astronomy/Lumitra.h"
#include "almanac/u_Almanac.h"
#include "almanac/u_DayEvents.h"
#include "astronomy/Precise.h"
#include "reports/u_Moon.h"
#include "tools/u_DateTimeTools.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

constexpr double OneSecond = 1.0 / 86400;
constexpr double OneMinute = 1.0 / 1440;

// The local day of a date at a fixed UTC offset in hours.
TAlmanacDaySpan LocalDay(TDateTime date, double offset) {
    return {LocalToUtc(date, offset), LocalToUtc(date + 1, offset), LocalToUtc(date + 0.5, offset)};
}

// A day of the given length from a UTC moment, its noon twelve hours in.
TAlmanacDaySpan DayOfHours(TDateTime start, double hours) {
    return {start, start + hours / 24, start + 0.5};
}

struct TPlace {
    const char* name;
    double lat, lng, offset;
};

const TPlace Places[] = {
    {"Berlin", 52.52, 13.405, 1},       {"New York", 40.71, -74.01, -5},
    {"Sydney", -33.87, 151.21, 10},     {"Honolulu", 21.31, -157.86, -10},
    {"Nuku'alofa", -21.14, -175.2, 13}, {"Kiritimati", 1.87, -157.4, 14},
    {"Kathmandu", 27.72, 85.32, 5.75},  {"Quito", -0.18, -78.47, -5},
    {"Reykjavik", 64.15, -21.94, 0},    {"Longyearbyen", 78.22, 15.65, 1},
    {"McMurdo", -77.85, 166.67, 13},
};

// The row's fixed pairs and the entries of the Sun's table they show.
struct TPairOfTable {
    const TSunPair TAlmanacDay::*pair;
    TSunTimeIndex morning, evening;
};

const TPairOfTable PairsOfTable[] = {
    {&TAlmanacDay::Astronomical, AstronomicalDawn, AstronomicalDusk},
    {&TAlmanacDay::Nautical, NauticalDawn, NauticalDusk},
    {&TAlmanacDay::Civil, CivilDawn, CivilDusk},
    {&TAlmanacDay::Sunrise, Sunrise, Sunset},
    {&TAlmanacDay::GoldenHour, EndOfGoldenHour, StartOfGoldenHour},
};

// An event of a pair: none exactly where the table has none, otherwise its moment bit for
// bit, on the side of the meridian its name says, with the Sun near the pair's altitude (the
// closed form holds noon's declination all day: within 0.31 degrees over these places).
void ExpectSunEvent(const TMaybeEvent& event, TDateTime tableTime, bool morning, double altitude,
                    const std::string& where) {
    ASSERT_EQ(event.has_value(), tableTime != 0) << where;
    if (!event)
        return;
    EXPECT_EQ(event->Time, tableTime) << where;
    if (morning) {
        EXPECT_GT(event->Azimuth, 0) << where;
        EXPECT_LT(event->Azimuth, 180) << where;
    } else {
        EXPECT_GT(event->Azimuth, 180) << where;
        EXPECT_LT(event->Azimuth, 360) << where;
    }
    EXPECT_NEAR(event->Altitude, altitude, 0.35) << where;
}

TEST(AlmanacSun, EventsAreThoseOfTheSolarDayAtLocalNoon) {
    for (const TPlace& p : Places) {
        for (int day = 0; day < 365; day += 23) {
            const TAlmanacDaySpan span = LocalDay(EncodeDate(2024, 1, 5) + day, p.offset);
            const TAlmanacDay row = ComputeAlmanacDay(p.lat, p.lng, span, {});
            const TSunTimes table = ComputeSunTimes(span.Noon, p.lat, p.lng);
            const std::string where = std::string(p.name) + " day " + std::to_string(day);
            EXPECT_EQ(row.Noon.Time, table[SolarNoon].Time) << where;
            for (const TPairOfTable& t : PairsOfTable) {
                const TSunPair& pair = row.*t.pair;
                EXPECT_EQ(pair.AltitudeDeg, DefaultSunTimes[t.morning].Angle) << where;
                EXPECT_EQ(pair.State == TPairState::Crosses, table[t.morning].Time != 0) << where;
                ExpectSunEvent(pair.Morning, table[t.morning].Time, true, pair.AltitudeDeg, where);
                ExpectSunEvent(pair.Evening, table[t.evening].Time, false, pair.AltitudeDeg, where);
                if (pair.Morning) {
                    EXPECT_GT(row.Noon.Altitude, pair.Morning->Altitude) << where;
                }
            }
            if (row.Sunrise.State == TPairState::Crosses) {
                EXPECT_EQ(row.DayLengthSeconds, (table[Sunset].Time - table[Sunrise].Time) * 86400)
                    << where;
            }
        }
    }
}

TEST(AlmanacSun, BlueHourAndExtraAltitudes) {
    const std::vector<double> extra = {30, -4, -0.833, 85, -50, 6};
    const TAlmanacDaySpan span = LocalDay(EncodeDate(2024, 6, 10), 2);
    const TAlmanacDay row = ComputeAlmanacDay(52.52, 13.405, span, extra);
    ASSERT_EQ(row.Extra.size(), extra.size());
    for (std::size_t i = 0; i < extra.size(); ++i) {
        const TSunPair& pair = row.Extra[i];
        const TSunCrossings c = ComputeSunTimesAt(span.Noon, 52.52, 13.405, extra[i]);
        EXPECT_EQ(pair.AltitudeDeg, extra[i]);
        EXPECT_EQ(pair.State, c.State) << extra[i];
        ExpectSunEvent(pair.Morning, c.Morning, true, extra[i], std::to_string(extra[i]));
        ExpectSunEvent(pair.Evening, c.Evening, false, extra[i], std::to_string(extra[i]));
    }
    // In Berlin in June the Sun climbs past 30 degrees, never to 85, never down to -50.
    EXPECT_EQ(row.Extra[0].State, TPairState::Crosses);
    EXPECT_EQ(row.Extra[3].State, TPairState::AlwaysDown);
    EXPECT_EQ(row.Extra[4].State, TPairState::AlwaysUp);
    // The same altitude gives the same pair, asked for as an extra or not.
    EXPECT_EQ(row.Extra[1].Morning->Time, row.BlueHour.Morning->Time);
    EXPECT_EQ(row.Extra[2].Evening->Time, row.Sunrise.Evening->Time);
    EXPECT_EQ(row.Extra[5].Morning->Time, row.GoldenHour.Morning->Time);
    // The blue hour lies between civil dawn and sunrise, and between sunset and civil dusk.
    EXPECT_EQ(row.BlueHour.AltitudeDeg, -4);
    EXPECT_LT(row.Civil.Morning->Time, row.BlueHour.Morning->Time);
    EXPECT_LT(row.BlueHour.Morning->Time, row.Sunrise.Morning->Time);
    EXPECT_LT(row.Sunrise.Evening->Time, row.BlueHour.Evening->Time);
    EXPECT_LT(row.BlueHour.Evening->Time, row.Civil.Evening->Time);
    // About 16 h 40 min from sunrise to sunset.
    EXPECT_NEAR(row.DayLengthSeconds / 3600, 16.7, 0.1);
}

TEST(AlmanacSun, PolarDayAndPolarNight) {
    constexpr TPairState Up = TPairState::AlwaysUp, Down = TPairState::AlwaysDown,
                         Cross = TPairState::Crosses;
    // The 21st of a month of 2024.
    struct Case {
        const char* what;
        double lat, lng, offset;
        int month;
        // astronomical, nautical, civil, sunrise, golden hour, blue hour
        TPairState states[6];
        double dayLength;
    } cases[] = {
        {"Longyearbyen, June", 78.22, 15.65, 2, 6, {Up, Up, Up, Up, Up, Up}, 86400},
        {"Longyearbyen, December", 78.22, 15.65, 1, 12, {Cross, Cross, Down, Down, Down, Down}, 0},
        {"McMurdo, December", -77.85, 166.67, 13, 12, {Up, Up, Up, Up, Up, Up}, 86400},
        {"Tromso, December", 69.65, 18.96, 1, 12, {Cross, Cross, Cross, Down, Down, Cross}, 0},
        {"Tromso, June", 69.65, 18.96, 2, 6, {Up, Up, Up, Up, Cross, Up}, 86400},
    };
    for (const Case& c : cases) {
        const TAlmanacDaySpan span = LocalDay(EncodeDate(2024, c.month, 21), c.offset);
        const TAlmanacDay row = ComputeAlmanacDay(c.lat, c.lng, span, {});
        const TSunPair* pairs[6] = {&row.Astronomical, &row.Nautical,   &row.Civil,
                                    &row.Sunrise,      &row.GoldenHour, &row.BlueHour};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(pairs[i]->State, c.states[i]) << c.what << " pair " << i;
            const bool crosses = c.states[i] == TPairState::Crosses;
            EXPECT_EQ(pairs[i]->Morning.has_value(), crosses) << c.what << " pair " << i;
            EXPECT_EQ(pairs[i]->Evening.has_value(), crosses) << c.what << " pair " << i;
        }
        EXPECT_EQ(row.DayLengthSeconds, c.dayLength) << c.what;
        // Noon: the Sun at its highest, due south in the north and due north in the south.
        const double meridian = c.lat > 0 ? 180 : 0;
        EXPECT_NEAR(std::remainder(row.Noon.Azimuth - meridian, 360), 0, 1) << c.what;
    }
}

// The Moon's height above its horizon line, by the Moon's position alone.
double MoonHeight(TDateTime t, double lat, double lng) {
    return ComputeMoonPosition(t, lat, lng).Altitude - 0.133 * DegToRad;
}

TEST(AlmanacMoon, UtcDaysGiveComputeMoonTimes) {
    int events = 0;
    for (const TPlace& p : Places) {
        for (int day = 0; day < 40; ++day) {
            const TDateTime d = EncodeDate(2024, 3, 1) + day;
            const TAlmanacDay row = ComputeAlmanacDay(p.lat, p.lng, {d, d + 1, d + 0.5}, {});
            const TMoonTimes moon = ComputeMoonTimes(d, p.lat, p.lng);
            const std::string where = std::string(p.name) + " day " + std::to_string(day);
            ASSERT_EQ(row.Moonrise.has_value(), moon.Rise != 0) << where;
            ASSERT_EQ(row.Moonset.has_value(), moon.Set != 0) << where;
            if (row.Moonrise) {
                EXPECT_EQ(row.Moonrise->Time, moon.Rise) << where;
                EXPECT_GT(row.Moonrise->Azimuth, 0) << where;
                EXPECT_LT(row.Moonrise->Azimuth, 180) << where;
            }
            if (row.Moonset) {
                EXPECT_EQ(row.Moonset->Time, moon.Set) << where;
                EXPECT_GT(row.Moonset->Azimuth, 180) << where;
                EXPECT_LT(row.Moonset->Azimuth, 360) << where;
            }
            events += row.Moonrise.has_value() + row.Moonset.has_value();
            EXPECT_EQ(row.MoonState == TPairState::Crosses, moon.Rise != 0 || moon.Set != 0)
                << where;
        }
    }
    EXPECT_GT(events, 700);
}

// The first crossing of the Moon's horizon line in one direction inside [start, end), found
// by sampling every minute; 0 when there is none.
TDateTime FirstCrossing(const TAlmanacDaySpan& span, double lat, double lng, bool rising) {
    double h0 = MoonHeight(span.Start, lat, lng);
    for (TDateTime t0 = span.Start; t0 < span.End; t0 += OneMinute) {
        const TDateTime t1 = std::min(t0 + OneMinute, span.End);
        const double h1 = MoonHeight(t1, lat, lng);
        if ((h0 < 0 && h1 >= 0 && rising) || (h0 >= 0 && h1 < 0 && !rising))
            return t0 + (t1 - t0) * h0 / (h0 - h1);
        h0 = h1;
    }
    return 0;
}

// An event of the row against the first crossing of its direction: the same within two
// minutes; where only one of them is found, it lies within two minutes of the day's ends.
void ExpectFirstCrossing(const TMaybeEvent& event, TDateTime fine, const TAlmanacDaySpan& span,
                         const std::string& where, double& worst) {
    if (event) {
        EXPECT_GE(event->Time, span.Start) << where;
        EXPECT_LT(event->Time, span.End) << where;
    }
    if (event && fine != 0) {
        EXPECT_NEAR(event->Time, fine, 2 * OneMinute) << where;
        worst = std::max(worst, std::fabs(event->Time - fine));
        return;
    }
    const TDateTime lone = event ? event->Time : fine;
    if (lone != 0) {
        EXPECT_LT(std::min(lone - span.Start, span.End - lone), 2 * OneMinute) << where;
    }
}

// The days of a place: consecutive local days at its offset, or consecutive spans of a given
// length in hours (23, 25, and 23.5 and 24.5 where a zone shifts by half an hour).
struct TDays {
    TPlace place;
    double hours; // 0: the local days at the offset
};

TAlmanacDaySpan SpanOf(const TDays& days, int k) {
    const TDateTime date = EncodeDate(2024, 5, 1) + k;
    if (days.hours == 0)
        return LocalDay(date, days.place.offset);
    return DayOfHours(LocalToUtc(date, days.place.offset), days.hours);
}

TEST(AlmanacMoon, LocalDaysEastAndWestAndOfEveryLength) {
    const TDays cases[] = {
        {{"Nuku'alofa", -21.14, -175.2, 13}, 0},   {{"Honolulu", 21.31, -157.86, -10}, 0},
        {{"Kathmandu", 27.72, 85.32, 5.75}, 0},    {{"Berlin", 52.52, 13.405, 1}, 0},
        {{"London", 51.51, -0.13, 0}, 23},         {{"London", 51.51, -0.13, 0}, 25},
        {{"Lord Howe", -31.55, 159.08, 11}, 23.5}, {{"Lord Howe", -31.55, 159.08, 10.5}, 24.5},
        {{"Anchorage", 61.22, -149.9, -8}, 25},    {{"Longyearbyen", 78.22, 15.65, 2}, 0},
    };
    double worst = 0;
    for (const TDays& c : cases) {
        const TPlace& p = c.place;
        int events = 0, lateEvents = 0;
        for (int k = 0; k < 40; ++k) {
            const TAlmanacDaySpan span = SpanOf(c, k);
            const TAlmanacDay row = ComputeAlmanacDay(p.lat, p.lng, span, {});
            const std::string where = std::string(p.name) + " " + std::to_string(c.hours) +
                                      " h, day " + std::to_string(k);
            const TDateTime rise = FirstCrossing(span, p.lat, p.lng, true);
            const TDateTime set = FirstCrossing(span, p.lat, p.lng, false);
            ExpectFirstCrossing(row.Moonrise, rise, span, where + " rise", worst);
            ExpectFirstCrossing(row.Moonset, set, span, where + " set", worst);
            for (const TMaybeEvent& e : {row.Moonrise, row.Moonset}) {
                events += e.has_value();
                lateEvents += e && e->Time > span.End - OneMinute * 60;
            }
            // Without a crossing the Moon keeps the side of its state all day.
            if (rise == 0 && set == 0 && !row.Moonrise && !row.Moonset) {
                const bool up = row.MoonState == TPairState::AlwaysUp;
                EXPECT_NE(row.MoonState, TPairState::Crosses) << where;
                for (TDateTime t = span.Start; t < span.End; t += 10 * OneMinute)
                    ASSERT_EQ(MoonHeight(t, p.lat, p.lng) > 0, up) << where;
            }
        }
        EXPECT_GT(events, p.lat > 70 ? 15 : 60) << p.name;
        // Events in the day's last hour: the search reaches the end of a day of any length.
        if (c.hours != 0) {
            EXPECT_GE(lateEvents, 1) << p.name << " " << c.hours;
        }
    }
    std::printf("the row's moonrise and moonset within %.1f s of the minute sampling\n",
                worst * 86400);
}

// Days on which the Moon grazes its horizon line, setting and rising again within one window
// of the hourly search: the row keeps the first event of each kind.
TEST(AlmanacMoon, GrazingDaysKeepTheFirstOfEach) {
    const struct {
        TPlace place;
        TDateTime date;
    } cases[] = {
        {{"Tromsø", 69.65, 18.96, 2}, EncodeDate(2020, 7, 2)},
        {{"Longyearbyen", 78.22, 15.65, 2}, EncodeDate(2023, 6, 13)},
    };
    double worst = 0;
    for (const auto& c : cases) {
        const TAlmanacDaySpan span = LocalDay(c.date, c.place.offset);
        const TAlmanacDay row = ComputeAlmanacDay(c.place.lat, c.place.lng, span, {});
        ExpectFirstCrossing(row.Moonrise, FirstCrossing(span, c.place.lat, c.place.lng, true),
                            span, std::string(c.place.name) + " rise", worst);
        ExpectFirstCrossing(row.Moonset, FirstCrossing(span, c.place.lat, c.place.lng, false),
                            span, std::string(c.place.name) + " set", worst);
    }
}

TEST(AlmanacMoon, StateOfDaysWithoutEventsAtLongyearbyen) {
    int up = 0, down = 0;
    for (int k = 0; k < 60; ++k) {
        const TAlmanacDaySpan span = LocalDay(EncodeDate(2024, 6, 1) + k, 2);
        const TAlmanacDay row = ComputeAlmanacDay(78.22, 15.65, span, {});
        if (row.Moonrise || row.Moonset) {
            EXPECT_EQ(row.MoonState, TPairState::Crosses);
            continue;
        }
        up += row.MoonState == TPairState::AlwaysUp;
        down += row.MoonState == TPairState::AlwaysDown;
        for (TDateTime t = span.Start; t < span.End; t += 10 * OneMinute)
            ASSERT_EQ(MoonHeight(t, 78.22, 15.65) > 0, row.MoonState == TPairState::AlwaysUp) << k;
    }
    EXPECT_GE(up, 3);
    EXPECT_GE(down, 3);
}

TEST(AlmanacMoon, SearchLastHourOfEveryDayLength) {
    struct Case {
        double offsetStart, offsetEnd;
        int lastHour;
    } cases[] = {
        {0, 0, 24}, {13, 13, 24}, {-10, -10, 24}, {5.75, 5.75, 24}, {-3.5, -3.5, 24},
        {0, 1, 23}, {1, 0, 25},   {10.5, 11, 24}, {11, 10.5, 25},   {-9, -8, 23},
    };
    for (const Case& c : cases) {
        for (int day = 0; day < 366; ++day) {
            const TDateTime date = EncodeDate(2024, 1, 1) + day;
            const TAlmanacDaySpan span = {LocalToUtc(date, c.offsetStart),
                                          LocalToUtc(date + 1, c.offsetEnd),
                                          LocalToUtc(date + 0.5, c.offsetStart)};
            ASSERT_EQ(MoonSearchLastHour(span), c.lastHour) << c.offsetStart << " " << day;
        }
    }
}

// Moments of the principal phases from PyEphem 4.1.4 (ephem.next_new_moon,
// next_first_quarter_moon, next_full_moon, next_last_quarter_moon), UTC to the second.
struct TQuarterMoment {
    int quarter;
    int y, mo, d, h, mi, s;
    TDateTime Time() const { return EncodeDate(y, mo, d) + EncodeTime(h, mi, s, 0); }
};

const TQuarterMoment PyEphemQuarters[] = {
    {3, 2024, 1, 4, 3, 30, 25},   {0, 2024, 1, 11, 11, 57, 22}, {1, 2024, 1, 18, 3, 52, 34},
    {2, 2024, 1, 25, 17, 53, 57}, {3, 2024, 2, 2, 23, 17, 57},  {0, 2024, 2, 9, 22, 59, 8},
    {1, 2024, 2, 16, 15, 0, 55},  {2, 2024, 2, 24, 12, 30, 22}, {3, 2024, 3, 3, 15, 23, 27},
};

// How far the engine's simplified Moon lets each quarter stray from PyEphem: over 2020 to
// 2029 the worst was 8.0 h (new), 4.7 h (first quarter), 7.2 h (full), 3.8 h (last quarter).
const double QuarterToleranceHours[4] = {9, 5.5, 8, 4.5};

// The phase moments of the rows of consecutive days, in order.
std::vector<TPhaseMoment> MomentsOfDays(const std::vector<TAlmanacDaySpan>& days) {
    std::vector<TPhaseMoment> all;
    for (const TAlmanacDaySpan& span : days) {
        const TAlmanacDay row = ComputeAlmanacDay(0, 0, span, {});
        for (const TPhaseMoment& m : row.PhaseMoments) {
            EXPECT_GT(m.Time, span.Start);
            EXPECT_LT(m.Time, span.End);
            all.push_back(m);
        }
    }
    return all;
}

// The first two months of 2024 as local days at an offset, or as alternating spans of 23 and
// 25 hours.
std::vector<TAlmanacDaySpan> DaysOf2024(double offset, bool alternating) {
    std::vector<TAlmanacDaySpan> days;
    TDateTime start = LocalToUtc(EncodeDate(2024, 1, 1), offset);
    for (int k = 0; k < 64; ++k) {
        days.push_back(alternating ? DayOfHours(start, k % 2 ? 25 : 23)
                                   : LocalDay(EncodeDate(2024, 1, 1) + k, offset));
        start = days.back().End;
    }
    return days;
}

double PhaseOnScaleFrom(double reference, TDateTime t) {
    const double p = ComputeMoonIllumination(t).Phase;
    return p < reference - 0.5 ? p + 1 : p;
}

TEST(AlmanacPhase, QuarterMomentsAgreeWithPyEphem) {
    const std::vector<TPhaseMoment> utc = MomentsOfDays(DaysOf2024(0, false));
    ASSERT_EQ(utc.size(), std::size(PyEphemQuarters));
    for (std::size_t i = 0; i < utc.size(); ++i) {
        const TQuarterMoment& ref = PyEphemQuarters[i];
        EXPECT_EQ(utc[i].Quarter, ref.quarter) << i;
        EXPECT_NEAR(utc[i].Time, ref.Time(), QuarterToleranceHours[ref.quarter] / 24) << i;
        // The phase passes the quarter within a second of the moment.
        const double before = ComputeMoonIllumination(utc[i].Time - OneSecond).Phase;
        const double q = ref.quarter == 0 ? 1.0 : ref.quarter * 0.25;
        EXPECT_LT(before, q) << i;
        EXPECT_GE(PhaseOnScaleFrom(before, utc[i].Time + OneSecond), q) << i;
    }
    // Days split elsewhere find the same moments, each in exactly one day.
    for (const auto& days : {DaysOf2024(13, false), DaysOf2024(-10, false), DaysOf2024(5.75, false),
                             DaysOf2024(1, true)}) {
        const std::vector<TPhaseMoment> local = MomentsOfDays(days);
        ASSERT_EQ(local.size(), utc.size());
        for (std::size_t i = 0; i < utc.size(); ++i) {
            EXPECT_EQ(local[i].Quarter, utc[i].Quarter) << i;
            EXPECT_NEAR(local[i].Time, utc[i].Time, OneSecond) << i;
        }
    }
}

// A day's quarters by halving alone, every halving point computed, for the rows' moments to
// equal to the bit: the rows compute only the points near the crossing.
std::vector<TPhaseMoment> HalvedMoments(const TAlmanacDaySpan& span) {
    const auto phase = [](TDateTime t) { return ComputeMoonIllumination(t).Phase; };
    const auto after = [](double previous, double p) { return p < previous - 0.5 ? p + 1 : p; };
    std::vector<TPhaseMoment> moments;
    const auto add = [&](TDateTime a, TDateTime b) {
        const double pa = phase(a), pb = phase(b);
        for (int i = 0; i < 4; ++i) {
            const double q = 0.25 * (i + 1);
            if (!(pa < q && q <= after(pa, pb)))
                continue;
            TDateTime lo = a, hi = b;
            while (hi - lo >= OneSecond) {
                const TDateTime m = (lo + hi) / 2;
                (after(pa, phase(m)) < q ? lo : hi) = m;
            }
            moments.push_back({(i + 1) % 4, (lo + hi) / 2});
        }
    };
    add(span.Start, span.Noon);
    add(span.Noon, span.End);
    return moments;
}

TEST(AlmanacPhase, MomentsAreTheHalvingsToTheBit) {
    const TDateTime day = EncodeDate(2021, 10, 6);
    std::vector<TAlmanacDaySpan> days = {{day + 9.0 / 24, day + 13.0 / 24, day + 10.0 / 24},
                                         {day + 8.0 / 24, day + 13.2 / 24, day + 10.2 / 24}};
    struct Era {
        int year;
        int count;
        double offset;
    } eras[] = {{1, 1500, 0}, {1900, 73050, 5.75}, {2024, 800, -10}, {9995, 1500, 13}};
    for (const Era& e : eras)
        for (int i = 0; i < e.count; ++i)
            days.push_back(LocalDay(EncodeDate(e.year, 1, 1) + i, e.offset));
    long quarters = 0;
    for (const TAlmanacDaySpan& span : days) {
        const std::vector<TPhaseMoment> fast = PhaseMomentsWithin(span), halved = HalvedMoments(span);
        ASSERT_EQ(fast.size(), halved.size()) << span.Start;
        for (std::size_t i = 0; i < fast.size(); ++i) {
            EXPECT_EQ(fast[i].Quarter, halved[i].Quarter) << span.Start;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(fast[i].Time),
                      std::bit_cast<std::uint64_t>(halved[i].Time))
                << span.Start;
        }
        quarters += long(fast.size());
    }
    EXPECT_GT(quarters, 10000);
}

// In the far centuries the computed phase flips back and forth over a fraction of a
// millisecond where it crosses a quarter: days whose halving points fall there, just outside
// the bracket the rows narrow first, still give the halvings' moments to the bit.
TEST(AlmanacPhase, MomentsAreTheHalvingsToTheBitWhereThePhaseFlickers) {
    const struct {
        int year, month, day;
        double offsetMinutes;
    } days[] = {{5334, 9, 6, -5},  {5334, 9, 5, -1040}, {5334, 9, 6, 265}, {9387, 5, 31, 40},
                {9387, 5, 30, -860}, {9387, 6, 1, 1075}, {6194, 11, 19, 63}, {6194, 11, 18, -657},
                {9164, 5, 28, 661}, {9164, 5, 28, -59}};
    for (const auto& d : days) {
        const TAlmanacDaySpan span =
            LocalDay(EncodeDate(d.year, d.month, d.day), d.offsetMinutes / 60);
        const std::vector<TPhaseMoment> fast = PhaseMomentsWithin(span), halved = HalvedMoments(span);
        ASSERT_EQ(halved.size(), 1u) << d.year << "-" << d.month << "-" << d.day;
        ASSERT_EQ(fast.size(), 1u) << d.year << "-" << d.month << "-" << d.day;
        EXPECT_EQ(fast[0].Quarter, halved[0].Quarter) << d.year << "-" << d.month << "-" << d.day;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(fast[0].Time),
                  std::bit_cast<std::uint64_t>(halved[0].Time))
            << d.year << "-" << d.month << "-" << d.day << " " << d.offsetMinutes;
    }
}

// Just after a new moon the engine's phase dips for some hours (2021-10-06 from about 09:58
// to 13:20 UTC, by 0.0011): no quarter is passed there, and the jump before it is one new moon.
TEST(AlmanacPhase, TheDipAfterANewMoonIsNoQuarter) {
    const TDateTime day = EncodeDate(2021, 10, 6);
    auto at = [&](int h, int m) { return day + EncodeTime(h, m, 0, 0); };
    struct Case {
        const char* what;
        TAlmanacDaySpan span;
        std::size_t count;
    } cases[] = {
        {"inside the dip", {at(10, 20), at(13, 10), at(11, 45)}, 0},
        {"across the jump and the dip", {at(9, 0), at(13, 0), at(10, 0)}, 1},
        {"the dip in the second half", {at(8, 0), at(13, 10), at(10, 10)}, 1},
    };
    ASSERT_GT(ComputeMoonIllumination(at(10, 20)).Phase, ComputeMoonIllumination(at(13, 10)).Phase);
    for (const Case& c : cases) {
        const std::vector<TPhaseMoment> moments = PhaseMomentsWithin(c.span);
        ASSERT_EQ(moments.size(), c.count) << c.what;
        if (c.count == 1) {
            EXPECT_EQ(moments[0].Quarter, 0) << c.what;
            EXPECT_NEAR(moments[0].Time, at(9, 58), 5 * OneMinute) << c.what;
        }
    }
}

// A day's name is a principal phase's exactly when that phase's moment falls inside the day's
// span; every other day is named by the interval after the last quarter before it.
TEST(AlmanacPhase, NameIsTheQuarterInsideTheDay) {
    const std::vector<TAlmanacDaySpan> days = DaysOf2024(13, false);
    const std::vector<TPhaseMoment> moments = MomentsOfDays(days);
    int principal = 0;
    for (const TAlmanacDaySpan& span : days) {
        const TAlmanacDay row = ComputeAlmanacDay(-21.14, -175.2, span, {});
        const TMoonIllumination at = ComputeMoonIllumination(span.Noon);
        EXPECT_EQ(row.Phase, at.Phase);
        EXPECT_EQ(row.Fraction, at.Fraction);
        EXPECT_STREQ(row.PhaseName, MoonPhaseNames[row.PhaseIndex]);
        int expected = -1, before = -1;
        for (const TPhaseMoment& m : moments) {
            if (m.Time >= span.Start && m.Time < span.End && expected < 0)
                expected = 2 * m.Quarter;
            if (m.Time < span.Start)
                before = m.Quarter;
        }
        if (expected >= 0) {
            ++principal;
            EXPECT_EQ(row.PhaseIndex, expected) << span.Noon;
        } else if (before >= 0) {
            EXPECT_EQ(row.PhaseIndex, 2 * before + 1) << span.Noon;
        } else {
            EXPECT_EQ(row.PhaseIndex % 2, 1) << span.Noon;
        }
    }
    EXPECT_EQ(principal, 9);
}

} // namespace

namespace {

// The fields of two rows, bit for bit.
void ExpectSameRow(const TAlmanacDay& a, const TAlmanacDay& b, const std::string& where) {
    const auto same = [&](const TMaybeEvent& x, const TMaybeEvent& y, const char* what) {
        ASSERT_EQ(x.has_value(), y.has_value()) << where << " " << what;
        if (x) {
            EXPECT_EQ(x->Time, y->Time) << where << " " << what;
            EXPECT_EQ(x->Azimuth, y->Azimuth) << where << " " << what;
        }
    };
    same(a.Sunrise.Morning, b.Sunrise.Morning, "sunrise");
    same(a.Civil.Evening, b.Civil.Evening, "civil dusk");
    same(a.Moonrise, b.Moonrise, "moonrise");
    same(a.Moonset, b.Moonset, "moonset");
    EXPECT_EQ(a.MoonState, b.MoonState) << where;
    EXPECT_EQ(a.Fraction, b.Fraction) << where;
    EXPECT_EQ(a.PhaseIndex, b.PhaseIndex) << where;
    ASSERT_EQ(a.PhaseMoments.size(), b.PhaseMoments.size()) << where;
    for (std::size_t i = 0; i < a.PhaseMoments.size(); ++i)
        EXPECT_EQ(a.PhaseMoments[i].Time, b.PhaseMoments[i].Time) << where;
}

} // namespace

// What rows of one day share between places (the Moon's places at the search's hours, the
// phase, the quarters) changes no row: a grid of places on one day gives, place by place, the
// rows each place gives alone, after a row of another day.
TEST(AlmanacMoon, SharingBetweenPlacesChangesNoRow) {
    const TDateTime d = EncodeDate(2024, 1, 11); // a new moon in the day
    const TAlmanacDaySpan span{d - 1.0 / 24, d + 1 - 1.0 / 24, d + 0.5 - 1.0 / 24};
    const TAlmanacDaySpan other{d + 5, d + 6, d + 5.5};
    std::vector<TAlmanacDay> grid;
    for (int i = 0; i < 30; ++i)
        grid.push_back(ComputeAlmanacDay(-60 + 4 * i, -170 + 11 * i, span, {}));
    for (int i = 0; i < 30; ++i) {
        ComputeAlmanacDay(10, 10, other, {});
        ExpectSameRow(grid[std::size_t(i)], ComputeAlmanacDay(-60 + 4 * i, -170 + 11 * i, span, {}),
                      "place " + std::to_string(i));
    }
    EXPECT_EQ(grid.front().PhaseMoments.size(), 1u);
}

// The table of the day's pairs holds the classic engine's own altitudes, bit for bit (the
// engine then takes their sines from its table), the precise engine's horizon where it has
// its own, and names each event once.
TEST(DayEvents, TheTableOfTheDaysPairs) {
    const struct {
        TSunPair TAlmanacDay::*Pair;
        double Classic; // the engine's altitude, degrees
    } engine[] = {
        {&TAlmanacDay::Astronomical, DefaultSunTimes[AstronomicalDawn].Angle},
        {&TAlmanacDay::Nautical, DefaultSunTimes[NauticalDawn].Angle},
        {&TAlmanacDay::Civil, DefaultSunTimes[CivilDawn].Angle},
        {&TAlmanacDay::BlueHour, BlueHourAltitude},
        {&TAlmanacDay::Sunrise, DefaultSunTimes[Sunrise].Angle},
        {&TAlmanacDay::GoldenHour, DefaultSunTimes[EndOfGoldenHour].Angle},
    };
    ASSERT_EQ(std::size(engine), DayPairs.size());
    std::vector<std::string> names;
    for (std::size_t i = 0; i < DayPairs.size(); ++i) {
        const TDayPairRule& rule = DayPairs[i];
        EXPECT_TRUE(rule.Pair == engine[i].Pair) << i;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(PairAltitude(rule, TModel::Classic)),
                  std::bit_cast<std::uint64_t>(engine[i].Classic))
            << rule.StateKey;
        EXPECT_EQ(PairAltitude(rule, TModel::Precise),
                  rule.Horizon ? PreciseSunriseAltitude : engine[i].Classic)
            << rule.StateKey;
        for (const char* name : {rule.StateKey, rule.Morning.Key, rule.Morning.Head,
                                 rule.Evening.Key, rule.Evening.Head})
            names.push_back(name);
    }
    for (std::size_t i = 1; i < DayPairs.size(); ++i)
        EXPECT_LT(DayPairs[i - 1].Altitude, DayPairs[i].Altitude);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
    EXPECT_EQ(SunriseAltitudeOf(TModel::Classic), -0.833);
    EXPECT_EQ(SunriseAltitudeOf(TModel::Precise), PreciseSunriseAltitude);
}
