/*
 * Implements the two curve functions. evaluateSpeedPercent filters and sorts a copy of the points,
 * clamps at both ends and interpolates linearly between neighbours. smoothTargetRPM clamps and
 * rounds the desired speed, then weighs it against the previous target to apply a deadband and a
 * limited fall. Neither keeps state between calls; the caller carries the previous target.
 */
#include "curves/FanCurveEngine.hpp"

#include <algorithm>
#include <cmath>

namespace kelvane::FanCurveEngine {

namespace {

double clampFraction(double value) {
    // `value <= 0` alone would let NaN through, hence the explicit check.
    if (std::isnan(value) || value <= 0) return 0;
    return value > 1 ? 1 : value;
}

}  // namespace

double evaluateSpeedPercent(const std::vector<CurvePoint>& points, double temperature) {
    // Only finite temperatures can be ordered; a NaN in the sort's comparison
    // would break its ordering contract.
    std::vector<CurvePoint> sorted;
    sorted.reserve(points.size());
    std::copy_if(points.begin(), points.end(), std::back_inserter(sorted),
                 [](const CurvePoint& p) { return std::isfinite(p.temperature); });
    // Stable, so duplicate temperatures keep their given order, and that order decides which
    // fraction a zero-width segment returns.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const CurvePoint& a, const CurvePoint& b) { return a.temperature < b.temperature; });

    if (sorted.empty()) return 0;
    // A reading that is not a number lies on no segment: the last point decides.
    if (std::isnan(temperature)) return clampFraction(sorted.back().speedPercent);
    if (temperature <= sorted.front().temperature) return clampFraction(sorted.front().speedPercent);
    if (temperature >= sorted.back().temperature) return clampFraction(sorted.back().speedPercent);

    for (std::size_t i = 0; i + 1 < sorted.size(); ++i) {
        const CurvePoint& a = sorted[i];
        const CurvePoint& b = sorted[i + 1];
        if (a.temperature <= temperature && temperature <= b.temperature) {
            const double span = b.temperature - a.temperature;
            // Points (50, 0.2) and (70, 0.6) at 65 °C give 0.2 + 15/20 × 0.4 = 0.5. A span at or
            // below the epsilon would divide by almost zero, so the later point's fraction is
            // taken instead.
            if (span > kSameTemperatureEpsilon) {
                return clampFraction(a.speedPercent +
                                     (temperature - a.temperature) / span * (b.speedPercent - a.speedPercent));
            }
            return clampFraction(b.speedPercent);
        }
    }
    return clampFraction(sorted.back().speedPercent);
}

double smoothTargetRPM(double desiredRPM, std::optional<double> previousTargetRPM, double minRPM, double maxRPM,
                       double deadbandRPM) {
    const double desired = std::isnan(desiredRPM) ? minRPM : desiredRPM;
    const double clamped = std::round(std::min(std::max(desired, minRPM), maxRPM));
    // With no usable previous target the clamped value is returned as is, so the first call goes
    // straight to the target.
    if (!previousTargetRPM || !std::isfinite(*previousTargetRPM)) return clamped;

    const double previous = *previousTargetRPM;
    // With previous 2000, deadband 100 and max drop 350, 2150 applies at once, 2050 or 1950 keep
    // 2000, 1500 is cut to 1650 and 1800 applies as is. A change of exactly the deadband, such as
    // 2100, passes every check and applies through the last return.
    if (clamped > previous + deadbandRPM) return clamped;
    if (std::abs(clamped - previous) < deadbandRPM) return previous;
    if (clamped < previous - kMaxDropPerCallRPM) return std::round(previous - kMaxDropPerCallRPM);
    return clamped;
}

}  // namespace kelvane::FanCurveEngine
