/*
 * Maps a real value within a range onto a knob that runs along trackRect(). fractionOf() turns a
 * value into a position, and valueAtX() turns a position back into a snapped value. Every change
 * made by the user goes through moveTo(), which emits valueChanged only when the snapped value
 * differs. A drag sets held_ between press and release (or hide) and wraps its moves in
 * editingStarted and editingEnded. Keys and the wheel go through editOnce(), which wraps a single
 * move the same way, or adds to the open drag while held.
 */
#include "theme/KelvSlider.hpp"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "theme/KelvWheelGuard.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

using KelvControlLook::kFocusRingWidth;
constexpr int kPageSteps = 10;

}  // namespace

KelvSlider::KelvSlider(QWidget* parent) : QWidget(parent), accent_(systemBlue(ColorScheme::light)) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ignoreWheelUnlessFocused(*this);
}

void KelvSlider::setRange(double minimum, double maximum) {
    minimum_ = minimum;
    // The maximum never falls below the minimum. An empty range leaves fractionOf() at 0.
    maximum_ = std::max(minimum, maximum);
    update();
}

void KelvSlider::setStep(double step) {
    // A zero or negative step turns snapping off.
    step_ = step > 0 ? step : 0;
}

void KelvSlider::setValue(double value) {
    value_ = value;
    update();
}

double KelvSlider::keyboardStep() const {
    // Without a step, a range from 0 to 50 moves 0.5 per key press.
    return step_ > 0 ? step_ : (maximum_ - minimum_) / 100;
}

void KelvSlider::setControlSize(KelvControlSize size) {
    size_ = size;
    updateGeometry();
    update();
}

void KelvSlider::setAccent(const QColor& accent) {
    accent_ = accent;
    update();
}

qreal KelvSlider::knobDiameter() const {
    switch (size_) {
        case KelvControlSize::mini: return 11;
        case KelvControlSize::small: return 14;
        case KelvControlSize::regular: break;
    }
    return 18;
}

qreal KelvSlider::trackThickness() const {
    switch (size_) {
        case KelvControlSize::mini: return 3;
        case KelvControlSize::small: return 3.5;
        case KelvControlSize::regular: break;
    }
    return 4;
}

QRectF KelvSlider::trackRect() const {
    const qreal half = knobDiameter() / 2;
    // This zero-height line at mid-height is where the knob's centre runs. It is inset by the
    // focus ring and half a knob on each side so the whole knob and its ring stay inside the
    // widget.
    return {kFocusRingWidth + half, height() / 2.0, std::max<qreal>(0, width() - 2 * (kFocusRingWidth + half)), 0};
}

double KelvSlider::fractionOf(double value) const {
    // An empty range or a value that is not finite draws at the left end. Values outside the
    // range, which setValue allows, are drawn at the nearer end.
    if (!(maximum_ > minimum_) || !std::isfinite(value)) return 0;
    return std::clamp((value - minimum_) / (maximum_ - minimum_), 0.0, 1.0);
}

QRectF KelvSlider::knobRect() const {
    const QRectF track = trackRect();
    const qreal d = knobDiameter();
    const QPointF centre(track.left() + track.width() * fractionOf(value_), track.top());
    return {centre - QPointF(d / 2, d / 2), QSizeF(d, d)};
}

double KelvSlider::snapped(double value) const {
    if (!std::isfinite(value)) return minimum_;
    // Snaps to the step grid counted from the minimum. For example, with a minimum of 0 and a step
    // of 0.25, a value of 0.6 gives 2.4 steps, which rounds to 2, so the result is 0.5.
    if (step_ > 0) value = minimum_ + std::round((value - minimum_) / step_) * step_;
    return std::clamp(value, minimum_, maximum_);
}

double KelvSlider::valueAtX(qreal x) const {
    const QRectF track = trackRect();
    // A zero-width track maps every x to the minimum.
    const double fraction = track.width() > 0 ? std::clamp((x - track.left()) / track.width(), 0.0, 1.0) : 0;
    return snapped(minimum_ + fraction * (maximum_ - minimum_));
}

bool KelvSlider::moveTo(double value) {
    value = snapped(value);
    // The comparison is exact, so only a real change repaints and emits.
    if (value == value_) return false;
    value_ = value;
    update();
    emit valueChanged(value_);
    return true;
}

void KelvSlider::editOnce(double value) {
    if (held_) {
        moveTo(value);
        return;
    }
    // A key or wheel change that snaps back to the same value emits nothing at all, not even an
    // empty start and end pair.
    if (snapped(value) == value_) return;
    emit editingStarted();
    moveTo(value);
    emit editingEnded();
}

QSize KelvSlider::sizeHint() const {
    const int height = static_cast<int>(std::ceil(knobDiameter() + 2 * kFocusRingWidth));
    return {160, height};
}

