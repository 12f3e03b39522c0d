#include "theme/KelvText.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <QCache>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QStaticText>
#include <QTextLayout>

namespace kelvane {

namespace {

struct StyleKey {
    QString text;
    qreal points;
    int weight;
    int design;
    bool operator==(const StyleKey&) const = default;
};

size_t qHash(const StyleKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.text, key.points, key.weight, key.design);
}

// One laid-out line, kept between paints: every view repaints the same
// texts (names, labels, numbers that change with a poll at most), and laying
// a text out again for each paint costs more than drawing it. Main thread
// only, as every view.
struct LaidOutLine {
    QFont font;       // the oversampled font
    qreal scale = 1;  // from the oversampled font to the style's size
    qreal width = 0;     // at the style's size
    qreal baseline = 0;  // below the middle of the line box, at the style's size
    qreal inkBelow = 0;  // how far its ink reaches below the baseline, at the style's size
    qreal ascent = 0;    // from the top of `text` to its baseline, in the oversampled font
    QStaticText text;
};

const LaidOutLine& laidOut(const QString& text, const TextStyle& style) {
    static QCache<StyleKey, LaidOutLine> cache(2048);
    const StyleKey key{text, style.points, static_cast<int>(style.weight), static_cast<int>(style.design)};
    if (LaidOutLine* found = cache.object(key)) return *found;
    auto* line = new LaidOutLine;
    const KelvFont::Oversampled large = KelvFont::oversampled(style.points, style.weight, style.design);
    line->font = large.font;
    line->scale = large.scale;
    const QFontMetricsF metrics(line->font);
    line->width = metrics.horizontalAdvance(text) * line->scale;
    line->baseline = large.baselineBelowMiddle;
    line->inkBelow = std::max<qreal>(metrics.tightBoundingRect(text).bottom(), 0) * line->scale;
    // A static text stands on its top, and its baseline lies as deep as the
    // tallest face it uses (a fallback face for Chinese) reaches above it.
    // QStaticText lays plain text out as here: leading included, at Qt's own
    // unbounded line width (QFIXED_MAX, INT_MAX / 256), so one line whose
    // ascent is where it puts the baseline.
    QTextLayout layout(text, line->font);
    layout.beginLayout();
    QTextLine laid = layout.createLine();
    laid.setLeadingIncluded(true);
    laid.setLineWidth(std::numeric_limits<int>::max() / 256);
    layout.endLayout();
    line->ascent = laid.ascent();
    line->text.setText(text);
    line->text.setTextFormat(Qt::PlainText);
    line->text.setPerformanceHint(QStaticText::AggressiveCaching);
    line->text.prepare(QTransform::fromScale(line->scale, line->scale), line->font);
    cache.insert(key, line);
    return *cache.object(key);
}

// `y` on the nearest whole device pixel (unless the painter turns), and not
// below `limit` (the nearest whole pixel above it then): glyphs land on the
// same pixels whatever the painter's offset (Qt rounds glyph positions half
// away from zero, so a picture taken in bands would differ at a band's edge),
// and stems stay sharp.
qreal onWholeDevicePixel(const QPainter& painter, qreal y, qreal limit) {
    const QTransform& device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale || !(device.m22() > 0)) return std::min(y, limit);
    const qreal pixel = std::min(std::floor(device.m22() * y + device.dy() + 0.5),
                                 std::floor(device.m22() * limit + device.dy() + 1e-6));
    return (pixel - device.dy()) / device.m22();
}

// Where each line of `text` wrapped at `width` starts in it, and its length
// (spaces at the break included).
std::vector<std::pair<int, int>> lineSpans(const QString& text, qreal width, const TextStyle& style) {
    const KelvFont::Oversampled large = KelvFont::oversampled(style.points, style.weight, style.design);
    QTextLayout layout(text, large.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal lineWidth = std::max<qreal>(width, 1) / large.scale;
    std::vector<std::pair<int, int>> spans;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        spans.emplace_back(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return spans;
}

KelvText::Lines wrapAnew(const QString& original, qreal width, const TextStyle& style, int maxLines) {
    KelvText::Lines result;
    // Line breaks of the text itself break lines too.
    QString text = original;
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    text.replace(QLatin1Char('\r'), QChar::LineSeparator);
    for (const auto& [start, length] : lineSpans(text, width, style)) {
        if (maxLines > 0 && result.lines.size() == maxLines - 1) {
            // The last line allowed holds the rest, cut to fit.
            QString rest = text.mid(start);
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            result.lines << KelvFont::elided(rest.simplified(), width, style.points, style.weight, style.design);
            break;
        }
        QString piece = text.mid(start, length);
        piece.remove(QChar::LineSeparator);
        // Spaces where a line wraps are not drawn.
        while (!piece.isEmpty() && piece.back().isSpace()) piece.chop(1);
        result.lines << piece;
    }
    for (const QString& line : std::as_const(result.lines)) result.width = std::max(result.width, style.width(line));
    return result;
}

}  // namespace

qreal TextStyle::width(const QString& text) const {
    if (text.isEmpty() || !(points > 0)) return 0;
    return laidOut(text, *this).width;
}

void TextStyle::draw(QPainter& painter, const QRectF& frame, const QString& text) const {
    KelvText::drawLine(painter, frame, text, *this, Qt::AlignHCenter);
}

namespace KelvText {

void drawLine(QPainter& painter, const QRectF& frame, const QString& text, const TextStyle& style,
              Qt::Alignment alignment, qreal inkFloor) {
    if (text.isEmpty() || !(style.points > 0)) return;
    const LaidOutLine& line = laidOut(text, style);
    qreal x = frame.left();
    if (alignment & Qt::AlignRight) x = frame.right() - line.width;
    else if (alignment & Qt::AlignHCenter) x = frame.center().x() - line.width / 2;
    painter.save();
    painter.setFont(line.font);
    painter.translate(x, onWholeDevicePixel(painter, frame.center().y() + line.baseline, inkFloor - line.inkBelow));
    painter.scale(line.scale, line.scale);
    painter.drawStaticText(QPointF(0, -line.ascent), line.text);
    painter.restore();
}

qreal Lines::height(const TextStyle& style) const {
    if (lines.isEmpty()) return 0;
    return lines.size() * style.lineHeight() + (lines.size() - 1) * style.lineSpacing;
}

Lines wrap(const QString& text, qreal width, const TextStyle& style, int maxLines) {
    if (text.isEmpty() || !(style.points > 0)) return {};
    static QCache<QString, Lines> cache(256);
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|")
                            .arg(width)
                            .arg(style.points)
                            .arg(static_cast<int>(style.weight))
                            .arg(static_cast<int>(style.design))
                            .arg(std::max(maxLines, 0)) +
                        text;
    if (const Lines* found = cache.object(key)) return *found;
    Lines lines = wrapAnew(text, width, style, maxLines);
    cache.insert(key, new Lines(lines));
    return lines;
}

void draw(QPainter& painter, const QRectF& rect, const QString& text, const TextStyle& style, int maxLines,
          Qt::Alignment alignment) {
    const Lines lines = wrap(text, rect.width(), style, maxLines);
    const qreal step = style.lineHeight();
    qreal top = rect.top();
    for (const QString& line : lines.lines) {
        drawLine(painter, QRectF(rect.left(), top, rect.width(), step), line, style, alignment);
        top += step + style.lineSpacing;
    }
}

}  // namespace KelvText

}  // namespace kelvane
