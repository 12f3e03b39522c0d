#include "popover/PopoverDrawing.hpp"

#include <algorithm>
#include <cmath>

#include <QCache>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <QTextBoundaryFinder>
#include <QWidget>

#include "theme/ColorScheme.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane::popover {

namespace {

// Text is laid out this many times larger, at a whole pixel size, then
// scaled down, so fractional sizes keep their exact metrics (as KelvFont does).
constexpr qreal kOversample = 8;

// One laid-out line, kept between paints: every section repaints the same
// texts (names, labels, numbers that change with a poll at most), and laying
// a text out again for each paint costs more than drawing it.
struct LaidOutLine {
    QFont font;       // the oversampled font
    qreal scale = 1;  // from the oversampled font to the style's size
    qreal width = 0;  // at the style's size
    qreal ascentDescent = 0;
    QStaticText text;
};

struct LineKey {
    QString text;
    qreal points;
    int weight;
    int design;
    bool operator==(const LineKey&) const = default;
};

size_t qHash(const LineKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.points, key.weight, key.design);
}

const LaidOutLine& laidOut(const QString& text, const TextStyle& style) {
    static QCache<LineKey, LaidOutLine> cache(2048);
    const LineKey key{text, style.points, static_cast<int>(style.weight), static_cast<int>(style.design)};
    if (LaidOutLine* found = cache.object(key)) return *found;
    auto* line = new LaidOutLine;
    const int pixels = std::max(1, static_cast<int>(std::lround(style.points * kOversample)));
    line->font = KelvFont::font(style.points, style.weight, style.design);
    line->font.setPixelSize(pixels);
    line->scale = style.points / pixels;
    const QFontMetricsF metrics(line->font);
    line->width = metrics.horizontalAdvance(text) * line->scale;
    line->ascentDescent = (metrics.ascent() + metrics.descent()) * line->scale;
    line->text.setText(text);
    line->text.setTextFormat(Qt::PlainText);
    line->text.setPerformanceHint(QStaticText::AggressiveCaching);
    line->text.prepare(QTransform::fromScale(line->scale, line->scale), line->font);
    cache.insert(key, line);
    return *cache.object(key);
}

// `text` cut at its end so that with "…" it fits `width`.
QString cutToWidth(const QString& text, const TextStyle& style, qreal width) {
    return KelvFont::elided(text, width, style.points, style.weight, style.design);
}

// Where a line may break within `text`: after spaces, and between CJK characters.
std::vector<qsizetype> breakOpportunities(const QString& text) {
    std::vector<qsizetype> breaks;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) breaks.push_back(at);
    return breaks;
}

}  // namespace

qreal TextStyle::width(const QString& text) const {
    if (text.isEmpty() || !(points > 0)) return 0;
    return laidOut(text, *this).width;
}

void drawLine(QPainter& painter, const QRectF& frame, const QString& text, const TextStyle& style,
              const QColor& color, Qt::Alignment alignment) {
    if (text.isEmpty() || !(style.points > 0)) return;
    const LaidOutLine& line = laidOut(text, style);
    qreal x = frame.left();
    if (alignment & Qt::AlignRight) x = frame.right() - line.width;
    else if (alignment & Qt::AlignHCenter) x = frame.center().x() - line.width / 2;
    const qreal y = frame.center().y() - line.ascentDescent / 2;
    painter.save();
    painter.setPen(color);
    painter.setFont(line.font);
    painter.translate(x, y);
    painter.scale(line.scale, line.scale);
    painter.drawStaticText(QPointF(0, 0), line.text);
    painter.restore();
}

FittedLine fitLine(const QString& text, const TextStyle& style, qreal width, qreal minimumScale) {
    const qreal natural = style.width(text);
    if (natural <= width || natural <= 0) return {text, style, natural};
    const qreal scale = std::max(minimumScale, width / natural);
    const TextStyle smaller = style.scaled(scale);
    const qreal scaledWidth = natural * scale;
    if (scaledWidth <= width + 0.01) return {text, smaller, scaledWidth};
    const QString cut = cutToWidth(text, smaller, width);
    return {cut, smaller, smaller.width(cut)};
}

WrappedText wrapText(const QString& text, const TextStyle& style, qreal width, int maxLines) {
    WrappedText result;
    const std::vector<qsizetype> breaks = breakOpportunities(text);
    qsizetype start = 0;
    while (start < text.size()) {
        const bool lastAllowed = maxLines > 0 && result.lines.size() == maxLines - 1;
        // The longest run from `start` to a break that fits.
        qsizetype end = -1;
        for (qsizetype at : breaks) {
            if (at <= start) continue;
            if (style.width(text.mid(start, at - start).trimmed()) > width) break;
            end = at;
        }
        if (end < 0) {
            // Nothing fits from here: cut the word itself.
            end = start + 1;
            while (end < text.size() && style.width(text.mid(start, end + 1 - start)) <= width) ++end;
        }
        QString line = text.mid(start, end - start).trimmed();
        if (lastAllowed && end < text.size()) {
            line = cutToWidth(text.mid(start).simplified(), style, width);
            end = text.size();
        }
        result.lines << line;
        result.width = std::max(result.width, style.width(line));
        start = end;
    }
    return result;
}

void drawWrapped(QPainter& painter, QPointF topLeft, const WrappedText& text, const TextStyle& style,
                 const QColor& color) {
    const qreal lineHeight = style.lineHeight();
    for (qsizetype i = 0; i < text.lines.size(); ++i)
        drawLine(painter, QRectF(topLeft.x(), topLeft.y() + i * lineHeight, text.width, lineHeight),
                 text.lines[i], style, color);
}

void paintRoundedCard(QPainter& painter, const QRectF& rect, qreal radius, const QColor& fill, const QColor& border,
                      qreal borderWidth, const QColor& outside) {
    if (rect.isEmpty()) return;
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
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
