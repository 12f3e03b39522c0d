/*
 * Paints rounded cards, circles and symbols by drawing each one once into a QPixmap kept in
 * QPixmapCache, under a key built from every input that changes its pixels, and copying that
 * picture on later paints. Caching happens only while the painter's world transform does no more
 * than translate; under scaling or rotation the shape is drawn directly. paintingRatio gives the
 * pixel ratio that sizes each picture and is part of its key. The banded fills split large fills
 * without antialiasing into strips of a fixed number of device rows.
 */
#include "theme/CachedShape.hpp"

#include <algorithm>
#include <cmath>

#include <QPaintEngine>
#include <QPainter>
#include <QPaintDevice>
#include <QPixmap>
#include <QPixmapCache>

#include "theme/InsetBorder.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

// Fewer rows than this per fill stay on the painting thread.
constexpr int kBandRows = 88;

// Device pixels per point along the more scaled axis: at ratio 2 under a 1.5 scale, one point
// spans 3 rows.
qreal deviceRatio(const QPainter& painter) {
    const QTransform& world = painter.worldTransform();
    return paintingRatio(painter) * std::max(std::abs(world.m11()), std::abs(world.m22()));
}

// Pictures are copied one to one only where the painter merely moves things.
bool copiesOneToOne(const QPainter& painter) {
    const QTransform& world = painter.worldTransform();
    return world.type() <= QTransform::TxTranslate;
}

}  // namespace

qreal paintingRatio(const QPainter& painter) {
    // A widget rendered into an image paints through the widget's painter
    // onto the image: the image's ratio is the one that counts.
    if (const QPaintEngine* engine = painter.paintEngine())
        if (const QPaintDevice* target = engine->paintDevice()) return target->devicePixelRatioF();
    return painter.device() ? painter.device()->devicePixelRatioF() : 1;
}

void paintCachedRoundedRect(QPainter& painter, const QRectF& rect, qreal cornerRadius, const QColor& fill,
                            const QColor& border, qreal borderWidth, const CardPlacement& placement) {
    const bool bordered = border.isValid() && border.alpha() > 0 && borderWidth > 0;
    const bool filled = fill.alpha() > 0;
    const QColor& outside = placement.outside;
    // Nothing is drawn for an empty rectangle, an opacity not above 0 (NaN included), or a shape
    // with no visible fill, border or corner colour.
    if (rect.isEmpty() || !(placement.opacity > 0) || !(filled || bordered || outside.isValid())) return;
    const auto draw = [&](QPainter& onto, const QRectF& shape) {
        onto.save();
        onto.setRenderHint(QPainter::Antialiasing);
        const QPainterPath rounded = continuousRoundedRect(shape, cornerRadius);
        if (outside.isValid()) {
            QPainterPath whole;
            whole.addRect(shape);
            onto.fillPath(whole.subtracted(rounded), outside);
        }
        if (filled) onto.fillPath(rounded, fill);
        onto.restore();
        if (bordered) strokeInside(onto, shape, cornerRadius, border, borderWidth);
    };
    painter.save();
    if (placement.opacity < 1) painter.setOpacity(painter.opacity() * placement.opacity);
    // A direct placement, or a painter that scales or rotates, gets the shape drawn live, because
    // a cached picture would be resampled there.
    if (placement.direct || !copiesOneToOne(painter)) {
        draw(painter, rect);
        painter.restore();
        return;
    }
    const qreal ratio = paintingRatio(painter);
    // With subPixel, a rectangle at (10.25, 4.5) gets origin (10, 4) and offset (0.25, 0.5). The
    // offset is part of the key, so each fraction has its own picture.
    const QPointF origin = placement.subPixel ? QPointF(std::floor(rect.left()), std::floor(rect.top())) : rect.topLeft();
    const QPointF offset = rect.topLeft() - origin;
    const QString key = QStringLiteral("kelvane.roundedRect/%1x%2+%3,%4@%5/%6/%7/%8/%9/%10")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(placement.subPixel ? offset.x() : 0)
                            .arg(placement.subPixel ? offset.y() : 0)
                            .arg(ratio)
                            .arg(cornerRadius)
                            .arg(fill.rgba(), 0, 16)
                            .arg(bordered ? border.rgba() : 0u, 0, 16)
                            .arg(bordered ? borderWidth : 0)
                            .arg(outside.isValid() ? outside.rgba() : 0u, 0, 16);
    // The picture's extent in points, from its origin.
    const qreal right = offset.x() + rect.width();
    const qreal bottom = offset.y() + rect.height();
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        // The picture covers the offset plus the rectangle, rounded up to whole device pixels:
        // 100.25 points at ratio 2 gives 201 pixels.
        picture = QPixmap(QSize(static_cast<int>(std::ceil(right * ratio)), static_cast<int>(std::ceil(bottom * ratio))));
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter onto(&picture);
        draw(onto, QRectF(offset, rect.size()));
        onto.end();
        QPixmapCache::insert(key, picture);
    }
    if (filled) {
        painter.drawPixmap(origin, picture);
    } else {
        // Border and corners lie within the corner radius (or the border's
        // width) of each edge.
        const qreal band = std::min(std::ceil(std::max(cornerRadius, borderWidth)) + 1,
                                    std::min(rect.width(), rect.height()) / 2);
        // In whole pixels of the picture, so the strips neither overlap nor
        // leave a row out.
        const int width = picture.width();
        const int height = picture.height();
        // For that card at ratio 2 with no offset, the picture is 200×80, with top = left = 22,
        // bottomRow = 58 and rightColumn = 178. The clamps keep every strip's size from going
        // negative.
        const int top = std::min(static_cast<int>(std::ceil((offset.y() + band) * ratio)), height);
        const int left = std::min(static_cast<int>(std::ceil((offset.x() + band) * ratio)), width);
        const int bottomRow = std::max(static_cast<int>(std::floor((bottom - band) * ratio)), top);
        const int rightColumn = std::max(static_cast<int>(std::floor((right - band) * ratio)), left);
        const QRect strips[] = {
            {0, 0, width, top},
            {0, bottomRow, width, height - bottomRow},
            {0, top, left, bottomRow - top},
            {rightColumn, top, width - rightColumn, bottomRow - top},
        };
        for (const QRect& strip : strips)
            if (!strip.isEmpty())
                painter.drawPixmap(QRectF(origin + QPointF(strip.topLeft()) / ratio, QSizeF(strip.size()) / ratio),
                                   picture, QRectF(strip));
    }
    painter.restore();
}

