#pragma once

#include <QImage>
#include <QPoint>

class QWindow;

namespace kelvane {

// Shows a few device pixels in a window at once, beside the window's own
// painting: how a turning icon's frames can reach the screen without a pass
// of the window's repaint and a flush of its backing store each frame. The
// kit knows no display server: the application hands the icons the
// platform's presenter (SpinningFanIcon::setFramePresenter); without one
// every frame is painted.
class FramePresenter {
public:
    virtual ~FramePresenter() = default;

    // Shows `pixels` (Format_ARGB32_Premultiplied) in `window` with their
    // top-left at `at` (the window's device pixels), until the window shows
    // those pixels from its backing store again; false where nothing was
    // shown. Main thread.
    virtual bool present(QWindow& window, const QImage& pixels, QPoint at) = 0;
};

}  // namespace kelvane
