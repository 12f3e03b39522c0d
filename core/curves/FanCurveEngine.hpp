#pragma once

#include <optional>
#include <vector>

#include "curves/CurvePoint.hpp"

// The curve evaluation and target smoothing of sensor-curve presets. Pure
// functions of their arguments, safe to call from any thread.
namespace kelvane::FanCurveEngine {

// Points closer together than this (°C) count as one temperature.
inline constexpr double kSameTemperatureEpsilon = 0.0001;
// The most a smoothed target may fall in one call (RPM).
inline constexpr double kMaxDropPerCallRPM = 350;

// The speed fraction (0...1) at `temperature` by piecewise-linear
// interpolation over `points`, taken in any order (equal temperatures keep
// their given order). No points give 0. A NaN temperature gives the last
// point's fraction. Points whose temperature is not finite have no place on
// the curve and are left out; a NaN fraction counts as 0.
double evaluateSpeedPercent(const std::vector<CurvePoint>& points, double temperature);

// The next target for a fan: `desiredRPM` limited to minRPM...maxRPM (maxRPM
// wins when they cross) and rounded; then, against the previous target, a
// change smaller than the deadband is ignored, a rise beyond it applies at
// once and a fall is limited to kMaxDropPerCallRPM. A NaN desired speed counts
// as minRPM; a previous target that is not finite counts as none.
double smoothTargetRPM(double desiredRPM, std::optional<double> previousTargetRPM, double minRPM, double maxRPM,
                       double deadbandRPM);

}  // namespace kelvane::FanCurveEngine
