/*
 * Draws a toggle switch whose knob and track colour follow one BlendAnimator driven by the toggled
 * signal. The animator's value runs from 0 (off) to 1 (on); paintIndicator uses it both to blend
 * the track from the grey track fill to the accent and to place the knob along the track. Each
 * change of that value repaints the switch, and a toggle made while hidden, or a hide itself,
 * hands the animator to KelvControlLook::settle rather than leaving a slide to play unseen.
 */
#include "theme/KelvSwitch.hpp"

#include <QPainter>

#include "theme/BlendAnimator.hpp"
#include "theme/HoverCardHighlight.hpp"
#include "theme/KelvEasing.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

KelvSwitch::KelvSwitch(QWidget* parent)
    : KelvLabelledToggle(LabelSide::leading, parent),
      slide_(new BlendAnimator(QStringLiteral("slide"), kSlideMs, KelvEasing::easeInOut(), this)) {
    connect(slide_, &BlendAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        slide_->setOn(on);
        // A toggle set from code while the switch is not shown is settled at once, so the switch
        // appears already in its new state.
        if (!isVisible()) KelvControlLook::settle(*slide_);
    });
}

qreal KelvSwitch::knobPosition() const {
    return slide_->value();
}

QSizeF KelvSwitch::indicatorSize() const {
    switch (controlSize()) {
        case KelvControlSize::mini: return {26, 15};
        case KelvControlSize::small: return {32, 18};
        case KelvControlSize::regular: break;
    }
    // Regular, and any size not matched above, gets the 38×22 indicator.
    return {38, 22};
}

QPainterPath KelvSwitch::indicatorShape(const QRectF& rect) const {
    return capsule(rect);
}

void KelvSwitch::paintIndicator(QPainter& painter, const QRectF& rect) {
    const ColorScheme scheme = colorSchemeOf(*this);
    const qreal on = slide_->value();
    const QPainterPath track = capsule(rect);
    painter.fillPath(track, blendColors(KelvControlLook::trackFill(scheme), accent(), on));
    // A faint inner edge keeps the off track visible on white.
    painter.save();
    painter.setClipPath(track);
    painter.setPen(QPen(atOpacity(primaryColor(scheme), 0.06 * (1 - on)), 1));
    painter.drawPath(track);
    painter.restore();

    // For a 38×22 rect: inset 1.54, knob 18.92, and the knob travels 38 − 3.08 − 18.92 = 16, so at
    // on = 0.5 its left edge sits 8 past the inset.
    const qreal inset = rect.height() * 0.07;
    const qreal knob = rect.height() - 2 * inset;
    const qreal left = rect.left() + inset;
    const qreal x = left + (rect.width() - 2 * inset - knob) * on;
    const QRectF knobRect(x, rect.top() + inset, knob, knob);
    painter.setPen(Qt::NoPen);
    painter.setBrush(atOpacity(Qt::black, 0.18));
    // The shadow is the knob moved half a pixel down and grown a quarter pixel on each side, drawn
    // first in 18% black.
    painter.drawEllipse(knobRect.translated(0, 0.5).adjusted(-0.25, -0.25, 0.25, 0.25));
    painter.setBrush(KelvControlLook::knobFill(scheme, isDown()));
    painter.drawEllipse(knobRect);
}

void KelvSwitch::hideEvent(QHideEvent* event) {
    KelvControlLook::settle(*slide_);
    KelvLabelledToggle::hideEvent(event);
}

}  // namespace kelvane
