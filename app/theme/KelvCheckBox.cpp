/*
 * Draws the checkbox indicator through the hooks of KelvLabelledToggle. The size follows the
 * control size, and the shape is a continuous rounded square whose corner radius is a quarter of
 * its width. The painting takes one of two branches: an unchecked bezel, or a filled accent box
 * with a white mark.
 */
#include "theme/KelvCheckBox.hpp"

#include <QPainter>

#include "theme/InsetBorder.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

KelvCheckBox::KelvCheckBox(QWidget* parent) : KelvLabelledToggle(LabelSide::trailing, parent) {}

QSizeF KelvCheckBox::indicatorSize() const {
    // Mini gives 10 and small gives 12; regular, and any value not listed, falls through to 14.
    switch (controlSize()) {
        case KelvControlSize::mini: return {10, 10};
        case KelvControlSize::small: return {12, 12};
        case KelvControlSize::regular: break;
    }
    return {14, 14};
}

QPainterPath KelvCheckBox::indicatorShape(const QRectF& rect) const {
    return continuousRoundedRect(rect, rect.width() * 0.25);
}

void KelvCheckBox::paintIndicator(QPainter& painter, const QRectF& rect) {
    const ColorScheme scheme = colorSchemeOf(*this);
    const QPainterPath box = indicatorShape(rect);
    if (!isChecked()) {
        // The unchecked box is a plain bezel in the scheme's face colour, outlined by a 0.8-wide
        // stroke at 12% of the primary colour.
        KelvControlLook::paintBezel(painter, box, scheme, KelvControlLook::bezelFill(scheme));
        // An empty box on a white surface needs a firmer edge than a button face.
        strokeInside(painter, rect, rect.width() * 0.25, atOpacity(primaryColor(scheme), 0.12), 0.8);
        // While the box is held, a faint 8% wash of the primary colour darkens it.
        if (isDown()) painter.fillPath(box, atOpacity(primaryColor(scheme), 0.08));
        return;
    }
    // The checked box has a shadow half a point below it, then the accent fill; while held,
    // darker(115) lowers the accent's brightness to about 87%.
    painter.fillPath(box.translated(0, 0.5), atOpacity(Qt::black, 0.12));
    painter.fillPath(box, isDown() ? accent().darker(115) : accent());
    // The pen is 0.13 of the box width, so a 14-point box gets a mark about 1.8 wide.
    KelvControlLook::paintCheckMark(painter, rect, Qt::white, rect.width() * 0.13);
}

}  // namespace kelvane
