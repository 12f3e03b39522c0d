/*
 * Draws a ring of kSpokes spokes in which the brightest spoke moves forward one place each kStepMs
 * tick. updateTimer() runs the timer only while the spinner is running, shown and not held. Every
 * setter and every show or hide event calls it, so the timer follows those three flags. Each tick
 * advances phase_ and repaints, and paintEvent dims each spoke by how far it trails phase_.
 */
#include "theme/KelvSpinner.hpp"

#include <cmath>
#include <numbers>

#include <QPainter>
#include <QTimerEvent>

namespace kelvane {

qreal KelvSpinner::diameterFor(KelvControlSize size) {
    switch (size) {
        case KelvControlSize::mini: return 10;
        case KelvControlSize::small: return 16;
        case KelvControlSize::regular: break;
    }
    return 32;
}

// The spinner starts at the small diameter and running, but its timer waits for the first show
// event.
KelvSpinner::KelvSpinner(QWidget* parent) : QWidget(parent), diameter_(diameterFor(KelvControlSize::small)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void KelvSpinner::setDiameter(qreal points) {
    if (points == diameter_) return;
    diameter_ = points;
    updateGeometry();
    update();
}

void KelvSpinner::setColor(const QColor& color) {
    color_ = color;
    update();
}

void KelvSpinner::setRunning(bool running) {
    if (running == running_) return;
    running_ = running;
    updateTimer();
    update();
}

void KelvSpinner::holdAt(int phase) {
    held_ = true;
    // Brings any integer into range. For example, -1 becomes 11 and 25 becomes 1.
    phase_ = ((phase % kSpokes) + kSpokes) % kSpokes;
    updateTimer();
    update();
}

void KelvSpinner::updateTimer() {
    if (running_ && shown_ && !held_) {
        // The isActive() check keeps repeated calls from restarting the interval.
        if (!timer_.isActive()) timer_.start(kStepMs, Qt::PreciseTimer, this);
    } else {
        timer_.stop();
    }
}

QSize KelvSpinner::sizeHint() const {
    const int side = static_cast<int>(std::ceil(diameter_));
    return {side, side};
}

void KelvSpinner::paintEvent(QPaintEvent*) {
    // A stopped spinner paints nothing, so it takes up space without showing.
    if (!running_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = color_.isValid() ? color_ : secondaryColor(colorSchemeOf(*this));
    const qreal radius = diameter_ / 2;
    // Spokes are 17% of the radius thick and run from 48% of the radius out to the edge, less half
    // their thickness, so the round caps stay inside the diameter.
    const qreal width = radius * 0.17;
    painter.translate(QRectF(rect()).center());
    for (int i = 0; i < kSpokes; ++i) {
        // The brightest spoke leads; the ones behind it fade to a quarter.
        const int behind = (phase_ - i + kSpokes) % kSpokes;
        // The leading spoke is fully opaque, and the one 11 places behind it has 0.25 opacity.
        const qreal opacity = 1.0 - 0.75 * behind / (kSpokes - 1);
        // Each spoke is 30° from the next, clockwise from the top, because y grows downward.
        const qreal angle = 2 * std::numbers::pi * i / kSpokes;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.setPen(QPen(atOpacity(color, opacity), width, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(direction * (radius * 0.48), direction * (radius - width / 2));
    }
}

void KelvSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    shown_ = true;
    updateTimer();
}

void KelvSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Also a minimised window's hide, after which isVisible() stays true.
    shown_ = false;
    updateTimer();
}

void KelvSpinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    phase_ = (phase_ + 1) % kSpokes;
    update();
}

}  // namespace kelvane
