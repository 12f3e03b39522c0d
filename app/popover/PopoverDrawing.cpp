#include "popover/PopoverDrawing.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QTextBoundaryFinder>
#include <QWidget>

#include "theme/ColorScheme.hpp"
#include "theme/KelvCapsulePill.hpp"

namespace kelvane::popover {

namespace {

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
    return KelvFont::advance(text, points, weight, design);
}

void drawLine(QPainter& painter, const QRectF& frame, const QString& text, const TextStyle& style,
              const QColor& color, Qt::Alignment alignment) {
    if (text.isEmpty()) return;
    painter.setPen(color);
    // A box a little wider than the text on its free sides, so rounding never clips a glyph.
    QRectF box = frame;
    if (alignment & Qt::AlignRight) box.setLeft(box.left() - 4);
    else if (alignment & Qt::AlignHCenter) box.adjust(-4, 0, 4, 0);
    else box.setRight(box.right() + 4);
    KelvFont::drawText(painter, box, int(alignment) | Qt::AlignVCenter | Qt::TextSingleLine, text, style.points,
                       style.weight, style.design);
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

QRect snapped(const QRectF& frame) {
    const int left = static_cast<int>(std::lround(frame.left()));
    const int top = static_cast<int>(std::lround(frame.top()));
    const int right = static_cast<int>(std::lround(frame.right()));
    const int bottom = static_cast<int>(std::lround(frame.bottom()));
    return QRect(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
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
