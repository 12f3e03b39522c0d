#pragma once

#include <QImage>
#include <QPoint>

class QWidget;
class QWindow;

namespace kelvane {

// Shows a few device pixels in a window at once, beside the window's own
// painting: how a turning icon's frames can reach the screen without a pass
// of the window's repaint and a flush of its backing store each frame. The
// kit knows no display server: the application hands the platform's
// presenter to its windows, for the icons in them; without one every frame
// is painted.
class FramePresenter {
public:
    virtual ~FramePresenter() = default;

    // Hands `presenter` (none: every frame painted) to the widgets of the
    // top-level `window`, for as long as the window lives; the presenter
    // outlives it. Main thread.
    static void handTo(QWidget& window, FramePresenter* presenter);
    // The presenter handed to the window that holds `widget`; null for none.
    static FramePresenter* of(const QWidget& widget);

    // Shows `pixels` (Format_ARGB32_Premultiplied) in `window` with their
    // top-left at `at` (the window's device pixels), until the window shows
    // those pixels from its backing store again; false where nothing was
    // shown. Main thread.
    virtual bool present(QWindow& window, const QImage& pixels, QPoint at) = 0;
};

}  // namespace kelvane
