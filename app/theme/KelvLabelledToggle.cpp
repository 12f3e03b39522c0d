/*
 * A base for on/off controls that puts a label beside an indicator whose size, outline and drawing
 * come from the subclass through indicatorSize(), indicatorShape() and paintIndicator().
 * indicatorRect() places the indicator at one edge, and sizeHint() and paintEvent() both work from
 * that rectangle, so the label always fills the rest of the width. Setters that change the size
 * call updateGeometry() before update(). setAccent() only repaints.
 */
#include "theme/KelvLabelledToggle.hpp"

#include <cmath>

#include <QPainter>

#include "theme/KelvFont.hpp"

namespace kelvane {

namespace {

using KelvControlLook::kFocusRingWidth;

}  // namespace

// The accent starts as the light scheme's system blue until setAccent() replaces it.
KelvLabelledToggle::KelvLabelledToggle(LabelSide side, QWidget* parent)
    : QAbstractButton(parent), side_(side), accent_(systemBlue(ColorScheme::light)) {
    // Checkable, so each click flips the checked state that the subclass's indicator shows.
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KelvLabelledToggle::setLabel(const QString& text) {
    label_ = text;
    updateGeometry();
    update();
}

void KelvLabelledToggle::setLabelFont(qreal points, QFont::Weight weight) {
    labelPoints_ = points;
    labelWeight_ = weight;
    updateGeometry();
    update();
}

void KelvLabelledToggle::setAccent(const QColor& accent) {
    accent_ = accent;
    update();
}

void KelvLabelledToggle::setControlSize(KelvControlSize size) {
    size_ = size;
    updateGeometry();
    update();
}

QRectF KelvLabelledToggle::indicatorRect() const {
    const QSizeF size = indicatorSize();
    // A trailing label puts the indicator at the left edge, and a leading label puts it at the
    // right edge. Either way it stays kFocusRingWidth in from that edge, so the focus ring drawn
    // around it fits inside the widget.
    const qreal x = side_ == LabelSide::trailing ? kFocusRingWidth : width() - kFocusRingWidth - size.width();
    return {QPointF(x, (height() - size.height()) / 2), size};
}

QSize KelvLabelledToggle::sizeHint() const {
    const QSizeF indicator = indicatorSize();
    qreal width = indicator.width() + 2 * kFocusRingWidth;
    if (!label_.isEmpty()) width += kLabelSpacing + KelvFont::advance(label_, labelPoints_, labelWeight_);
    // The height is the larger of the indicator plus ring room on both sides and 1.2 times the
    // label's point size, so a 12 pt label needs at least 14.4 before rounding up.
    const qreal height = std::max(indicator.height() + 2 * kFocusRingWidth, labelPoints_ * 1.2);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

// The minimum equals the hint, so together with the fixed size policy a layout never squeezes the
// label.
QSize KelvLabelledToggle::minimumSizeHint() const {
    return sizeHint();
}

void KelvLabelledToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(KelvControlLook::kDisabledOpacity);
    const QRectF indicator = indicatorRect();
    if (!label_.isEmpty()) {
        QRectF text(rect());
        // The label gets everything beyond the indicator and the 6-unit spacing on its side.
        if (side_ == LabelSide::trailing) text.setLeft(indicator.right() + kLabelSpacing);
        else text.setRight(indicator.left() - kLabelSpacing);
        painter.setPen(primaryColor(colorSchemeOf(*this)));
        KelvFont::drawText(painter, text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label_, labelPoints_,
                           labelWeight_);
    }
    // The indicator is painted after the label, so it stays on top where the two meet.
    paintIndicator(painter, indicator);
    // The ring follows the indicator's own outline, not the whole widget, even though hitButton()
    // makes the whole widget clickable.
    if (hasFocus()) KelvControlLook::paintFocusRing(painter, indicatorShape(indicator), accent_);
}

bool KelvLabelledToggle::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

}  // namespace kelvane
