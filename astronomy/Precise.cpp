#include "Precise.h"

#include "BuiltSunNodes.h"

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <stdexcept>
#include <unordered_map>

namespace {

constexpr double Pi = std::numbers::pi;
constexpr double SecondsPerDay = 86400;
constexpr double LightKmPerDay = ERFA_CMPS / 1000 * SecondsPerDay;
constexpr double MoonRadiusKm = 1737.4;

// How closely the searches pin their moments down, in days.
constexpr double CrossingToleranceDays = 0.1 / SecondsPerDay;
constexpr double TurningToleranceDays = 1 / SecondsPerDay;
constexpr double HourAngleToleranceDays = 0.001 / SecondsPerDay;
// The Sun's crossings of an altitude: at most this many steps on the hour angle, each
// taken as the crossing once the error it leaves is below SunCrossingSettledDays.
constexpr int SunCrossingSteps = 8;
constexpr double SunCrossingSettledDays = 0.005 / SecondsPerDay;
constexpr double SunMostDeclinationRate = 0.41 * DegToRad; // radians a day
// The quarters are searched between samples this far apart: the Moon gains at most 16 degrees
// a day on the Sun, so at most one quarter falls between two samples.
constexpr double QuarterSampleDays = 0.5;

// ---- small vector and angle tools

TVector Difference(const TVector& a, const TVector& b) {
    return {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
}

double Dot(const TVector& a, const TVector& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double Norm(const TVector& a) {
    return std::sqrt(Dot(a, a));
}

TVector Cross(const TVector& a, const TVector& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

TVector Product(const std::array<TVector, 3>& m, const TVector& v) {
    return {Dot(m[0], v), Dot(m[1], v), Dot(m[2], v)};
}

double Degrees(double radians) {
    return radians * RadToDeg;
}

// An angle in radians as degrees from 0 up to, not including, 360.
double FullCircleDegrees(double radians) {
    const double d = std::fmod(Degrees(radians), 360.0);
    const double r = d < 0 ? d + 360 : d;
    return r < 360 ? r : 0; // a tiny negative angle rounds up to 360
}

// An angle brought into (-pi, pi].
double Reduced(double a) {
    const double r = std::remainder(a, TwoPi);
    return r <= -Pi ? r + TwoPi : r;
}

// Right ascension and declination (radians) of a vector.
struct TSpherical {
    double RA;
    double Dec;
};

TSpherical SphericalOf(const TVector& v) {
    return {std::atan2(v[1], v[0]), std::atan2(v[2], std::hypot(v[0], v[1]))};
}

// The longitude of a true-of-date vector on the ecliptic of date (true obliquity e).
double EclipticLongitude(const TVector& v, double e) {
    return std::atan2(v[1] * std::cos(e) + v[2] * std::sin(e), v[0]);
}

// ---- ERFA at one TT moment (a day count on the TT scale, as a TDateTime counts UTC)

double TtDays(TDateTime utc) {
    return utc + TtMinusUtcSeconds(utc) / SecondsPerDay;
}

// Light time and aberration together: the place relative to the Earth one light time earlier.
TVector Apparent(const TMotionNode& m) {
    const double lightDays = Norm(m.Position) / LightKmPerDay;
    const TVector& p = m.Position;
    const TVector& v = m.Velocity;
    return {p[0] - v[0] * lightDays, p[1] - v[1] * lightDays, p[2] - v[2] * lightDays};
}

// An angle in radians brought into [0, 2 pi) as eraAnp brings it, bit for bit: the exact
// remainder of the angle by 2 pi (the C library's fmod, which is exact), by one multiply-add
// on the quotient, the quotient mended where the angle lies next to a multiple; a negative
// remainder then takes 2 pi. (For the engine's angles, below some 1e5 radians: it gives +0
// where eraAnp gives -0, for -0 and negative multiples of 2 pi, which no sine tells apart.)
double Anp(double a) {
    const double away = a < 0 ? -1 : 1;
    double n = std::trunc(a / TwoPi);
    double r = std::fma(-n, TwoPi, a);
    if (r * away < 0)
        r = std::fma(-(n -= away), TwoPi, a);
    else if (std::fabs(r) >= TwoPi)
        r = std::fma(-(n += away), TwoPi, a);
    return r < 0 ? r + TwoPi : r;
}

} // namespace

double EarthRotationAngle(TDateTime ut1) {
    // The IAU 2000 expression on UT1 = JD 2415018.5 + ut1, the whole days left out before the
    // angle is formed, as eraEra00 forms it: 0.7790572732640 + 0.00273781191135448 Tu turns
    // past the fraction of the Julian day, Tu the days from JD 2451545.0.
    const double fraction = 0.5 + (ut1 - std::trunc(ut1));
    return Anp(TwoPi * (fraction + 0.7790572732640 + 0.00273781191135448 * (ut1 - 36526.5)));
}

namespace {

// Greenwich apparent sidereal time: the Earth rotation angle less the equation of the origins.
double SiderealTimeOf(TDateTime ut1, const TFrameNode& frame) {
    return Anp(EarthRotationAngle(ut1) - frame.EquationOfOrigins);
}

// ---- interpolation on the sky's nodes

// The node interval that holds tt: its left node and how far into it tt lies (0 to 1).
struct TNodeInterval {
    std::size_t Left;
    double Fraction;
};

TNodeInterval IntervalOf(double first, double step, std::size_t count, double tt) {
    const double x = (tt - first) / step;
    if (!(x >= 0 && x <= static_cast<double>(count - 1)))
        throw std::out_of_range("the moment lies outside the sky's nodes");
    const auto left = std::min(static_cast<std::size_t>(x), count - 2);
    return {left, (tt - (first + static_cast<double>(left) * step)) / step};
}

// The cubic Hermite curve through two nodes step days apart, at a fraction s between them.
TMotionNode Hermite(const TMotionNode& a, const TMotionNode& b, double step, double s) {
    const double s2 = s * s, s3 = s2 * s;
    const double h00 = 2 * s3 - 3 * s2 + 1, h10 = s3 - 2 * s2 + s;
    const double h01 = 3 * s2 - 2 * s3, h11 = s3 - s2;
    const double d00 = 6 * (s2 - s) / step, d10 = 3 * s2 - 4 * s + 1, d11 = 3 * s2 - 2 * s;
    TMotionNode m{};
    for (int k = 0; k < 3; ++k) {
        m.Position[k] = h00 * a.Position[k] + h10 * step * a.Velocity[k] + h01 * b.Position[k] +
                        h11 * step * b.Velocity[k];
        m.Velocity[k] =
            d00 * (a.Position[k] - b.Position[k]) + d10 * a.Velocity[k] + d11 * b.Velocity[k];
    }
    return m;
}

// The polynomial of degree seven through the places and velocities of four nodes step days
// apart, on the interval between the middle two: its coefficient j is row j of this table
// times (the places, then step times the velocities, of the four nodes), over 108.
constexpr double CurveDivisor = 108;
constexpr std::array<std::array<double, 8>, 8> CurveOfNodes = {{
    {0, 108, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 108, 0, 0},
    {56, -297, 216, 25, 12, -108, -108, -6},
    {-124, 27, 108, -11, -24, -189, 0, 3},
    {50, 270, -270, -50, 3, 216, 189, 12},
    {59, -54, -27, 22, 21, 54, -27, -6},
    {-52, -81, 108, 25, -15, -108, -81, -6},
    {11, 27, -27, -11, 3, 27, 27, 3},
}};

TMotionCurve CurveThrough(const TMotionNode* n, double step) {
    TMotionCurve curve{};
    for (int k = 0; k < 3; ++k) {
        const double given[8] = {n[0].Position[k],        n[1].Position[k],
                                 n[2].Position[k],        n[3].Position[k],
                                 step * n[0].Velocity[k], step * n[1].Velocity[k],
                                 step * n[2].Velocity[k], step * n[3].Velocity[k]};
        for (int j = 0; j < 8; ++j) {
            double sum = 0;
            for (int i = 0; i < 8; ++i)
                sum += CurveOfNodes[j][i] * given[i];
            curve.Coefficients[k][j] = sum / CurveDivisor;
        }
    }
    return curve;
}

// A curve's place and velocity (per day) at a fraction s of its interval, step days long.
TMotionNode CurveAt(const TMotionCurve& curve, double step, double s) {
    TMotionNode m{};
    for (int k = 0; k < 3; ++k) {
        const auto& c = curve.Coefficients[k];
        double p = c[7], v = 7 * c[7];
        for (int j = 6; j >= 1; --j) {
            p = p * s + c[j];
            v = v * s + j * c[j];
        }
        m.Position[k] = p * s + c[0];
        m.Velocity[k] = v / step;
    }
    return m;
}

// The frame at a fraction s of the interval between the middle two of four nodes: the cubic
// through the four, element by element.
TFrameNode CubicFrame(const TFrameNode* n, double s) {
    const double w[4] = {-s * (s - 1) * (s - 2) / 6, (s + 1) * (s - 1) * (s - 2) / 2,
                         -(s + 1) * s * (s - 2) / 2, (s + 1) * s * (s - 1) / 6};
    TFrameNode f{};
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                f.Matrix[i][j] += w[k] * n[k].Matrix[i][j];
        f.EquationOfOrigins += w[k] * n[k].EquationOfOrigins;
        f.Obliquity += w[k] * n[k].Obliquity;
    }
    return f;
}

// The nodes at every multiple of step from the one at or before ttFrom to the one at or after
// ttTo, and beyond more on each side, each from nodeOf(index, its TT day count); first receives
// the day count of the first.
template <class TNode, class TNodeOf>
std::vector<TNode> NodesOver(double ttFrom, double ttTo, double step, double beyond, double& first,
                             TNodeOf nodeOf) {
    const double firstIndex = std::floor(ttFrom / step) - beyond;
    const double lastIndex = std::ceil(ttTo / step) + beyond;
    first = firstIndex * step;
    std::vector<TNode> nodes;
    nodes.reserve(std::size_t(lastIndex - firstIndex) + 1);
    for (double i = firstIndex; i <= lastIndex; ++i)
        nodes.push_back(nodeOf(static_cast<std::int64_t>(i), i * step));
    return nodes;
}

// A node of kept ones, computed (compute()) and kept where it is missing; kept is emptied
// first when it would pass its bound.
template <class TNode, class TCompute>
TNode KeptNode(std::unordered_map<std::int64_t, TNode>& kept, std::size_t bound, std::int64_t key,
               TCompute compute) {
    auto found = kept.find(key);
    if (found == kept.end()) {
        if (kept.size() >= bound)
            kept.clear();
        found = kept.emplace(key, compute()).first;
    }
    return found->second;
}

// The shard of a store that threads share holding a node: runs of SkyNodeRun nodes in turn.
TSkyNodeShard& ShardOf(TSharedSkyNodes& shared, std::int64_t key) {
    const std::int64_t run = key >= 0 ? key / SkyNodeRun : (key + 1) / SkyNodeRun - 1;
    const std::int64_t shards = SkyNodeShards;
    return shared.Shards[std::size_t((run % shards + shards) % shards)];
}

// The same from the shared store: looked up under the shard's lock, and where it is missing,
// computed outside the lock and kept under it (a node kept meanwhile by another thread is the
// same node); each shard keeps its part of the bound.
template <class TNode, class TCompute>
TNode SharedNode(TSharedSkyNodes& shared, std::unordered_map<std::int64_t, TNode> TSkyNodes::*kind,
                 std::size_t TSkyNodes::*bound, std::int64_t key, TCompute compute) {
    TSkyNodeShard& shard = ShardOf(shared, key);
    auto& kept = shard.Nodes.*kind;
    {
        const std::lock_guard<std::mutex> hold(shard.Lock);
        const auto found = kept.find(key);
        if (found != kept.end())
            return found->second;
    }
    const TNode node = compute();
    const std::lock_guard<std::mutex> hold(shard.Lock);
    if (kept.size() >= shard.Nodes.*bound / SkyNodeShards)
        kept.clear();
    kept.emplace(key, node);
    return node;
}

// Where a moment falls among a sky's nodes, with the frame and the sidereal time then.
struct TSkyMoment {
    double Tt;
    TFrameNode Frame;
    double SiderealTime;
};

TSkyMoment SkyMomentOf(const TPreciseSky& sky, TDateTime utc) {
    if (!(utc >= sky.Covered.Start && utc <= sky.Covered.End))
        throw std::out_of_range("the moment lies outside the sky's span");
    const double tt = TtDays(utc);
    const TNodeInterval at =
        IntervalOf(sky.FrameFirst + FrameStepDays, FrameStepDays, sky.Frame.size() - 2, tt);
    const TFrameNode frame = CubicFrame(&sky.Frame[at.Left], at.Fraction);
    return {tt, frame, SiderealTimeOf(utc, frame)};
}

TVector SunOfDate(const TPreciseSky& sky, const TSkyMoment& m) {
    const TNodeInterval sun = IntervalOf(sky.SunFirst, SunStepDays, sky.Sun.size(), m.Tt);
    const std::size_t i = sun.Left;
    return Product(m.Frame.Matrix,
                   Apparent(Hermite(sky.Sun[i], sky.Sun[i + 1], SunStepDays, sun.Fraction)));
}

TVector MoonOfDate(const TPreciseSky& sky, const TSkyMoment& m) {
    const TNodeInterval moon =
        IntervalOf(sky.MoonFirst + MoonStepDays, MoonStepDays, sky.MoonCurves.size() + 1, m.Tt);
    return Product(m.Frame.Matrix,
                   Apparent(CurveAt(sky.MoonCurves[moon.Left], MoonStepDays, moon.Fraction)));
}

// ---- places seen from the observer

// A geocentric true-of-date vector as seen from the place, in the Earth-fixed frame (km).
TVector FromPlace(const TVector& ofDate, double siderealTime, const TPreciseObserver& place) {
    const double c = std::cos(siderealTime), s = std::sin(siderealTime);
    const TVector earthFixed{c * ofDate[0] + s * ofDate[1], c * ofDate[1] - s * ofDate[0],
                             ofDate[2]};
    return Difference(earthFixed, place.Position);
}

// The altitude (radians) of a direction from the place.
double AltitudeOf(const TVector& fromPlace, const TPreciseObserver& place) {
    return std::asin(Dot(fromPlace, place.Up) / Norm(fromPlace));
}

// The local hour angle (radians, in (-pi, pi]) of a direction from the place.
double HourAngleOf(const TVector& fromPlace, const TPreciseObserver& place) {
    return Reduced(place.Lng * DegToRad - std::atan2(fromPlace[1], fromPlace[0]));
}

// A body seen from the place: azimuth and altitude, topocentric hour angle and declination
// (radians), and the distance from the place (km).
struct TLocalPlace {
    double Azimuth;
    double Altitude;
    double HourAngle;
    double Declination;
    double Distance;
};

// Azimuth and altitude (radians) of a direction from the place.
THorizonPlace HorizonPlaceOf(const TVector& fromPlace, const TPreciseObserver& place) {
    const double e = Dot(fromPlace, place.East), n = Dot(fromPlace, place.North),
                 u = Dot(fromPlace, place.Up);
    return {std::atan2(e, n), std::atan2(u, std::hypot(e, n))};
}

TLocalPlace LocalPlaceOf(const TVector& ofDate, double siderealTime,
                         const TPreciseObserver& place) {
    const TVector r = FromPlace(ofDate, siderealTime, place);
    const THorizonPlace h = HorizonPlaceOf(r, place);
    return {h.Azimuth, h.Altitude, HourAngleOf(r, place), SphericalOf(r).Dec, Norm(r)};
}

// How far the Moon's upper limb stands above its horizon (degrees), from its direction from
// the place.
double MoonRiseHeightOf(const TVector& fromPlace, const TPreciseObserver& place) {
    const double semiDiameter = std::asin(MoonRadiusKm / Norm(fromPlace));
    return Degrees(AltitudeOf(fromPlace, place) + semiDiameter) - MoonHorizonAltitude;
}

// The lift of atmospheric refraction at a geometric altitude h (radians), as the classic engine
// gives it for the Moon: below the horizon that of altitude 0.
double ClassicRefraction(double h) {
    const double hc = h >= 0 ? h : 0;
    return 0.0002967 / std::tan(hc + 0.00312536 / (hc + 0.08901179));
}

double ParallacticAngle(const TLocalPlace& p, double lat) {
    const double phi = lat * DegToRad;
    return std::atan2(std::cos(phi) * std::sin(p.HourAngle),
                      std::sin(phi) * std::cos(p.Declination) -
                          std::cos(phi) * std::sin(p.Declination) * std::cos(p.HourAngle));
}

// ---- searches

// The moment inside [a, b], where f goes from fa to fb of the other sign (a value of 0 counts
// as below), at which f crosses 0: regula falsi with the Illinois halving, to the tolerance
// (the bracket's width; some six steps from half a day; the cap only guards against a function
// that jumps).
template <class TF>
TDateTime CrossingBetween(const TF& f, TDateTime a, double fa, TDateTime b, double fb,
                          double tolerance = CrossingToleranceDays) {
    constexpr int MostSteps = 100;
    int kept = 0; // which end the last two steps kept: -1 a, +1 b
    for (int step = 0; step < MostSteps && b - a > tolerance; ++step) {
        TDateTime c = (a * fb - b * fa) / (fb - fa);
        if (!(c > a && c < b))
            c = (a + b) / 2;
        const double fc = f(c);
        if ((fc > 0) == (fb > 0)) {
            b = c;
            fb = fc;
            if (kept == -1)
                fa /= 2;
            kept = -1;
        } else {
            a = c;
            fa = fc;
            if (kept == 1)
                fb /= 2;
            kept = 1;
        }
    }
    return (a + b) / 2;
}

struct TSample {
    TDateTime Time;
    double Height;
};

// The turning point of f inside [a, b], a maximum or a minimum: golden-section search.
template <class TF>
TSample TurningPointBetween(const TF& f, TDateTime a, TDateTime b, bool maximum) {
    constexpr double Golden = 0.6180339887498949;
    const double sign = maximum ? 1 : -1;
    TDateTime x1 = b - Golden * (b - a), x2 = a + Golden * (b - a);
    double f1 = sign * f(x1), f2 = sign * f(x2);
    while (b - a > TurningToleranceDays) {
        if (f1 < f2) {
            a = x1;
            x1 = x2;
            f1 = f2;
            x2 = a + Golden * (b - a);
            f2 = sign * f(x2);
        } else {
            b = x2;
            x2 = x1;
            f2 = f1;
            x1 = b - Golden * (b - a);
            f1 = sign * f(x1);
        }
    }
    const TDateTime t = (a + b) / 2;
    return {t, f(t)};
}

// ---- the Sun

// The Sun's direction from the place at a moment of the sky.
TVector SunFromPlace(const TPreciseSky& sky, const TPreciseObserver& place, TDateTime utc) {
    const TSkyMoment m = SkyMomentOf(sky, utc);
    return FromPlace(SunOfDate(sky, m), m.SiderealTime, place);
}

double SunAltitudeAt(const TPreciseSky& sky, const TPreciseObserver& place, TDateTime utc) {
    return Degrees(AltitudeOf(SunFromPlace(sky, place, utc), place));
}

// The moment near t at which the Sun's hour angle is target: the hour angle grows by a full
// turn a day, so each step moves by the difference over a turn.
TDateTime SunHourAngleMoment(const TPreciseSky& sky, const TPreciseObserver& place, TDateTime t,
                             double target) {
    for (int i = 0; i < 10; ++i) {
        const double step =
            Reduced(HourAngleOf(SunFromPlace(sky, place, t), place) - target) / TwoPi;
        t -= step;
        if (std::fabs(step) < HourAngleToleranceDays)
            break;
    }
    return t;
}

// The hour angle (radians, negative east of the meridian) at which a body whose declination
// (seen from the place) has the sine sinDec stands at the altitude whose sine is sinAltitude,
// from sin h = sin phi sin d + cos phi cos d cos H (phi the place's geodetic latitude); NaN
// where it never stands there. Its change with the declination comes with it.
struct THourAngleAt {
    double HourAngle;
    double PerDeclination;
};

THourAngleAt HourAngleAtAltitude(double sinAltitude, const TPreciseObserver& place, double sinDec,
                                 bool rising) {
    const double sinLat = place.Up[2], cosLat = std::hypot(place.Up[0], place.Up[1]);
    const double cosDec = std::sqrt(1 - sinDec * sinDec);
    const double c = (sinAltitude - sinLat * sinDec) / (cosLat * cosDec);
    if (!(std::fabs(c) <= 1))
        return {NAN, NAN};
    const double perDec =
        -(sinAltitude * sinDec - sinLat) / (cosLat * cosDec * cosDec) / std::sqrt(1 - c * c);
    return rising ? THourAngleAt{-std::acos(c), -perDec} : THourAngleAt{std::acos(c), perDec};
}

// The moment at which the Sun's centre, going from fa to fb degrees about angleDeg between a
// and b (of the other sign), crosses that altitude. Between noon and a midnight its hour angle
// and declination change almost evenly, so the crossing of that even motion is a first guess
// within a fraction of a second; from there each step goes to the hour angle of the crossing
// for the declination at the step's start, so that the error shrinks by about the declination's
// change over the step, a thousandth, each time. Where the steps leave the bracket, find no such
// hour angle (near a pole, a Sun that grazes the altitude) or do not settle, the general search
// takes over on what is left of the bracket.
TDateTime SunCrossingFromNoon(const TPreciseSky& sky, const TPreciseObserver& place,
                              const TPreciseSolarDay& day, double angleDeg, TDateTime a, double fa,
                              TDateTime b, double fb) {
    const bool rising = b == day.Noon;
    const double sinAngle = std::sin(angleDeg * DegToRad);
    const TDateTime midnight = rising ? day.MidnightBefore : day.MidnightAfter;
    const double noonDec = std::sin(day.NoonDeclination * DegToRad);
    const double midnightDec = std::sin(
        (rising ? day.MidnightBeforeDeclination : day.MidnightAfterDeclination) * DegToRad);
    const double turnRate = Pi / std::fabs(midnight - day.Noon); // radians of hour angle a day
    // The even motion: at a share u of the way to the midnight, the hour angle is u pi (and the
    // declination's sine goes evenly from noon's to the midnight's).
    double u = 0.5;
    for (int i = 0; i < 2; ++i) {
        const THourAngleAt at =
            HourAngleAtAltitude(sinAngle, place, noonDec + u * (midnightDec - noonDec), rising);
        u = std::fabs(at.HourAngle) / Pi;
    }
    double lastStep = 0;
    TDateTime t = std::isnan(u) ? day.Noon : day.Noon + u * (midnight - day.Noon);
    for (int i = 0; i < SunCrossingSteps && t > a && t < b; ++i) {
        const TVector r = SunFromPlace(sky, place, t);
        const double f = Degrees(AltitudeOf(r, place)) - angleDeg;
        if ((f > 0) == (fb > 0)) {
            b = t;
            fb = f;
        } else {
            a = t;
            fa = f;
        }
        const THourAngleAt at = HourAngleAtAltitude(sinAngle, place, r[2] / Norm(r), rising);
        if (std::isnan(at.HourAngle))
            break;
        const double step = Reduced(at.HourAngle - HourAngleOf(r, place)) / turnRate;
        // The error a step leaves is the step times how much of it the declination undoes:
        // bounded from the Sun's fastest change of declination (0.41 degrees a day) and the
        // unevenness of its hour angle; after later steps, from their ratio.
        const double undone =
            i == 0 ? std::fabs(at.PerDeclination) * SunMostDeclinationRate / turnRate + 0.001
                   : std::fabs(step / lastStep);
        const TDateTime next = t + step;
        if (!(next > a && next < b))
            break;
        if (undone < 0.5 && 2 * undone * std::fabs(step) <= SunCrossingSettledDays)
            return next;
        lastStep = step;
        t = next;
    }
    const auto height = [&](TDateTime u) { return SunAltitudeAt(sky, place, u) - angleDeg; };
    return CrossingBetween(height, a, fa, b, fb, 2 * SunCrossingSettledDays);
}

// The classic engine's transit for the solar day nearest the moment.
TDateTime ClassicNoon(TDateTime moment, double lat, double lng) {
    return DateTimeOfJulian(SolarDayNear(moment, lat, lng).JNoon);
}

// ---- the Moon's quarters

// The Moon's apparent ecliptic longitude less the Sun's, in degrees from 0 up to 360.
double LongitudeGap(const TSkyState& s) {
    return FullCircleDegrees(EclipticLongitude(s.Moon, s.Obliquity) -
                             EclipticLongitude(s.Sun, s.Obliquity));
}

// The gap on a scale that goes on past 360 from a gap g0 taken a little earlier.
double GapAfter(double g0, double g) {
    return g0 + std::fmod(g - g0 + 360, 360.0);
}

} // namespace

// ---- the place

TPreciseObserver PreciseObserverAt(double lat, double lng, double height) {
    const double phi = lat * DegToRad, lambda = lng * DegToRad;
    double xyz[3] = {0, 0, 0};
    eraGd2gc(ERFA_WGS84, lambda, phi, height, xyz);
    const double sp = std::sin(phi), cp = std::cos(phi), sl = std::sin(lambda),
                 cl = std::cos(lambda);
    return {lat,
            lng,
            height,
            {xyz[0] / 1000, xyz[1] / 1000, xyz[2] / 1000},
            {-sl, cl, 0},
            {-sp * cl, -sp * sl, cp},
            {cp * cl, cp * sl, sp}};
}

// ---- the geocentric sky

TUtcSpan SpanCovering(const TUtcSpan& a, const TUtcSpan& b) {
    return {std::min(a.Start, b.Start), std::max(a.End, b.End)};
}

TPreciseSky PreciseSkyOver(const TUtcSpan& span) {
    TSkyNodes nodes;
    return PreciseSkyOver(span, nodes);
}

namespace {

// The sky over the span, each node from nodeOf(kind, bound, index, compute): the map of its
// kind and that kind's bound in TSkyNodes, the node's index, and how to compute it.
template <class TNodeOf> TPreciseSky SkyOver(const TUtcSpan& span, TNodeOf nodeOf) {
    if (!(std::isfinite(span.Start) && std::isfinite(span.End) && span.Start <= span.End))
        throw std::invalid_argument("a sky needs a finite span that does not end before it starts");
    TPreciseSky sky{
        {span.Start - SkyMarginDays, span.End + SkyMarginDays}, 0, {}, 0, {}, 0, {}, {}};
    const double from = TtDays(sky.Covered.Start), to = TtDays(sky.Covered.End);
    sky.Sun =
        NodesOver<TMotionNode>(from, to, SunStepDays, 0, sky.SunFirst, [&](auto key, double tt) {
            if (const TMotionNode* built = BuiltSunNode(key))
                return *built;
            return nodeOf(&TSkyNodes::Sun, &TSkyNodes::MaxSunNodes, key,
                          [tt] { return SunMotionAt(tt); });
        });
    sky.Frame =
        NodesOver<TFrameNode>(from, to, FrameStepDays, 1, sky.FrameFirst, [&](auto key, double tt) {
            return nodeOf(&TSkyNodes::Frame, &TSkyNodes::MaxFrameNodes, key,
                          [tt] { return FrameAt(tt); });
        });
    sky.Moon =
        NodesOver<TMotionNode>(from, to, MoonStepDays, 1, sky.MoonFirst, [&](auto key, double tt) {
            return nodeOf(&TSkyNodes::Moon, &TSkyNodes::MaxMoonNodes, key,
                          [tt] { return MoonMotionAt(tt); });
        });
    for (std::size_t i = 0; i + 3 < sky.Moon.size(); ++i)
        sky.MoonCurves.push_back(CurveThrough(&sky.Moon[i], MoonStepDays));
    return sky;
}

} // namespace

TPreciseSky PreciseSkyOver(const TUtcSpan& span, TSkyNodes& nodes) {
    return SkyOver(span, [&](auto kind, auto bound, std::int64_t key, auto compute) {
        return KeptNode(nodes.*kind, nodes.*bound, key, compute);
    });
}

TPreciseSky PreciseSkyOver(const TUtcSpan& span, TSharedSkyNodes& shared) {
    return SkyOver(span, [&](auto kind, auto bound, std::int64_t key, auto compute) {
        return SharedNode(shared, kind, bound, key, compute);
    });
}

bool SkyCovers(const TPreciseSky& sky, const TUtcSpan& span) {
    // Computed as PreciseSkyOver computes Covered, so that a sky covers its own span.
    return sky.Covered.Start <= span.Start - SkyMarginDays &&
           span.End + SkyMarginDays <= sky.Covered.End;
}

TSkyState SkyStateAt(TDateTime utc) {
    const double tt = TtDays(utc);
    const TFrameNode frame = FrameAt(tt);
    return {Product(frame.Matrix, Apparent(SunMotionAt(tt))),
            Product(frame.Matrix, Apparent(MoonMotionAt(tt))), SiderealTimeOf(utc, frame),
            frame.Obliquity};
}

TSkyState SkyStateOf(const TPreciseSky& sky, TDateTime utc) {
    const TSkyMoment m = SkyMomentOf(sky, utc);
    return {SunOfDate(sky, m), MoonOfDate(sky, m), m.SiderealTime, m.Frame.Obliquity};
}

// ---- positions

TPreciseSunPosition PreciseSunPosition(const TSkyState& state, const TPreciseObserver& place) {
    const TLocalPlace local = LocalPlaceOf(state.Sun, state.SiderealTime, place);
    const TSpherical geocentric = SphericalOf(state.Sun);
    return {FullCircleDegrees(local.Azimuth), Degrees(local.Altitude),
            FullCircleDegrees(geocentric.RA), Degrees(geocentric.Dec), Norm(state.Sun)};
}

TPreciseSunPosition PreciseSunPosition(TDateTime utc, double lat, double lng, double height) {
    return PreciseSunPosition(SkyStateAt(utc), PreciseObserverAt(lat, lng, height));
}

TPreciseMoonPosition PreciseMoonPosition(const TSkyState& state, const TPreciseObserver& place) {
    const TLocalPlace local = LocalPlaceOf(state.Moon, state.SiderealTime, place);
    const TSpherical geocentric = SphericalOf(state.Moon);
    return {FullCircleDegrees(local.Azimuth),
            Degrees(local.Altitude + ClassicRefraction(local.Altitude)),
            Degrees(local.Altitude),
            FullCircleDegrees(geocentric.RA),
            Degrees(geocentric.Dec),
            Norm(state.Moon),
            Degrees(ParallacticAngle(local, place.Lat)),
            Degrees(std::asin(MoonRadiusKm / local.Distance))};
}

TPreciseMoonPosition PreciseMoonPosition(TDateTime utc, double lat, double lng, double height) {
    return PreciseMoonPosition(SkyStateAt(utc), PreciseObserverAt(lat, lng, height));
}

THorizonPlace PreciseSunHorizonPlace(const TPreciseSky& sky, const TPreciseObserver& place,
                                     TDateTime utc) {
    const TSkyMoment m = SkyMomentOf(sky, utc);
    const THorizonPlace p =
        HorizonPlaceOf(FromPlace(SunOfDate(sky, m), m.SiderealTime, place), place);
    return {FullCircleDegrees(p.Azimuth), Degrees(p.Altitude)};
}

THorizonPlace PreciseMoonHorizonPlace(const TPreciseSky& sky, const TPreciseObserver& place,
                                      TDateTime utc) {
    const TSkyMoment m = SkyMomentOf(sky, utc);
    const THorizonPlace p =
        HorizonPlaceOf(FromPlace(MoonOfDate(sky, m), m.SiderealTime, place), place);
    return {FullCircleDegrees(p.Azimuth), Degrees(p.Altitude + ClassicRefraction(p.Altitude))};
}

TMoonIllumination PreciseMoonIllumination(const TSkyState& state) {
    const double sunDistance = Norm(state.Sun), moonDistance = Norm(state.Moon);
    const double elongation =
        std::atan2(Norm(Cross(state.Sun, state.Moon)), Dot(state.Sun, state.Moon));
    const double phaseAngle = std::atan2(sunDistance * std::sin(elongation),
                                         moonDistance - sunDistance * std::cos(elongation));
    const TSpherical s = SphericalOf(state.Sun), m = SphericalOf(state.Moon);
    const double angle = std::atan2(std::cos(s.Dec) * std::sin(s.RA - m.RA),
                                    std::sin(s.Dec) * std::cos(m.Dec) -
                                        std::cos(s.Dec) * std::sin(m.Dec) * std::cos(s.RA - m.RA));
    return {(1 + std::cos(phaseAngle)) / 2, LongitudeGap(state) / 360, angle};
}

TMoonIllumination PreciseMoonIllumination(TDateTime utc) {
    return PreciseMoonIllumination(SkyStateAt(utc));
}

// ---- the Sun's events

// DefaultSunTimes is a constant, set before any table is made from it.
const TSunTimes PreciseDefaultSunTimes = [] {
    TSunTimes times = DefaultSunTimes;
    times[Sunrise].Angle = PreciseSunriseAltitude;
    times[Sunset].Angle = PreciseSunriseAltitude;
    return times;
}();

TUtcSpan PreciseSolarDaySpan(TDateTime moment, double lat, double lng) {
    const TDateTime noon = ClassicNoon(moment, lat, lng);
    return {noon - PreciseSolarDayReach, noon + PreciseSolarDayReach};
}

TPreciseSolarDay PreciseSolarDayOf(const TPreciseSky& sky, const TPreciseObserver& place,
                                   TDateTime moment) {
    const TDateTime noon =
        SunHourAngleMoment(sky, place, ClassicNoon(moment, place.Lat, place.Lng), 0);
    const TDateTime before = SunHourAngleMoment(sky, place, noon - 0.5, Pi);
    const TDateTime after = SunHourAngleMoment(sky, place, noon + 0.5, Pi);
    const TVector atNoon = SunFromPlace(sky, place, noon);
    const TVector atBefore = SunFromPlace(sky, place, before);
    const TVector atAfter = SunFromPlace(sky, place, after);
    const auto altitude = [&](const TVector& r) { return Degrees(AltitudeOf(r, place)); };
    const auto declination = [](const TVector& r) { return Degrees(std::asin(r[2] / Norm(r))); };
    return {noon,
            before,
            after,
            altitude(atNoon),
            altitude(atBefore),
            altitude(atAfter),
            declination(atNoon),
            declination(atBefore),
            declination(atAfter)};
}

TSunCrossings PreciseSunCrossings(const TPreciseSky& sky, const TPreciseObserver& place,
                                  const TPreciseSolarDay& day, double angleDeg) {
    const double noon = day.NoonAltitude - angleDeg;
    const double before = day.MidnightBeforeAltitude - angleDeg;
    const double after = day.MidnightAfterAltitude - angleDeg;
    if (!(noon > 0))
        return {0, 0, TPairState::AlwaysDown};
    if (before > 0 && after > 0)
        return {0, 0, TPairState::AlwaysUp};
    const TDateTime morning = before > 0
                                  ? 0
                                  : SunCrossingFromNoon(sky, place, day, angleDeg,
                                                        day.MidnightBefore, before, day.Noon, noon);
    const TDateTime evening = after > 0 ? 0
                                        : SunCrossingFromNoon(sky, place, day, angleDeg, day.Noon,
                                                              noon, day.MidnightAfter, after);
    return {morning, evening, TPairState::Crosses};
}

TSunCrossings PreciseSunCrossingsAt(TDateTime moment, double lat, double lng, double height,
                                    double angleDeg) {
    const TPreciseSky sky = PreciseSkyOver(PreciseSolarDaySpan(moment, lat, lng));
    const TPreciseObserver place = PreciseObserverAt(lat, lng, height);
    return PreciseSunCrossings(sky, place, PreciseSolarDayOf(sky, place, moment), angleDeg);
}

TSunTimes PreciseSunTimes(const TPreciseSky& sky, const TPreciseObserver& place,
                          const TPreciseSolarDay& day) {
    TSunTimes times = PreciseDefaultSunTimes;
    times[SolarNoon].Time = day.Noon;
    times[SolarMidnight].Time = day.MidnightBefore;
    // From Sunrise on, each rising entry is followed by its setting partner of the same angle.
    for (std::size_t i = Sunrise; i + 1 < times.size(); i += 2) {
        const TSunCrossings c = PreciseSunCrossings(sky, place, day, times[i].Angle);
        times[i].Time = c.Morning;
        times[i + 1].Time = c.Evening;
    }
    return times;
}

TSunTimes PreciseSunTimes(TDateTime moment, double lat, double lng, double height) {
    const TPreciseSky sky = PreciseSkyOver(PreciseSolarDaySpan(moment, lat, lng));
    const TPreciseObserver place = PreciseObserverAt(lat, lng, height);
    return PreciseSunTimes(sky, place, PreciseSolarDayOf(sky, place, moment));
}

// ---- the Moon's events

double MoonHeightMostRate(double lat) {
    return MoonMaxChangePerHour(ObserverAt(lat, 0)) * RadToDeg * 24;
}

double MoonRiseHeight(const TSkyState& state, const TPreciseObserver& place) {
    return MoonRiseHeightOf(FromPlace(state.Moon, state.SiderealTime, place), place);
}

namespace {

// Between samples a turning point of the Moon's height lies at most some hundredths of a
// degree beyond the nearest sample, even on a grazing day at the Arctic circle: only those
// within a degree of the horizon can hide a crossing.
constexpr double TurningPointReach = 1;

// The Moon's rise height sampled from MoonSampleDays before the span to MoonSampleDays after
// it: each step is MoonSampleDays, or longer where the height is farther from the horizon than
// the Moon could go in that time, so that no crossing lies inside a longer step; with the
// turning points near the horizon between the samples, in time order.
template <class TF>
std::vector<TSample> MoonHeightSamples(const TF& height, const TUtcSpan& span, double mostRate) {
    const TDateTime first = span.Start - MoonSampleDays, last = span.End + MoonSampleDays;
    std::vector<TSample> samples{{first, height(first)}};
    while (samples.back().Time < last) {
        const TSample& at = samples.back();
        const double step = std::max(MoonSampleDays, std::fabs(at.Height) / mostRate);
        const TDateTime t = std::min(last, at.Time + step);
        samples.push_back({t, height(t)});
    }
    const std::size_t sampled = samples.size();
    for (std::size_t i = 1; i + 1 < sampled; ++i) {
        const double rise = samples[i].Height - samples[i - 1].Height;
        const double riseNext = samples[i + 1].Height - samples[i].Height;
        if ((rise > 0) != (riseNext > 0) && std::fabs(samples[i].Height) < TurningPointReach)
            samples.push_back(
                TurningPointBetween(height, samples[i - 1].Time, samples[i + 1].Time, rise > 0));
    }
    std::sort(samples.begin(), samples.end(),
              [](const TSample& a, const TSample& b) { return a.Time < b.Time; });
    return samples;
}

} // namespace

TPreciseMoonTimes PreciseMoonTimes(const TPreciseSky& sky, const TPreciseObserver& place,
                                   const TUtcSpan& span) {
    const auto height = [&](TDateTime t) {
        const TSkyMoment m = SkyMomentOf(sky, t);
        return MoonRiseHeightOf(FromPlace(MoonOfDate(sky, m), m.SiderealTime, place), place);
    };
    TPreciseMoonTimes times{0, 0, TPairState::AlwaysDown};
    if (span.End > span.Start) {
        const std::vector<TSample> samples =
            MoonHeightSamples(height, span, MoonHeightMostRate(place.Lat));
        for (std::size_t i = 1; i < samples.size(); ++i) {
            const TSample& a = samples[i - 1];
            const TSample& b = samples[i];
            const bool rising = b.Height > 0;
            TDateTime& event = rising ? times.Rise : times.Set;
            if ((a.Height > 0) == rising || event != 0)
                continue;
            const TDateTime t = CrossingBetween(height, a.Time, a.Height, b.Time, b.Height);
            if (t >= span.Start && t < span.End)
                event = t;
        }
    }
    if (times.Rise != 0 || times.Set != 0)
        times.State = TPairState::Crosses;
    else if (height(span.Start) > 0)
        times.State = TPairState::AlwaysUp;
    return times;
}

TPreciseMoonTimes PreciseMoonTimes(const TUtcSpan& span, double lat, double lng, double height) {
    return PreciseMoonTimes(PreciseSkyOver(span), PreciseObserverAt(lat, lng, height), span);
}

// ---- the Moon's quarters and the seasons

namespace {

// A moment at which an angle reaches a multiple of 90 degrees: which one (0 to 3), and when.
struct TRightAngle {
    int Index;
    TDateTime Time;
};

// Each moment inside the span at which the angle that angleOf gives of the sky's state
// (degrees, 0 up to 360, growing by at most mostPerDay a day, well under 90 degrees in
// QuarterSampleDays) reaches a multiple of 90 degrees, in time order: sampled every
// QuarterSampleDays at most, each multiple in [at a, at b) of a sample interval [a, b) found
// between them. A span whose next multiple lies beyond the angle's reach (most spans of a
// day) is not searched.
template <class TAngleOf>
std::vector<TRightAngle> RightAngleMoments(const TPreciseSky& sky, const TUtcSpan& span,
                                           const TAngleOf& angleOf, double mostPerDay) {
    std::vector<TRightAngle> moments;
    TDateTime a = span.Start;
    double angleA = angleOf(SkyStateOf(sky, a));
    if (std::ceil(angleA / 90) * 90 - angleA > mostPerDay * (span.End - span.Start))
        return moments;
    const double steps = std::max(1.0, std::ceil((span.End - span.Start) / QuarterSampleDays));
    for (double i = 1; i <= steps; ++i) {
        const TDateTime b =
            i == steps ? span.End : span.Start + (span.End - span.Start) * i / steps;
        const double atB = angleOf(SkyStateOf(sky, b));
        const double angleB = GapAfter(angleA, atB);
        for (double q = std::ceil(angleA / 90) * 90; q < angleB; q += 90) {
            const auto f = [&](TDateTime t) {
                return GapAfter(angleA, angleOf(SkyStateOf(sky, t))) - q;
            };
            moments.push_back(
                {static_cast<int>(q / 90) % 4, CrossingBetween(f, a, angleA - q, b, angleB - q)});
        }
        a = b;
        angleA = atB;
    }
    return moments;
}

// The Sun's apparent ecliptic longitude in degrees, 0 up to 360.
double SunLongitudeDegrees(const TSkyState& s) {
    return FullCircleDegrees(EclipticLongitude(s.Sun, s.Obliquity));
}

} // namespace

// The most the Moon's apparent longitude less the Sun's grows in a day, degrees: the Moon's
// at most 15.4 less the Sun's at least 0.95, with room to spare.
constexpr double LongitudeGapMostPerDay = 16;

std::vector<TQuarterMoment> PreciseQuarterMoments(const TPreciseSky& sky, const TUtcSpan& span) {
    std::vector<TQuarterMoment> moments;
    for (const TRightAngle& m : RightAngleMoments(sky, span, LongitudeGap, LongitudeGapMostPerDay))
        moments.push_back({m.Index, m.Time});
    return moments;
}

std::vector<TQuarterMoment> PreciseQuarterMoments(const TUtcSpan& span) {
    return PreciseQuarterMoments(PreciseSkyOver(span), span);
}

// The most the Sun's apparent longitude moves in a day, degrees: 1.02 at perihelion, with
// room for the nutation's and the aberration's own small motions.
constexpr double SunLongitudeMostPerDay = 1.05;

std::vector<TSeasonMoment> PreciseSeasonMoments(const TPreciseSky& sky, const TUtcSpan& span) {
    std::vector<TSeasonMoment> moments;
    for (const TRightAngle& m :
         RightAngleMoments(sky, span, SunLongitudeDegrees, SunLongitudeMostPerDay))
        moments.push_back({m.Index, m.Time});
    return moments;
}

std::vector<TSeasonMoment> PreciseSeasonMoments(const TUtcSpan& span) {
    return PreciseSeasonMoments(PreciseSkyOver(span), span);
}
