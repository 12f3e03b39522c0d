#pragma once

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QRegion>
#include <QWidget>

namespace kelvane {

// Laid over the popover panel's content (it takes no mouse events): the
// panel's edge. On a translucent window it rounds the content's corners off
// (restoring there what lies behind: the panel's shadow, or nothing) and
// draws a hairline outline along the rounded edge; on an opaque window,
// where corners cannot be rounded, the hairline outline along the square edge.
//
// It lies over every widget of the panel, so it is masked to the pixels it
// draws: its edge and its corners. A repaint inside the panel (a turning
// icon's frame) leaves it out, and its shapes are made once per size.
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

    // The pixels it draws at `size`: a band along each edge and a square at each corner.
    static QRegion drawnRegion(const QSize& size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The corners outside the rounded shape and the hairline, for the current size.
    void makeShapes();

    bool rounded_ = false;
    QPainterPath corners_;
    QPainterPath roundedHairline_;
    QImage behind_;
    QPointF behindOrigin_;
    QColor outline_;
};

}  // namespace kelvane
