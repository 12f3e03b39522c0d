#include "shell/TraySlotLabel.hpp"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include "theme/KelvFont.hpp"
#include "theme/Symbols.hpp"

namespace kelvane::TraySlotLabel {

namespace {

// Text outlines are made at this pixel size and scaled to the slot.
constexpr int kReferencePixels = 100;

const QFont& referenceFont() {
    static const QFont font = [] {
        QFont f = KelvFont::font(kReferencePixels, QFont::Bold);
        f.setPixelSize(kReferencePixels);
        return f;
    }();
    return font;
}

// Room added between two dashes, at the reference size: the dashes of a
// missing reading ("--°") sit so close in the bold face that, at a slot's
// size, they blur into one bar.
constexpr qreal kDashGap = 12;

QPainterPath textPath(const QString& text) {
    QPainterPath path;
    const QFontMetricsF metrics(referenceFont());
    qreal x = 0;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= text.size(); ++i) {
        if (i < text.size() && !(text[i] == u'-' && text[i - 1] == u'-')) continue;
        const QString run = text.mid(start, i - start);
        path.addText(QPointF(x, 0), referenceFont(), run);
        x += metrics.horizontalAdvance(run) + kDashGap;
        start = i;
    }
    return path;
}

// The height of the digits at the reference size: what a line's box height stands for.
qreal referenceDigitHeight() {
    static const qreal height = -textPath(QStringLiteral("0123456789")).boundingRect().top();
    return height;
}

// The ink width of `text` when its digits are `digitHeight` high.
qreal inkWidth(const QString& text, qreal digitHeight) {
    return textPath(text).boundingRect().width() * digitHeight / referenceDigitHeight();
}

// `text` in a box `width` wide with digits `digitHeight` high: narrowed to
// fit, and without a trailing degree sign when `mayDropDegree` and it would
// be narrowed beyond kMinStretch.
Line fitLine(QString text, qreal left, qreal top, qreal width, qreal digitHeight, bool mayDropDegree) {
    qreal natural = inkWidth(text, digitHeight);
    if (mayDropDegree && natural * kMinStretch > width && text.endsWith(QChar(0x00B0))) {
        text.chop(1);
        natural = inkWidth(text, digitHeight);
    }
    const qreal stretch = natural > width && natural > 0 ? width / natural : 1;
    const qreal drawn = std::floor(natural * stretch);
    // Centred in its box on a whole pixel.
    const qreal x = left + std::floor((width - drawn) / 2);
    return {text, QRectF(x, top, natural * stretch, digitHeight), stretch};
}

}  // namespace

Layout layOut(const QString& text, int side) {
    const qreal s = std::max(side, 8);
    const qreal margin = std::max<qreal>(1, std::round(s / 22));
    const qreal gap = margin;
    const qreal inner = s - 2 * margin;
    Layout layout;
    QStringList parts = text.isEmpty() ? QStringList() : text.split(QStringLiteral(" · "));
    // Two rows in a small slot would have digits too small to read: the
    // temperature alone (the tooltip keeps the speed).
    if (parts.size() > 1 && side < kSmallestTwoRowSlot) parts = parts.mid(0, 1);
    if (parts.isEmpty()) {
        layout.symbol = QRectF(margin, margin, inner, inner);
        return layout;
    }
    if (parts.size() == 1) {
        // The reading below, about half the slot high; the symbol above it.
        const qreal digits = std::round(0.45 * s);
        const qreal symbolSide = inner - gap - digits;
        layout.symbol = QRectF(std::round((s - symbolSide) / 2), margin, symbolSide, symbolSide);
        layout.lines.push_back(fitLine(parts[0], margin, s - margin - digits, inner, digits, true));
        return layout;
    }
    // Two rows of digits; the symbol beside the first, as large as a row
    // unless the reading then has to be narrowed too far (down to 80 %).
    const qreal digits = std::floor((inner - gap) / 2);
    const qreal firstTop = margin + std::floor((inner - gap - 2 * digits) / 2);
    const qreal secondTop = firstTop + digits + gap;
    const qreal smallest = std::max<qreal>(1, std::round(0.8 * digits));
    Line first;
    qreal symbolSide = digits;
    for (;; --symbolSide) {
        const qreal textLeft = margin + symbolSide + gap;
        first = fitLine(parts[0], textLeft, firstTop, s - margin - textLeft, digits, true);
        if (first.stretch >= kMinStretch || symbolSide <= smallest) break;
    }
    layout.symbol = QRectF(margin, firstTop + std::floor((digits - symbolSide) / 2), symbolSide, symbolSide);
    layout.lines.push_back(first);
    layout.lines.push_back(fitLine(parts.mid(1).join(QStringLiteral(" ")), margin, secondTop, inner, digits, false));
    return layout;
}

void paint(QPainter& painter, const Layout& layout, std::string_view symbolName, const QColor& color,
           qreal symbolOpacity) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor symbolColor = color;
    symbolColor.setAlphaF(color.alphaF() * symbolOpacity);
    painter.setBrush(symbolColor);
    if (!layout.symbol.isEmpty()) {
        // The glyph's ink, not its em box, fills the square.
        const QPainterPath glyph = Symbols::path(symbolName, 100);
        const QRectF ink = glyph.boundingRect();
        if (!ink.isEmpty()) {
            const qreal scale = std::min(layout.symbol.width() / ink.width(), layout.symbol.height() / ink.height());
            QTransform place;
            place.translate(layout.symbol.center().x(), layout.symbol.center().y());
            place.scale(scale, scale);
            place.translate(-ink.center().x(), -ink.center().y());
            painter.drawPath(place.map(glyph));
        }
    }
    painter.setBrush(color);
    for (const Line& line : layout.lines) {
        const qreal scale = line.box.height() / referenceDigitHeight();
        const QPainterPath path = textPath(line.text);
        QTransform place;
        place.translate(line.box.left(), line.box.bottom());
        place.scale(scale * line.stretch, scale);
        place.translate(-path.boundingRect().left(), 0);
        painter.drawPath(place.map(path));
    }
    painter.restore();
}

QImage render(const QString& text, std::string_view symbolName, const QColor& color, int side, qreal ratio,
              qreal symbolOpacity) {
    const int pixels = std::max(1, static_cast<int>(std::lround(side * ratio)));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paint(painter, layOut(text, pixels), symbolName, color, symbolOpacity);
    }
    image.setDevicePixelRatio(ratio);
    return image;
}

}  // namespace kelvane::TraySlotLabel
