#include "onboarding/TourSpring.hpp"

#include <cmath>
#include <numbers>

namespace kelvane::TourSpring {

namespace {

constexpr double kSettleTolerance = 0.001;

double angularFrequency() {
    return 2 * std::numbers::pi / kResponse;
}

// The distance to the target is the envelope e^(-ζ ω t) times an
// oscillation of amplitude at most 1 / sqrt(1 - ζ²): that bound falls to
// the tolerance at this time.
double settleSeconds() {
    const double amplitude = 1 / std::sqrt(1 - kDampingFraction * kDampingFraction);
    return -std::log(kSettleTolerance / amplitude) / (kDampingFraction * angularFrequency());
}

qreal eased(qreal progress) {
    if (progress >= 1) return 1;
    if (progress <= 0) return 0;
    return position(progress * durationMs() / 1000.0);
}

}  // namespace

double position(double seconds) {
    if (seconds <= 0) return 0;
    const double omega = angularFrequency();
    const double zeta = kDampingFraction;
    const double decay = zeta * omega;
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double envelope = std::exp(-decay * seconds);
    return 1 - envelope * (std::cos(damped * seconds) + decay / damped * std::sin(damped * seconds));
}

int durationMs() {
    return static_cast<int>(std::ceil(settleSeconds() * 1000));
}

QEasingCurve easing() {
    QEasingCurve curve;
    curve.setCustomType(&eased);
    return curve;
}

}  // namespace kelvane::TourSpring
