#include "theme/CachedShape.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPaintDevice>
#include <QPixmap>
#include <QPixmapCache>

#include "theme/InsetBorder.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

// Fewer rows than this per fill stay on the painting thread.
constexpr int kBandRows = 88;

qreal deviceRatio(const QPainter& painter) {
    const qreal device = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QTransform& world = painter.worldTransform();
    return device * std::max(std::abs(world.m11()), std::abs(world.m22()));
}

}  // namespace

void paintCachedRoundedRect(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QColor& fill,
                            const QColor& border, qreal borderWidth) {
    if (rect.isEmpty()) return;
    const QTransform& world = painter.worldTransform();
    // Only plain translations and scales are copied; anything else is drawn as it is.
    if (world.isRotating() || world.m11() <= 0 || world.m22() <= 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(continuousRoundedRect(rect, cornerRadius), fill);
        painter.restore();
        strokeInside(painter, rect, cornerRadius, border, borderWidth);
        return;
    }
    const qreal ratio = deviceRatio(painter);
    const QString key = QStringLiteral("kelvane.roundedRect/%1x%2@%3/%4/%5/%6/%7")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(ratio)
                            .arg(cornerRadius)
                            .arg(fill.rgba(), 0, 16)
                            .arg(border.isValid() ? border.rgba() : 0u, 0, 16)
                            .arg(borderWidth);
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        const QSize pixels(static_cast<int>(std::ceil(rect.width() * ratio)),
                           static_cast<int>(std::ceil(rect.height() * ratio)));
        picture = QPixmap(pixels);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter onto(&picture);
        onto.setRenderHint(QPainter::Antialiasing);
        const QRectF local(QPointF(0, 0), rect.size());
        onto.fillPath(continuousRoundedRect(local, cornerRadius), fill);
        if (border.isValid()) strokeInside(onto, local, cornerRadius, border, borderWidth);
        onto.end();
        QPixmapCache::insert(key, picture);
    }
    painter.drawPixmap(rect.topLeft(), picture);
}

void fillRectBanded(QPainter& painter, const QRectF& rect, const QBrush& brush) {
    if (rect.isEmpty()) return;
    const qreal band = kBandRows / std::max<qreal>(deviceRatio(painter), 1e-3);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (qreal top = rect.top(); top < rect.bottom(); top += band)
        painter.fillRect(QRectF(rect.left(), top, rect.width(), std::min(band, rect.bottom() - top)), brush);
    painter.restore();
}

void fillPathBanded(QPainter& painter, const QPainterPath& path, const QBrush& brush) {
    const QRectF bounds = path.boundingRect();
    if (bounds.isEmpty()) return;
    const qreal band = kBandRows / std::max<qreal>(deviceRatio(painter), 1e-3);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (qreal top = bounds.top(); top < bounds.bottom(); top += band) {
        painter.save();
        painter.setClipRect(QRectF(bounds.left() - 1, top, bounds.width() + 2, std::min(band, bounds.bottom() - top + 1)),
                            Qt::IntersectClip);
        painter.fillPath(path, brush);
        painter.restore();
    }
    painter.restore();
}

}  // namespace kelvane
