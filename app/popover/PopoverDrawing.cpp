#include "popover/PopoverDrawing.hpp"

#include <algorithm>
#include <cmath>

#include <QCache>
#include <QPainter>
#include <QWidget>

#include "theme/CachedShape.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane::popover {

namespace {

}  // namespace

void drawLine(QPainter& painter, const QRectF& frame, const QString& text, const TextStyle& style,
              const QColor& color, Qt::Alignment alignment) {
    painter.save();
    painter.setPen(color);
    KelvText::drawLine(painter, frame, text, style, alignment);
    painter.restore();
}

FittedLine fitLine(const QString& text, const TextStyle& style, qreal width, qreal minimumScale) {
    const qreal natural = style.width(text);
    if (natural <= width || natural <= 0) return {text, style, natural};
    const qreal scale = std::max(minimumScale, width / natural);
    const TextStyle smaller = style.scaled(scale);
    const qreal scaledWidth = natural * scale;
    if (scaledWidth <= width + 0.01) return {text, smaller, scaledWidth};
    const QString cut = KelvFont::elided(text, width, smaller.points, smaller.weight, smaller.design);
    return {cut, smaller, smaller.width(cut)};
}

void drawWrapped(QPainter& painter, QPointF topLeft, const KelvText::Lines text, const TextStyle& style,
                 const QColor& color) {
    const qreal lineHeight = style.lineHeight();
    for (qsizetype i = 0; i < text.lines.size(); ++i)
        drawLine(painter, QRectF(topLeft.x(), topLeft.y() + i * (lineHeight + style.lineSpacing), text.width, lineHeight),
                 text.lines[i], style, color);
}

void paintRoundedCard(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border,
                      qreal borderWidth, const QColor& outside) {
    if (rect.isEmpty()) return;
    const qreal ratio = paintingRatio(painter);
    // Drawn at the rectangle's fraction of a pixel, so the copy lands on whole pixels.
    const QPointF offset(rect.left() - std::floor(rect.left()), rect.top() - std::floor(rect.top()));
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9 %10")
                            .arg(rect.width())
                            .arg(rect.height())
                            .arg(offset.x())
                            .arg(offset.y())
                            .arg(radius)
                            .arg(fill.rgba(), 0, 16)
                            .arg(border.rgba(), 0, 16)
                            .arg(borderWidth)
                            .arg(ratio)
                            .arg(outside.isValid() ? outside.rgba() : 0u, 0, 16);
    static QCache<QString, QPixmap> cache(64);
    QPixmap* picture = cache.object(key);
    if (!picture) {
        const QSizeF area = rect.size() + QSizeF(offset.x(), offset.y());
        picture = new QPixmap((QSizeF(std::ceil(area.width()), std::ceil(area.height())) * ratio).toSize());
        picture->setDevicePixelRatio(ratio);
        picture->fill(Qt::transparent);
        QPainter layer(picture);
        layer.setRenderHint(QPainter::Antialiasing);
        const QRectF shape(offset, rect.size());
        const QPainterPath rounded = continuousRoundedRect(shape, radius);
        if (outside.isValid()) {
            QPainterPath whole;
            whole.addRect(shape);
            layer.fillPath(whole.subtracted(rounded), outside);
        }
        layer.fillPath(rounded, fill);
        if (borderWidth > 0) strokeInside(layer, shape, radius, border, borderWidth);
        layer.end();
        cache.insert(key, picture);
    }
    painter.drawPixmap(QPointF(std::floor(rect.left()), std::floor(rect.top())), *picture);
}

QRect snapped(const QRectF& frame) {
    const int left = static_cast<int>(std::lround(frame.left()));
    const int top = static_cast<int>(std::lround(frame.top()));
    const int right = static_cast<int>(std::lround(frame.right()));
    const int bottom = static_cast<int>(std::lround(frame.bottom()));
    return QRect(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
}

QRect holding(const QRectF& frame) {
    QRect whole = snapped(frame);
    whole.setHeight(std::max(whole.height(), static_cast<int>(std::ceil(frame.height() - 1e-6))));
    return whole;
}

ColorScheme schemeOf(const QWidget& widget, AppearanceSurface surface) {
    return surface.effectiveScheme(colorSchemeOf(widget));
}

void setUpLink(KelvCapsulePill& link, const QString& text, const TextStyle& style, const QColor& color) {
    link.setLabel(text);
    link.setTextFont(style.points, style.design);
    link.setPadding(0, 0);
    const KelvPillLook look{{}, color, {}, 0, style.weight};
    link.setLooks(look, look);
}

}  // namespace kelvane::popover
