#include "shell/PopoverOutline.hpp"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

// How far inside the edge nothing is drawn: the hairline covers the outer
// row of pixels and the rounded-off corners lie outside the edge's curve.
constexpr qreal kUndrawnInset = 4;

}  // namespace

PopoverOutline::PopoverOutline(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("popoverOutline"));
}

QRegion PopoverOutline::drawnRegion(const QSize& size) {
    const QRect all(QPoint(0, 0), size);
    const QRectF inner = QRectF(all).adjusted(kUndrawnInset, kUndrawnInset, -kUndrawnInset, -kUndrawnInset);
    if (inner.isEmpty()) return QRegion(all);
    // The edge's curve moved inwards: its arcs keep their centres.
    const QPainterPath undrawn = continuousRoundedRect(inner, std::max<qreal>(0, kCornerRadius - kUndrawnInset));
    return QRegion(all).subtracted(QRegion(undrawn.toFillPolygon().toPolygon()));
}

void PopoverOutline::setLook(bool rounded, const QImage& behind, QPointF behindOrigin, const QColor& outline) {
    rounded_ = rounded;
    behind_ = behind;
    behindOrigin_ = behindOrigin;
    outline_ = outline;
    makeShapes();
    update();
}

void PopoverOutline::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setMask(drawnRegion(size()));
    makeShapes();
}

void PopoverOutline::makeShapes() {
    corners_ = QPainterPath();
    roundedHairline_ = QPainterPath();
    if (!rounded_) return;
    const QRectF edge(rect());
    corners_.addRect(edge);
    corners_ = corners_.subtracted(continuousRoundedRect(edge, kCornerRadius));
    roundedHairline_ = continuousRoundedRect(edge.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5);
}

void PopoverOutline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF edge(rect());
    if (rounded_) {
        // The corners outside the rounded shape show what lies behind the
        // panel again: replaced, not blended, with their edge smoothed.
        painter.save();
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        QBrush brush(Qt::transparent);
        if (!behind_.isNull()) {
            // Device pixels of the picture, placed and scaled here.
            QImage pixels = behind_;
            const qreal ratio = pixels.devicePixelRatio();
            pixels.setDevicePixelRatio(1);
            brush = QBrush(pixels);
            brush.setTransform(QTransform::fromTranslate(behindOrigin_.x(), behindOrigin_.y()).scale(1 / ratio, 1 / ratio));
        }
        painter.fillPath(corners_, brush);
        painter.restore();
    }
    painter.setPen(QPen(outline_, 1));
    painter.setBrush(Qt::NoBrush);
    if (rounded_)
        painter.drawPath(roundedHairline_);
    else
        painter.drawRect(edge.adjusted(0.5, 0.5, -0.5, -0.5));
}

}  // namespace kelvane
