#pragma once

#include <vector>

#include <QColor>
#include <QLinearGradient>
#include <QRectF>

namespace kelvane {

// A linear gradient from the top-leading to the bottom-trailing corner, its
// colours as evenly spaced stops.
struct KelvGradient {
    std::vector<QColor> colors;

    // The gradient laid over `rect`.
    QLinearGradient over(const QRectF& rect) const;

    bool operator==(const KelvGradient&) const = default;
};

}  // namespace kelvane
