#include "shell/PopoverOutline.hpp"

#include <QPainter>
#include <QPainterPath>

#include "theme/SquirclePath.hpp"

namespace kelvane {

PopoverOutline::PopoverOutline(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("popoverOutline"));
}

void PopoverOutline::setLook(bool rounded, const QImage& behind, QPointF behindOrigin, const QColor& outline) {
    rounded_ = rounded;
    behind_ = behind;
    behindOrigin_ = behindOrigin;
    outline_ = outline;
    update();
}

void PopoverOutline::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF edge(rect());
    if (rounded_) {
        // The corners outside the rounded shape show what lies behind the
        // panel again: replaced, not blended, with their edge smoothed.
        QPainterPath corners;
        corners.addRect(edge);
        corners = corners.subtracted(continuousRoundedRect(edge, kCornerRadius));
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
        painter.fillPath(corners, brush);
        painter.restore();
    }
    painter.setPen(QPen(outline_, 1));
    painter.setBrush(Qt::NoBrush);
    const QRectF hairline = edge.adjusted(0.5, 0.5, -0.5, -0.5);
    if (rounded_)
        painter.drawPath(continuousRoundedRect(hairline, kCornerRadius - 0.5));
    else
        painter.drawRect(hairline);
}

}  // namespace kelvane
