// ERFA's evaluations at one moment, the nodes from which the precise sky is interpolated:
// the geocentric Sun and Moon and the frame of date. A moment here is a day count on the TT
// scale, counted as a TDateTime counts UTC (0 is 1899-12-30 00:00).
#pragma once

#include <array>

using TVector = std::array<double, 3>;

// A body's place and velocity at a node: GCRS, km and km per day of TT.
struct TMotionNode {
    TVector Position;
    TVector Velocity;
};

// The frame at a node: the GCRS-to-true-of-date matrix (IAU 2000B), the equation of the
// origins and the true obliquity (radians).
struct TFrameNode {
    std::array<TVector, 3> Matrix;
    double EquationOfOrigins;
    double Obliquity;
};

// The Sun seen from the Earth's centre: eraEpv00's heliocentric Earth turned round.
TMotionNode SunMotionAt(double tt);

// The Moon seen from the Earth's centre: eraMoon98.
TMotionNode MoonMotionAt(double tt);

// The frame of date: eraPn00b, with the equation of the origins from eraS00.
TFrameNode FrameAt(double tt);

// The nodes lie on the multiples of their step (TT days): the Sun every four days, the frame
// every two days, the Moon every day.
constexpr double SunStepDays = 4;
constexpr double FrameStepDays = 2;
constexpr double MoonStepDays = 1;
