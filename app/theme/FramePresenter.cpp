/*
 * Stores a presenter pointer as a dynamic property of a window and reads it back for any widget
 * through that widget's top-level window.
 */
#include "theme/FramePresenter.hpp"

#include <QVariant>
#include <QWidget>

namespace kelvane {

namespace {

constexpr const char* kPresenterProperty = "kelvaneFramePresenter";

}  // namespace

void FramePresenter::handTo(QWidget& window, FramePresenter* presenter) {
    window.setProperty(kPresenterProperty, QVariant::fromValue(static_cast<void*>(presenter)));
}

FramePresenter* FramePresenter::of(const QWidget& widget) {
    // A window never handed a presenter has no such property, so this yields null.
    return static_cast<FramePresenter*>(widget.window()->property(kPresenterProperty).value<void*>());
}

}  // namespace kelvane
