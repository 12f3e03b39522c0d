#pragma once

#include <limits>

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include "theme/KelvFont.hpp"

class QPainter;

namespace kelvane {

// One font role: size in points, weight, design, and the room added between
// two lines of a wrapped text.
struct TextStyle {
    qreal points = 12;
    QFont::Weight weight = QFont::Normal;
    KelvFont::Design design = KelvFont::Design::standard;
    qreal lineSpacing = 0;

    qreal lineHeight() const { return KelvFont::lineHeight(points); }
    // The advance width of `text`, from a laid-out line kept between calls.
    qreal width(const QString& text) const;
    // The style at `scale` times its size.
    TextStyle scaled(qreal scale) const { return {points * scale, weight, design, lineSpacing * scale}; }
    // Draws `text` on one line centred in `frame`, in the painter's pen.
    void draw(QPainter& painter, const QRectF& frame, const QString& text) const;
    bool operator==(const TextStyle&) const = default;
};

// Text as the views draw it: plain (never markup), at exactly its fractional
// size, one line or wrapped.
namespace KelvText {

// Draws one line vertically centred in `frame`, aligned by `alignment`
// (Qt::AlignLeft, AlignRight or AlignHCenter), in the painter's pen: its
// capitals and figures centred, descenders and brackets below, drawn whole
// even where they pass the frame. The line is laid out once and kept: views
// repaint the same texts many times. `inkFloor`, where an edge below would
// cut the text (a widget's bottom), lifts the line just enough to keep its
// ink above it.
void drawLine(QPainter& painter, const QRectF& frame, const QString& text, const TextStyle& style,
              Qt::Alignment alignment = Qt::AlignLeft,
              qreal inkFloor = std::numeric_limits<qreal>::infinity());

// `text` broken into the lines it takes at `width`: at word boundaries
// (anywhere between Chinese characters, and within a word too long for a
// line) and at its own line breaks, at most `maxLines` of them (0: no limit),
// the last then holding the rest cut with "…". Each line as drawn, without
// the spaces where it breaks. No lines for an empty text.
struct Lines {
    QStringList lines;
    qreal width = 0;  // the widest line
    // Each line one line height, the style's spacing between two.
    qreal height(const TextStyle& style) const;
};
// Kept between calls for the same text, width, style and limit.
Lines wrap(const QString& text, qreal width, const TextStyle& style, int maxLines = 0);
inline qreal height(const QString& text, qreal width, const TextStyle& style, int maxLines = 0) {
    return wrap(text, width, style, maxLines).height(style);
}
// Draws the lines of `text` wrapped at `rect`'s width from its top, each
// aligned by `alignment`, in the painter's pen.
void draw(QPainter& painter, const QRectF& rect, const QString& text, const TextStyle& style, int maxLines = 0,
          Qt::Alignment alignment = Qt::AlignLeft);

}  // namespace KelvText

}  // namespace kelvane
