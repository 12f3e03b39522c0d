#pragma once

#include <QEasingCurve>

namespace kelvane::TourSpring {

// The tour's step change: a spring of response 0.32 s and damping fraction
// 0.85 released from rest, as an easing over a fixed time. An underdamped
// spring overshoots its target slightly (about 0.6 %) before it settles.
inline constexpr double kResponse = 0.32;
inline constexpr double kDampingFraction = 0.85;

// The spring's travel from 0 to 1 after `seconds`, from rest.
double position(double seconds);
// How long the easing runs: until the spring stays within 0.1 % of its target.
int durationMs();
// position() over durationMs(), ending exactly at 1.
QEasingCurve easing();

}  // namespace kelvane::TourSpring