void paintCachedStamp(QPainter& painter, const QString& key, QPointF centre, qreal extent,
                      const std::function<void(QPainter&)>& draw) {
    if (!copiesOneToOne(painter)) {
        painter.save();
        painter.translate(centre);
        draw(painter);
        painter.restore();
        return;
    }
    const qreal ratio = paintingRatio(painter);
    // Where the centre falls on the device, to a quarter of a pixel.
    const QPointF device = painter.worldTransform().map(centre) * ratio;
    const QPointF whole(std::floor(device.x()), std::floor(device.y()));
    // Rounding to quarters gives each key at most five positions per axis: device x 10.6 gives
    // whole 10 and quarter 0.5.
    const QPointF quarter(std::round((device.x() - whole.x()) * 4) / 4, std::round((device.y() - whole.y()) * 4) / 4);
    // The picture's reach from its centre pixel, with two pixels to spare: extent 5 at ratio 2
    // gives 12 and a 25×25 picture.
    const int half = static_cast<int>(std::ceil(extent * ratio)) + 2;
    const QString cacheKey =
        QStringLiteral("kelvane.stamp/%1@%2/%3,%4").arg(key).arg(ratio).arg(quarter.x()).arg(quarter.y());
    QPixmap picture;
    if (!QPixmapCache::find(cacheKey, &picture)) {
        picture = QPixmap(2 * half + 1, 2 * half + 1);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter onto(&picture);
        onto.setRenderHint(QPainter::Antialiasing);
        onto.translate((half + quarter.x()) / ratio, (half + quarter.y()) / ratio);
        draw(onto);
        onto.end();
        QPixmapCache::insert(cacheKey, picture);
    }
    painter.save();
    painter.resetTransform();
    painter.drawPixmap(QPointF((whole.x() - half) / ratio, (whole.y() - half) / ratio), picture);
    painter.restore();
}

void paintCachedSymbol(QPainter& painter, std::string_view name, QPointF centre, qreal pointSize, const QColor& color,
                       QFont::Weight weight) {
    const QString key = QStringLiteral("symbol/%1/%2/%3/%4")
                            .arg(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())))
                            .arg(pointSize)
                            .arg(color.rgba(), 0, 16)
                            .arg(static_cast<int>(weight));
    paintCachedStamp(painter, key, centre, pointSize * Symbols::kEmPerPoint * 0.75,
                     [&](QPainter& onto) { Symbols::draw(onto, name, QPointF(0, 0), pointSize, color, weight); });
}

void paintCachedCircle(QPainter& painter, QPointF centre, qreal radius, const QColor& fill, const QColor& ring,
                       qreal ringWidth) {
    const bool ringed = ringWidth > 0 && ring.isValid();
    const QString key = QStringLiteral("circle/%1/%2/%3/%4")
                            .arg(radius)
                            .arg(fill.rgba(), 0, 16)
                            .arg(ringed ? ring.rgba() : 0u, 0, 16)
                            .arg(ringed ? ringWidth : 0);
    // A ring stroked on the edge reaches half its width past the radius, so the extent grows by
    // that half.
    paintCachedStamp(painter, key, centre, radius + (ringed ? ringWidth / 2 : 0), [&](QPainter& onto) {
        onto.setPen(ringed ? QPen(ring, ringWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin) : QPen(Qt::NoPen));
        onto.setBrush(fill);
        onto.drawEllipse(QPointF(0, 0), radius, radius);
    });
}

void fillRectBanded(QPainter& painter, const QRectF& rect, const QBrush& brush) {
    if (rect.isEmpty()) return;
    // Each band is kBandRows device rows, which is 44 points at ratio 2. The 1e-3 floor keeps a
    // zero scale from dividing by zero.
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
        // Each band clips the path's fill. The clip reaches one point past the bounds at each
        // side, and the last band one point below, so edge rows are kept.
        painter.setClipRect(
            QRectF(bounds.left() - 1, top, bounds.width() + 2, std::min(band, bounds.bottom() - top + 1)),
            Qt::IntersectClip);
        painter.fillPath(path, brush);
        painter.restore();
    }
    painter.restore();
}

}  // namespace kelvane
