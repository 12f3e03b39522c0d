/*
 * Draws and drives one fan's speed bar. shapeFor turns the Input and the hover blend into the
 * track thickness, fill width and knob geometry. paintEvent draws from that shape, but the
 * non-drag fill comes from shownFill_, which fillAnimation_ eases towards shapeFor's width.
 * setInput, resizes and hiding all retarget that easing through followFill. Presses, moves and
 * releases map x to a fraction with fractionAt and emit dragChanged and dragEnded while pressed_
 * is set; cancelDrag ends the gesture with dragCancelled when no release can arrive.
 */
#include "popover/InteractiveFanBar.hpp"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "theme/BlendAnimator.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvControlLook.hpp"
#include "theme/KelvEasing.hpp"
#include "theme/SoftShadow.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

constexpr qreal kRestThickness = 6;
constexpr qreal kActiveThickness = 7.5;
constexpr qreal kRestKnob = 9;
constexpr qreal kHoverKnob = 11.5;
constexpr qreal kDragKnob = 13;
constexpr qreal kIdleStub = 5;
constexpr qreal kKnobBorder = 1.4;

// Linear interpolation: t = 0 gives from and t = 1 gives to, so mix(9, 11.5, 0.4) = 10.
qreal mix(qreal from, qreal to, qreal t) {
    return from + (to - from) * t;
}

}  // namespace

InteractiveFanBar::InteractiveFanBar(QWidget* parent)
    : QWidget(parent),
      hover_(new BlendAnimator(QStringLiteral("hover"), kHoverMs, KelvEasing::easeInOut(), this)),
      fillAnimation_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fillAnimation_->setObjectName(QStringLiteral("fill"));
    fillAnimation_->setDuration(kFillMs);
    fillAnimation_->setEasingCurve(KelvEasing::easeOut());
    // Each animation step stores the eased width and repaints.
    connect(fillAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownFill_ = value.toReal();
        update();
    });
    connect(hover_, &BlendAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

InteractiveFanBar::Shape InteractiveFanBar::shapeFor(const Input& input, qreal hover, qreal width) {
    // A width of 1 or less counts as 1, so the fractions and clamps stay defined before the bar is
    // laid out.
    const qreal w = width <= 1 ? 1 : width;
    Shape shape;
    qreal progress = input.actualProgress;
    // During a drag the bar takes the full active look whatever the hover value, and the fill
    // follows the target (the pointer) instead of the actual speed.
    if (input.isDragging) {
        shape.thickness = kActiveThickness;
        shape.knobDiameter = kDragKnob;
        shape.trackOpacityScale = 1.25;
        progress = input.targetProgress;
    } else {
        shape.thickness = mix(kRestThickness, kActiveThickness, hover);
        shape.knobDiameter = mix(kRestKnob, kHoverKnob, hover);
        shape.trackOpacityScale = mix(1, 1.25, hover);
    }
    const qreal k = shape.knobDiameter;
    const bool strong = input.isManual || input.isDragging;
    shape.knobBorderOpacity = strong ? 0.95 : mix(0.45, 0.95, hover);
    const qreal p = std::isfinite(progress) ? progress : 0;
    // The fill is at least 0.8 of the knob diameter so it shows under the knob. For example, width
    // 200, progress 0.02 and a rest knob of 9 give max(7.2, 4) = 7.2. An unread actual speed gives
    // no fill, and a silent idle fan gives the fixed 5-point stub.
    if (input.isDragging) shape.fillWidth = std::max(0.8 * k, p * w);
    else if (!input.actualKnown) shape.fillWidth = 0;
    else shape.fillWidth = input.isSilentIdle ? kIdleStub : std::max(0.8 * k, p * w);
    shape.knobVisible = input.isDragging || input.targetKnown;
    const qreal target = std::isfinite(input.targetProgress) ? input.targetProgress : 0;
    // The knob centre is kept within k/2 of both ends: at width 200 with target 1 and k 9, it sits
    // at 195.5.
    shape.knobCentreX = std::min(std::max(w * target, k / 2), w - k / 2);
    return shape;
}

// Negatives and NaN fail the > 0 test and give 0; values past the right end are capped at 1, so x
// 250 on width 200 gives 1.
double InteractiveFanBar::fractionAt(double x, double width) {
    const double w = width <= 1 ? 1 : width;
    const double fraction = x / w;
    if (!(fraction > 0)) return 0;
    return std::min(fraction, 1.0);
}

QSize InteractiveFanBar::sizeHint() const {
    return {120, static_cast<int>(kHeight)};
}

bool InteractiveFanBar::isHovering() const {
    return hover_->isOn();
}

void InteractiveFanBar::setInput(const Input& input) {
    // Equal input returns early, so feeding the same values again neither repaints nor restarts
    // the easing.
    if (input == input_) return;
    // This is computed before input_ is overwritten. The fill jumps while dragging or at the start
    // of a drag, and eases otherwise, including from the dragged width back to the actual speed
    // after a drag ends.
    const bool dragStarted = input.isDragging && !input_.isDragging;
    input_ = input;
    followFill(!input_.isDragging && !dragStarted);
    update();
}

void InteractiveFanBar::followFill(bool animate) {
    const qreal target = shapeFor(input_, hover_->value(), width()).fillWidth;
    if (!animate || !isVisible()) {
        fillAnimation_->stop();
        shownFill_ = target;
        return;
    }
    // An animation already heading for this target is left alone, so frequent updates do not keep
    // restarting its easing curve.
    if (fillAnimation_->state() == QAbstractAnimation::Running && fillAnimation_->endValue().toReal() == target) return;
    if (shownFill_ == target) return;
    fillAnimation_->stop();
    fillAnimation_->setStartValue(shownFill_);
    fillAnimation_->setEndValue(target);
    fillAnimation_->start();
}

void InteractiveFanBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = width() <= 1 ? 1 : width();
    const qreal centreY = height() / 2.0;
    const Shape shape = shapeFor(input_, hover_->value(), w);
    // The hovered fill's minimum grows with the knob; the eased width never lags below it.
    const bool stub = input_.isSilentIdle || !input_.actualKnown;
    const qreal fill = input_.isDragging ? shape.fillWidth : std::max(shownFill_, stub ? 0.0 : 0.8 * shape.knobDiameter);
    const qreal t = shape.thickness;

    QColor track = input_.trackFill;
    // The track's alpha is raised by the shape's scale (up to 1.25 times) and capped at 1.
    track.setAlphaF(std::min<float>(1.0f, track.alphaF() * static_cast<float>(shape.trackOpacityScale)));
    painter.fillPath(capsule(QRectF(0, centreY - t / 2, w, t)), track);
    const QRectF fillRect(0, centreY - t / 2, fill, t);
    if (fill > 0) painter.fillPath(capsule(fillRect), input_.accentGradient.over(fillRect));
    // With an unread target and no drag, the knob and halo are skipped.
    if (!shape.knobVisible) return;

    const qreal k = shape.knobDiameter;
    const QPointF knob(shape.knobCentreX, centreY);
    // The halo is filled before the shadow and disc so the knob sits on top of it.
    if (input_.isDragging) {
        QPainterPath halo;
        halo.addEllipse(knob, kHaloDiameter / 2, kHaloDiameter / 2);
        painter.fillPath(halo, atOpacity(input_.accent, 0.24));
    }
    const QRectF knobRect(knob.x() - k / 2, knob.y() - k / 2, k, k);
    SoftShadow::paint(painter, knobRect, k / 2, 1.5, atOpacity(Qt::black, 0.26), QPointF(0, 0.5));
    QPainterPath disc;
    disc.addEllipse(knobRect);
    painter.fillPath(disc, Qt::white);
    QPainterPath ring;
    // The ring is inset by half the border width so the stroke stays inside the knob's rectangle.
    ring.addEllipse(knobRect.adjusted(kKnobBorder / 2, kKnobBorder / 2, -kKnobBorder / 2, -kKnobBorder / 2));
    painter.strokePath(ring, QPen(atOpacity(input_.accent, shape.knobBorderOpacity), kKnobBorder));
}

