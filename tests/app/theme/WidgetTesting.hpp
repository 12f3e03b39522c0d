#pragma once

// What the widget tests of the kit share: pixels as a user sees them, the
// pointer entering and leaving, and animations moved to their end.

#include <QCoreApplication>
#include <QEnterEvent>
#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

#include <gtest/gtest.h>

#include "support/Pixels.hpp"

namespace kelvane {

// The pixel readers every widget test shares.
using test::expectPixel;
using test::over;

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
