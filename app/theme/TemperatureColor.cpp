#include "theme/TemperatureColor.hpp"

#include <cmath>

#include "theme/ColorScheme.hpp"

namespace kelvane {

QColor temperatureColor(double celsius) {
    // NaN fails every comparison and so lands in the last band.
    if (celsius < 48) return srgb(0.15, 0.69, 0.58);
    if (celsius < 68) return srgb(0.24, 0.58, 0.90);
    if (celsius < 82) return srgb(0.92, 0.56, 0.18);
    return srgb(0.88, 0.27, 0.38);
}

double temperatureProgress(double celsius) {
    if (!std::isfinite(celsius)) return 0.1;
    double progress = (celsius - 25) / 70;
    if (progress <= 0.06) progress = 0.06;
    if (progress > 1) progress = 1;
    return progress;
}

}  // namespace kelvane
