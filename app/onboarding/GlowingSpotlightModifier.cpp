/*
 * Draws the tour's spotlight, a ring and a soft two-shadow glow, from an image cache. glowImage
 * paints both shadows around a rounded shape into an image padded by reach() on every side, erases
 * the shape itself, and keeps up to 16 such images keyed by size, radius, colour and pixel ratio.
 * paintGlow lays the cached image down, shifted back by reach(), at a faded opacity. prepareGlow
 * fills the cache ahead of the first paint, and paintRing strokes the edge through
 * paintCachedRoundedRect.
 */
#include "onboarding/GlowingSpotlightModifier.hpp"

#include <algorithm>

#include <QCache>
#include <QPainter>
#include <QPaintDevice>

#include "theme/CachedShape.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/SoftShadow.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

QCache<QString, QImage>& glowCache() {
    static QCache<QString, QImage> cache(16);
    return cache;
}

// The colour enters as eight hex digits of its ARGB value, so its alpha is part of the key.
QString glowKey(QSizeF size, qreal cornerRadius, const QColor& color, qreal ratio) {
    return QStringLiteral("%1x%2 r%3 c%4 d%5")
        .arg(size.width())
        .arg(size.height())
        .arg(cornerRadius)
        .arg(color.rgba(), 8, 16)
        .arg(ratio);
}

// Both shadows laid together, the section's own shape cut out, per size,
// radius, colour and pixel ratio: one image to lay down per frame.
QImage glowImage(QSizeF size, qreal cornerRadius, const QColor& color, qreal ratio) {
    QCache<QString, QImage>& cache = glowCache();
    const QString key = glowKey(size, cornerRadius, color, ratio);
    if (const QImage* cached = cache.object(key)) return *cached;

    using G = GlowingSpotlightModifier;
    const qreal m = G::reach();
    // Logical size plus the reach on each side, times the ratio, at least 1×1: with a reach of 30,
    // a 100×40 shape at ratio 2 gives 320×200 pixels.
    QImage glow(((size + QSizeF(2 * m, 2 * m)) * ratio).toSize().expandedTo(QSize(1, 1)),
                QImage::Format_ARGB32_Premultiplied);
    // With the ratio set, everything below draws in logical units.
    glow.setDevicePixelRatio(ratio);
    glow.fill(Qt::transparent);
    {
        QPainter painter(&glow);
        painter.setRenderHint(QPainter::Antialiasing);
        // The shape is offset by the reach so both shadows fit inside the image.
        const QRectF shape(QPointF(m, m), size);
        // Stretched from the shortest shape's shadows: a tall section's
        // would be blurred and tinted whole only to be laid down here once.
        for (const auto& [blur, opacity] : {std::pair{G::kFarRadius, G::kFarOpacity}, {G::kNearRadius, G::kNearOpacity}})
            SoftShadow::paintStretched(painter, shape, cornerRadius, blur, atOpacity(color, opacity));
        // DestinationOut with opaque black clears the shape's inside, so only the glow outside it
        // remains.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.fillPath(continuousRoundedRect(shape, cornerRadius), Qt::black);
    }
    // The cache owns its own copy; the returned image shares its data.
    cache.insert(key, new QImage(glow));
    return glow;
}

}  // namespace

qreal GlowingSpotlightModifier::reach() {
    // The far shadow's blur is the wider one, so its margin bounds the whole glow.
    return SoftShadow::margin(kFarRadius);
}

void GlowingSpotlightModifier::paintGlow(QPainter& painter, const QRectF& rect, qreal amount) const {
    // `!(amount > 0)` also stops a NaN amount.
    if (!active || !(amount > 0) || rect.isEmpty() || color.alpha() == 0) return;
    const qreal ratio = paintingRatio(painter);
    const QImage glow = glowImage(rect.size(), cornerRadius, color, ratio);
    painter.save();
    // The fade multiplies the painter's opacity, and an amount above 1 counts as 1.
    painter.setOpacity(painter.opacity() * std::min<qreal>(amount, 1));
    painter.drawImage(rect.topLeft() - QPointF(reach(), reach()), glow);
    painter.restore();
}

bool GlowingSpotlightModifier::prepareGlow(QSizeF size, qreal ratio) const {
    if (!active || size.isEmpty() || color.alpha() == 0) return false;
    // An image already cached returns false, so each call blurs at most one new glow.
    if (glowCache().contains(glowKey(size, cornerRadius, color, ratio))) return false;
    glowImage(size, cornerRadius, color, ratio);
    return true;
}

void GlowingSpotlightModifier::paintRing(QPainter& painter, const QRectF& rect, qreal amount) const {
    if (!active || !(amount > 0)) return;
    // The ring is a stroke only, with a transparent fill, at `amount` opacity.
    paintCachedRoundedRect(painter, rect, cornerRadius, Qt::transparent, color, kRingWidth, {.opacity = amount});
}

}  // namespace kelvane
