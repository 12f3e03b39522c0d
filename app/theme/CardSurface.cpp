/*
 * Paints the card's HoverCardHighlight at the blend of a child BlendAnimator, which enter and
 * leave events switch on and off; each step of that animation repaints the card. A click takes two
 * steps: a left press inside the rounded shape is accepted and remembered, and a left release
 * inside it emits clicked.
 */
#include "theme/CardSurface.hpp"

#include <QMouseEvent>
#include <QPainter>

#include "theme/BlendAnimator.hpp"
#include "theme/KelvEasing.hpp"

namespace kelvane {

CardSurface::CardSurface(QWidget* parent)
    : QWidget(parent),
      hover_(new BlendAnimator(QStringLiteral("hover"), HoverCardHighlight::kHoverMs, KelvEasing::easeInOut(), this)) {
    setAttribute(Qt::WA_Hover);
    connect(hover_, &BlendAnimator::valueChanged, this, qOverload<>(&QWidget::update));
}

void CardSurface::setHighlight(const HoverCardHighlight& highlight) {
    if (highlight == highlight_) return;
    highlight_ = highlight;
    update();
}

bool CardSurface::isHovering() const {
    return hover_->isOn();
}

qreal CardSurface::hoverBlend() const {
    return hover_->value();
}

ColorScheme CardSurface::appearance() const {
    return colorSchemeOf(*this);
}

bool CardSurface::insideShape(QPointF point) const {
    return highlight_.shape(QRectF(rect())).contains(point);
}

void CardSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    highlight_.paint(painter, QRectF(rect()), hover_->value(), appearance());
}

void CardSurface::enterEvent(QEnterEvent* event) {
    hover_->setOn(true);
    QWidget::enterEvent(event);
}

void CardSurface::leaveEvent(QEvent* event) {
    hover_->setOn(false);
    QWidget::leaveEvent(event);
}

void CardSurface::mousePressEvent(QMouseEvent* event) {
    // A press outside the rounded shape is ignored, so Qt passes it to the parent instead of the
    // card's corners catching it.
    pressedInside_ = event->button() == Qt::LeftButton && insideShape(event->position());
    if (pressedInside_) event->accept();
    else event->ignore();
}

void CardSurface::mouseReleaseEvent(QMouseEvent* event) {
    const bool click = pressedInside_ && event->button() == Qt::LeftButton && insideShape(event->position());
    pressedInside_ = false;
    // The flag is cleared before emitting, so a release with no matching press never counts. A
    // release that is not a click is ignored and passes on.
    if (click) emit clicked();
    else event->ignore();
}

}  // namespace kelvane
