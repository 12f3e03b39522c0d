/*
 * Steps a real value up or down within a range, using a two-part bezel at the right edge with an
 * optional label to its left. stepBy() makes every change: it refuses at a limit or when disabled,
 * clamps, and emits valueChanged. A press on either half steps once and starts `repeat_` with the
 * longer first delay. After that, each tick steps again and restarts the timer at the repeat
 * interval. Ticks continue only while the pointer stays on the pressed half and steps succeed.
 * Release or hide clears the press.
 */
#include "theme/KelvStepper.hpp"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimerEvent>

#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

using KelvControlLook::kFocusRingWidth;
constexpr qreal kLabelSpacing = 5;

}  // namespace

KelvStepper::KelvStepper(QWidget* parent) : QWidget(parent), accent_(systemBlue(ColorScheme::light)) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void KelvStepper::setRange(double minimum, double maximum) {
    minimum_ = minimum;
    maximum_ = std::max(minimum, maximum);
    update();
}

void KelvStepper::setSingleStep(double step) {
    // A zero or negative step falls back to 1.
    step_ = step > 0 ? step : 1;
}

// The value is stored as given, with no clamping and no signal.
void KelvStepper::setValue(double value) {
    value_ = value;
    update();
}

bool KelvStepper::canStepUp() const {
    // A disabled stepper cannot step, which also greys both chevrons.
    return isEnabled() && value_ < maximum_;
}

bool KelvStepper::canStepDown() const {
    return isEnabled() && value_ > minimum_;
}

void KelvStepper::setLabel(const QString& text) {
    label_ = text;
    updateGeometry();
    update();
}

void KelvStepper::setLabelFont(qreal points, QFont::Weight weight, KelvFont::Design design) {
    labelPoints_ = points;
    labelWeight_ = weight;
    labelDesign_ = design;
    updateGeometry();
    update();
}

void KelvStepper::setControlSize(KelvControlSize size) {
    size_ = size;
    updateGeometry();
    update();
}

void KelvStepper::setAccent(const QColor& accent) {
    accent_ = accent;
    update();
}

QSizeF KelvStepper::bezelSize() const {
    switch (size_) {
        case KelvControlSize::mini: return {11, 16};
        case KelvControlSize::small: return {12, 19};
        case KelvControlSize::regular: break;
    }
    return {14, 22};
}

QRectF KelvStepper::bezelRect() const {
    const QSizeF size = bezelSize();
    // The bezel sits against the right edge inside the focus ring and is centred vertically.
    return {QPointF(width() - kFocusRingWidth - size.width(), (height() - size.height()) / 2), size};
}

QRectF KelvStepper::upRect() const {
    QRectF bezel = bezelRect();
    // The two halves meet at the bezel's centre line.
    bezel.setBottom(bezel.center().y());
    return bezel;
}

QRectF KelvStepper::downRect() const {
    QRectF bezel = bezelRect();
    bezel.setTop(bezel.center().y());
    return bezel;
}

