#pragma once

// What the widget tests of the kit share: pixels as a user sees them, the
// pointer entering and leaving, and animations moved to their end.

#include <cmath>

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include <gtest/gtest.h>

namespace kelvane {

// What a user sees at a point: the colour as it lands on screen.
inline void expectPixel(const QImage& image, QPoint at, const QColor& expected, int tolerance = 2) {
    const QColor actual = image.pixelColor(at);
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << "at " << at.x() << "," << at.y();
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << "at " << at.x() << "," << at.y();
}

// `top` composited over the opaque `bottom`, `coverage` of the pixel covered.
inline QColor over(const QColor& top, const QColor& bottom, double coverage = 1) {
    const double a = top.alphaF() * coverage;
    const auto mix = [a](double t, double b) { return static_cast<int>(std::lround((t * a + b * (1 - a)) * 255)); };
    return QColor(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()), mix(top.blueF(), bottom.blueF()));
}

// Moves an animation to its end, as if its time had passed.
inline void finish(QVariantAnimation* animation) {
    ASSERT_NE(animation, nullptr);
    if (animation->state() == QAbstractAnimation::Running) animation->setCurrentTime(animation->totalDuration());
}

// The pointer entering or leaving a widget.
inline void hoverIn(QWidget& widget) {
    QEnterEvent enter(QPointF(widget.width() / 2.0, widget.height() / 2.0), QPointF(), QPointF());
    QCoreApplication::sendEvent(&widget, &enter);
}

inline void hoverOut(QWidget& widget) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&widget, &leave);
}

inline QImage grabImage(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace kelvane
