/*
 * Draws a rounded card that acts as a button. A BlendAnimator eases a hover value between off and
 * on, and every change of that value repaints the widget. paintEvent passes the current value to
 * paintCard and then draws the focus ring. The same HoverCardHighlight both paints the card and
 * supplies the shape that hitButton tests. Enter and leave events drive the hover, while hiding or
 * disabling hover turns it off and settles it at once.
 */
#include "theme/KelvCardButton.hpp"

#include <QPainter>

#include "theme/BlendAnimator.hpp"
#include "theme/KelvControlLook.hpp"
#include "theme/KelvEasing.hpp"
#include "theme/KelvPressButtonStyle.hpp"

namespace kelvane {

KelvCardButton::KelvCardButton(QWidget* parent)
    : QAbstractButton(parent),
      hover_(new BlendAnimator(QStringLiteral("hover"), HoverCardHighlight::kHoverMs, KelvEasing::easeInOut(), this)),
      press_(KelvPressButtonStyle::apply(*this)) {
    setAttribute(Qt::WA_Hover);
    // Like the platform's buttons, a click does not take the keyboard focus.
    setFocusPolicy(Qt::TabFocus);
    // Each animation step repaints the card; qOverload selects the argument-less update among
    // QWidget's overloads.
    connect(hover_, &BlendAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

void KelvCardButton::setHighlight(const HoverCardHighlight& highlight) {
    // An equal highlight changes nothing on screen, so the repaint is skipped.
    if (highlight == highlight_) return;
    highlight_ = highlight;
    update();
}

void KelvCardButton::setHoverEnabled(bool enabled) {
    hoverEnabled_ = enabled;
    if (!enabled) {
        hover_->setOn(false);
        // Settling jumps to the off value at once, so a card with hovering disabled shows no
        // fading highlight.
        KelvControlLook::settle(*hover_);
    } else if (underMouse()) {
        hover_->setOn(true);
    }
}

bool KelvCardButton::isHovering() const {
    return hover_->isOn();
}

qreal KelvCardButton::hoverBlend() const {
    return hover_->value();
}

ColorScheme KelvCardButton::appearance() const {
    return colorSchemeOf(*this);
}

void KelvCardButton::paintCard(QPainter& painter, const QRectF& rect, qreal hover) {
    highlight_.paint(painter, rect, hover, appearance());
}

void KelvCardButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds(rect());
    paintCard(painter, bounds, hover_->value());
    // The ring is painted after the card so that it lies on top, inside the bounds with the
    // highlight's own corner radius.
    if (hasFocus()) KelvControlLook::paintFocusRingInside(painter, bounds, highlight_.cornerRadius, highlight_.accent);
}

bool KelvCardButton::hitButton(const QPoint& pos) const {
    // Presses outside the highlight's rounded shape, such as in the corners, do not count as hits.
    return highlight_.shape(QRectF(rect())).contains(QPointF(pos));
}

void KelvCardButton::enterEvent(QEnterEvent* event) {
    if (hoverEnabled_) hover_->setOn(true);
    QAbstractButton::enterEvent(event);
}

void KelvCardButton::leaveEvent(QEvent* event) {
    hover_->setOn(false);
    QAbstractButton::leaveEvent(event);
}

void KelvCardButton::hideEvent(QHideEvent* event) {
    // A hidden card cannot be under the pointer, and nothing animates unseen.
    hover_->setOn(false);
    KelvControlLook::settle(*hover_);
    QAbstractButton::hideEvent(event);
}

}  // namespace kelvane
