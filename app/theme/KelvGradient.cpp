/*
 * Lays the gradient's colours along the diagonal of a rectangle, from the top-left corner to the
 * bottom-right.
 */
#include "theme/KelvGradient.hpp"

namespace kelvane {

QLinearGradient KelvGradient::over(const QRectF& rect) const {
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    if (colors.size() == 1) gradient.setColorAt(0, colors.front());
    // Stop i of n colours sits at i/(n−1), so three colours land at 0, 0.5 and 1. One colour gets
    // a single stop at 0, and no colours give no stops.
    for (std::size_t i = 0; colors.size() > 1 && i < colors.size(); ++i)
        gradient.setColorAt(static_cast<qreal>(i) / static_cast<qreal>(colors.size() - 1), colors[i]);
    return gradient;
}

}  // namespace kelvane
