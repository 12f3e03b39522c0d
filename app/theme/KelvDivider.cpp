/*
 * A one-point-thick line widget in the divider colour of its surface. Across the line its size is
 * always fixed. Along it, the size is fixed at the given length when that length is positive, and
 * expands with the layout otherwise.
 */
#include "theme/KelvDivider.hpp"

#include <QPainter>

#include "theme/ColorScheme.hpp"

namespace kelvane {

KelvDivider::KelvDivider(Qt::Orientation orientation, int length, QWidget* parent)
    : QWidget(parent), orientation_(orientation), length_(length) {
    // A length of 0, or a negative one, lets the layout stretch the line.
    const QSizePolicy::Policy along = length > 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding;
    if (orientation == Qt::Horizontal) {
        setFixedHeight(kThickness);
        setSizePolicy(along, QSizePolicy::Fixed);
    } else {
        setFixedWidth(kThickness);
        setSizePolicy(QSizePolicy::Fixed, along);
    }
    // Clicks pass through the divider to whatever lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void KelvDivider::setSurface(AppearanceSurface surface) {
    surface_ = surface;
    update();
}

QSize KelvDivider::sizeHint() const {
    // A length of 0 still hints one point, so the hint is never empty: 1×1.
    const int length = std::max(length_, kThickness);
    return orientation_ == Qt::Horizontal ? QSize(length, kThickness) : QSize(kThickness, length);
}

void KelvDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The colour is resolved on every paint from the surface and the widget's own scheme, so a
    // change of appearance needs only a repaint.
    painter.fillRect(rect(), surface_.dividerColor(colorSchemeOf(*this)));
}

}  // namespace kelvane