QSize KelvSlider::minimumSizeHint() const {
    const int height = static_cast<int>(std::ceil(knobDiameter() + 2 * kFocusRingWidth));
    return {static_cast<int>(std::ceil(2 * knobDiameter() + 2 * kFocusRingWidth)), height};
}

void KelvSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(KelvControlLook::kDisabledOpacity);
    const ColorScheme scheme = colorSchemeOf(*this);
    const QRectF track = trackRect();
    const qreal thickness = trackThickness();
    const qreal half = knobDiameter() / 2;
    // The groove reaches half a knob beyond the track on each side, less 1, so its rounded ends
    // stay tucked under the knob at either limit.
    const QRectF groove(track.left() - half + 1, track.top() - thickness / 2, track.width() + 2 * half - 2, thickness);
    // A factor of 100 leaves the dark scheme's fill as it is. The light scheme's fill is darkened
    // by 115.
    painter.fillPath(capsule(groove), KelvControlLook::trackFill(scheme).darker(scheme == ColorScheme::dark ? 100 : 115));
    const QRectF knob = knobRect();
    QRectF filled = groove;
    // The accent fills the groove up to the knob's centre.
    filled.setRight(knob.center().x());
    painter.fillPath(capsule(filled), isEnabled() ? accent_ : tertiaryColor(scheme));
    const QPainterPath circle = capsule(knob);
    KelvControlLook::paintBezel(painter, circle, scheme, KelvControlLook::knobFill(scheme, held_));
    if (hasFocus()) KelvControlLook::paintFocusRing(painter, circle, accent_);
}

void KelvSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QRectF knob = knobRect();
    const qreal x = event->position().x();
    // A press on the knob keeps where it was taken; one on the track jumps there.
    grabOffset_ = knob.adjusted(-1, -1, 1, 1).contains(event->position()) ? x - knob.center().x() : 0;
    held_ = true;
    emit editingStarted();
    // editingStarted comes before the first move, so the jump made by a track press falls inside
    // the edit.
    moveTo(valueAtX(x - grabOffset_));
    update();
}

void KelvSlider::mouseMoveEvent(QMouseEvent* event) {
    if (held_) moveTo(valueAtX(event->position().x() - grabOffset_));
}

void KelvSlider::mouseReleaseEvent(QMouseEvent* event) {
    // A release without a held drag, such as one after a hide has ended it, emits nothing.
    if (event->button() != Qt::LeftButton || !held_) return;
    held_ = false;
    update();
    emit editingEnded();
}

double KelvSlider::shownValue() const {
    return std::isfinite(value_) ? std::clamp(value_, minimum_, maximum_) : minimum_;
}

void KelvSlider::keyPressEvent(QKeyEvent* event) {
    // Steps count from the drawn value, so an out-of-range value steps from the nearer limit.
    const double current = shownValue();
    const double step = keyboardStep();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    switch (event->key()) {
        // Only the horizontal arrows are mirrored for right-to-left layouts.
        case Qt::Key_Left: editOnce(current + (rtl ? step : -step)); break;
        case Qt::Key_Right: editOnce(current + (rtl ? -step : step)); break;
        case Qt::Key_Down: editOnce(current - step); break;
        case Qt::Key_Up: editOnce(current + step); break;
        case Qt::Key_PageDown: editOnce(current - kPageSteps * step); break;
        case Qt::Key_PageUp: editOnce(current + kPageSteps * step); break;
        case Qt::Key_Home: editOnce(minimum_); break;
        case Qt::Key_End: editOnce(maximum_); break;
        default: QWidget::keyPressEvent(event); return;
    }
}

void KelvSlider::wheelEvent(QWheelEvent* event) {
    // Only a focused slider hears the wheel (the guard passes the rest on).
    const QPoint delta = event->angleDelta();
    // A purely horizontal wheel is used, negated, when there is no vertical delta. Partial deltas
    // add up: three deltas of 40 make one notch of 120 on the third event, and integer division
    // keeps the leftover for both directions.
    wheelRemainder_ += delta.y() != 0 ? delta.y() : -delta.x();
    const int notches = wheelRemainder_ / QWheelEvent::DefaultDeltasPerStep;
    wheelRemainder_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0) editOnce(shownValue() + notches * keyboardStep());
    // The event is accepted even when no notch is complete, so the wheel does not also reach a
    // parent.
    event->accept();
}

void KelvSlider::hideEvent(QHideEvent* event) {
    // Hidden while held, the release never comes: the drag ends here.
    if (held_) {
        held_ = false;
        emit editingEnded();
    }
    QWidget::hideEvent(event);
}

}  // namespace kelvane
