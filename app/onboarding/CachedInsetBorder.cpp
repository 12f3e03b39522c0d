/*
 * Draws an inset rounded border by stroking it once into an image, keeping the image in a shared
 * cache, and then laying down only the image's four edge strips. borderImage keys the cache on
 * size, radius, colour, width and pixel ratio. paintCachedInsetBorder skips invisible or empty
 * cases, works out how thick the strips are and applies the opacity on the painter. Because of
 * that, a changing opacity reuses the same cached image.
 */
#include "onboarding/CachedInsetBorder.hpp"

#include <algorithm>
#include <cmath>

#include <QCache>
#include <QPainter>
#include <QPaintDevice>

#include "theme/CachedShape.hpp"
#include "theme/InsetBorder.hpp"

namespace kelvane {

namespace {

QImage borderImage(QSizeF size, qreal cornerRadius, const QColor& color, qreal width, qreal ratio) {
    // At most 16 images stay cached; each insert costs one and the cache owns the pointer.
    static QCache<QString, QImage> cache(16);
    const QString key = QStringLiteral("%1x%2 r%3 c%4 w%5 d%6")
                            .arg(size.width())
                            .arg(size.height())
                            .arg(cornerRadius)
                            .arg(color.rgba(), 8, 16)
                            .arg(width)
                            .arg(ratio);
    if (const QImage* cached = cache.object(key)) return *cached;
    // expandedTo keeps a tiny size from giving an empty image.
    QImage image((size * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The painter ends with this block, before the image is copied into the cache.
        QPainter painter(&image);
        strokeInside(painter, QRectF(QPointF(0, 0), size), cornerRadius, color, width);
    }
    cache.insert(key, new QImage(image));
    return image;
}

}  // namespace

void paintCachedInsetBorder(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QColor& color, qreal width,
                            qreal opacity) {
    // !(opacity > 0) also rejects NaN.
    if (width <= 0 || color.alpha() == 0 || !(opacity > 0) || rect.isEmpty()) return;
    const qreal ratio = paintingRatio(painter);
    const QImage image = borderImage(rect.size(), cornerRadius, color, width, ratio);
    // The border lies within the corner radius (or its width) of each edge.
    const qreal band = std::min(std::ceil(std::max(cornerRadius, width)) + 1, std::min(rect.width(), rect.height()) / 2);
    const qreal w = rect.width();
    const qreal h = rect.height();
    const QRectF strips[] = {
        {0, 0, w, band},
        {0, h - band, w, band},
        {0, band, band, h - 2 * band},
        {w - band, band, band, h - 2 * band},
    };
    painter.save();
    // Multiplies with the painter's existing opacity, with the given value capped at 1.
    painter.setOpacity(painter.opacity() * std::min<qreal>(opacity, 1));
    for (const QRectF& strip : strips) {
        if (strip.isEmpty()) continue;
        // The image is in device pixels, so each source rectangle is scaled by the ratio.
        const QRectF source(strip.topLeft() * ratio, strip.size() * ratio);
        painter.drawImage(strip.translated(rect.topLeft()), image, source);
    }
    painter.restore();
}

}  // namespace kelvane
