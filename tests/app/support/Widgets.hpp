#pragma once

#include <memory>
#include <optional>

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QWidget>

namespace kelvane::test {

// A view shown on an opaque white window of its own (at `at`, `size` large),
// its layout settled, so what it draws can be read back pixel by pixel.
class Stage {
public:
    Stage(QWidget* view, QSize size, QPoint at = QPoint(0, 0));
    ~Stage();
    QWidget& window() { return *window_; }
    // What the window shows now, one pixel per point.
    QImage grab();

private:
    std::unique_ptr<QWidget> window_;
};

// Runs the event loop until pending layouts, paints and deletions are done.
void settle();

// A left click at `at` in `widget` (its centre when not given), as a user's.
void click(QWidget& widget, std::optional<QPoint> at = std::nullopt);

}  // namespace kelvane::test
