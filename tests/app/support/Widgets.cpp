/*
 * Puts a view on a white, auto-filled window sized to hold it, waits until the window is exposed
 * and drains pending events. Pictures read back then show finished drawing, and grab settles once
 * more before reading. settle and click drive the event loop and the mouse for tests.
 */
#include "support/Widgets.hpp"

#include <QApplication>
#include <QPalette>
#include <QTest>

#include <gtest/gtest.h>

namespace kelvane::test {

Stage::Stage(QWidget* view, QSize size, QPoint at) : window_(std::make_unique<QWidget>()) {
    QPalette palette = window_->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    window_->setPalette(palette);
    window_->setAutoFillBackground(true);
    // The window is the view's offset plus its size, so nothing of the view is clipped.
    window_->resize(size.width() + at.x(), size.height() + at.y());
    // Reparented, the view belongs to the window and is deleted with window_.
    view->setParent(window_.get());
    view->setGeometry(QRect(at, size));
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
    settle();
}

Stage::~Stage() = default;

QImage Stage::grab() {
    settle();
    // RGB32 drops alpha. At a higher device pixel ratio the grab is scaled down to the window's
    // size, giving one pixel per point.
    QImage image = window_->grab().toImage().convertToFormat(QImage::Format_RGB32);
    image.setDevicePixelRatio(1);
    if (image.width() != window_->width())
        image = image.scaled(window_->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return image;
}

void settle() {
    // Deferred deletions are flushed explicitly. Repeating lets events posted by one round be
    // handled in the next.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

void click(QWidget& widget, std::optional<QPoint> at) {
    QTest::mouseClick(&widget, Qt::LeftButton, Qt::NoModifier, at.value_or(widget.rect().center()));
}

}  // namespace kelvane::test