QSize KelvStepper::sizeHint() const {
    const QSizeF bezel = bezelSize();
    qreal width = bezel.width() + 2 * kFocusRingWidth;
    if (!label_.isEmpty()) width += kLabelSpacing + KelvFont::advance(label_, labelPoints_, labelWeight_, labelDesign_);
    // The widget is as tall as the bezel with its rings, or 1.2 × the label's point size if that
    // is larger.
    const qreal height = std::max(bezel.height() + 2 * kFocusRingWidth, labelPoints_ * 1.2);
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

QSize KelvStepper::minimumSizeHint() const {
    const QSize hint = sizeHint();
    // The label may be squeezed away entirely, but the bezel may not.
    return {static_cast<int>(std::ceil(bezelSize().width() + 2 * kFocusRingWidth)), hint.height()};
}

bool KelvStepper::stepBy(int direction) {
    if (direction > 0 ? !canStepUp() : !canStepDown()) return false;
    // The step is clamped at the limits. For example, from 9.5 with a step of 1 and a maximum of
    // 10, the value becomes 10.
    value_ = std::clamp(value_ + direction * step_, minimum_, maximum_);
    update();
    emit valueChanged(value_);
    return true;
}

void KelvStepper::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(KelvControlLook::kDisabledOpacity);
    const ColorScheme scheme = colorSchemeOf(*this);
    const QRectF bezel = bezelRect();
    if (!label_.isEmpty()) {
        painter.setPen(primaryColor(scheme));
        KelvFont::drawText(painter, QRectF(0, 0, bezel.left() - kLabelSpacing, height()),
                           Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label_, labelPoints_, labelWeight_,
                           labelDesign_);
    }
    // With the regular bezel 14 wide, the radius is about 5.
    const qreal radius = bezel.width() * 0.36;
    const QPainterPath shape = continuousRoundedRect(bezel, radius);
    KelvControlLook::paintBezel(painter, shape, scheme, KelvControlLook::bezelFill(scheme));
    if (pressed_ != Arrow::none && pressedInside_) {
        painter.save();
        // Clipping to one half tints only the pressed arrow's part of the shape.
        painter.setClipRect(pressed_ == Arrow::up ? upRect() : downRect());
        painter.fillPath(shape, atOpacity(primaryColor(scheme), 0.12));
        painter.restore();
    }
    const qreal chevron = bezel.width() * 0.42;
    const qreal offset = bezel.height() * 0.2;
    const QColor enabled = atOpacity(primaryColor(scheme), 0.78);
    const QColor disabled = tertiaryColor(scheme);
    const qreal pen = chevron * 0.26;
    KelvControlLook::paintChevron(painter, bezel.center() - QPointF(0, offset), chevron, chevron * 0.3, true,
                                  canStepUp() ? enabled : disabled, pen);
    KelvControlLook::paintChevron(painter, bezel.center() + QPointF(0, offset), chevron, chevron * 0.3, false,
                                  canStepDown() ? enabled : disabled, pen);
    if (hasFocus()) KelvControlLook::paintFocusRing(painter, shape, accent_);
}

void KelvStepper::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF at = event->position();
    const Arrow arrow = upRect().contains(at) ? Arrow::up : downRect().contains(at) ? Arrow::down : Arrow::none;
    // A press off the arrows, or one that cannot step, leaves nothing held and starts no repeat.
    if (arrow == Arrow::none || !stepBy(arrow == Arrow::up ? 1 : -1)) return;
    pressed_ = arrow;
    pressedInside_ = true;
    repeat_.start(kRepeatDelayMs, this);
    update();
}

void KelvStepper::mouseMoveEvent(QMouseEvent* event) {
    if (pressed_ == Arrow::none) return;
    const bool inside = (pressed_ == Arrow::up ? upRect() : downRect()).contains(event->position());
    if (inside == pressedInside_) return;
    pressedInside_ = inside;
    // Coming back onto the pressed half repeats at the short interval rather than after the first
    // delay.
    if (inside) repeat_.start(kRepeatMs, this);
    else repeat_.stop();
    update();
}

void KelvStepper::mouseReleaseEvent(QMouseEvent* event) {
    // The release ends the press wherever the pointer is.
    if (event->button() == Qt::LeftButton) release();
}

void KelvStepper::release() {
    pressed_ = Arrow::none;
    repeat_.stop();
    update();
}

void KelvStepper::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up) stepBy(1);
    else if (event->key() == Qt::Key_Down) stepBy(-1);
    else QWidget::keyPressEvent(event);
}

void KelvStepper::hideEvent(QHideEvent* event) {
    // A stepper hidden while held never hears the release.
    release();
    QWidget::hideEvent(event);
}

void KelvStepper::timerEvent(QTimerEvent* event) {
    if (event->timerId() != repeat_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    // Repeating stops once the pointer has left the pressed half or a limit is reached. A later
    // return restarts it through mouseMoveEvent.
    if (pressed_ == Arrow::none || !pressedInside_ || !stepBy(pressed_ == Arrow::up ? 1 : -1)) {
        repeat_.stop();
        return;
    }
    // Restarting switches the timer from the first delay to the repeat interval.
    repeat_.start(kRepeatMs, this);
}

}  // namespace kelvane