void InteractiveFanBar::mousePressEvent(QMouseEvent* event) {
    // Other buttons are ignored so the press can reach the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed_ = true;
    emit dragChanged(fractionAt(event->position().x(), width()));
}

void InteractiveFanBar::mouseMoveEvent(QMouseEvent* event) {
    // Moves without a press emit nothing, so hovering never reports a fraction.
    if (!pressed_) return;
    emit dragChanged(fractionAt(event->position().x(), width()));
}

void InteractiveFanBar::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing any other button leaves the left-button drag running.
    if (!pressed_ || event->button() != Qt::LeftButton) return;
    pressed_ = false;
    emit dragEnded(fractionAt(event->position().x(), width()));
}

// This does nothing without a press, so dragCancelled fires at most once per gesture and never
// after dragEnded.
void InteractiveFanBar::cancelDrag() {
    if (!pressed_) return;
    pressed_ = false;
    emit dragCancelled();
}

void InteractiveFanBar::enterEvent(QEnterEvent* event) {
    hover_->setOn(true);
    QWidget::enterEvent(event);
}

void InteractiveFanBar::leaveEvent(QEvent* event) {
    hover_->setOn(false);
    QWidget::leaveEvent(event);
}

void InteractiveFanBar::hideEvent(QHideEvent* event) {
    // A hidden bar hears no release; nothing of it animates unseen.
    cancelDrag();
    hover_->setOn(false);
    KelvControlLook::settle(*hover_);
    followFill(false);
    QWidget::hideEvent(event);
}

void InteractiveFanBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The fill width scales with the bar's width, so after a resize it jumps to the new width
    // instead of easing from the old one.
    followFill(false);
}

bool InteractiveFanBar::event(QEvent* event) {
    // Another window took over (the release goes there), or the system
    // cancelled the gesture.
    if (event->type() == QEvent::WindowDeactivate || event->type() == QEvent::TouchCancel) cancelDrag();
    return QWidget::event(event);
}

}  // namespace kelvane
