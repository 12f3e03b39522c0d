#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

namespace kelvane {

// Laid over the popover panel's content (it takes no mouse events): the
// panel's edge. On a translucent window it rounds the content's corners off
// (restoring there what lies behind: the panel's shadow, or nothing) and
// draws a hairline outline along the rounded edge; on an opaque window,
// where corners cannot be rounded, the hairline outline along the square edge.
class PopoverOutline final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 10;

    explicit PopoverOutline(QWidget* parent);

    // `rounded`: the window is translucent. `behind` is what the window shows
    // under the panel's corners, drawn with its top-left corner at
    // `behindOrigin` (this widget's coordinates); `outline` the hairline's colour.
    void setLook(bool rounded, const QImage& behind, QPointF behindOrigin, const QColor& outline);
    bool rounded() const { return rounded_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool rounded_ = false;
    QImage behind_;
    QPointF behindOrigin_;
    QColor outline_;
};

}  // namespace kelvane
