#pragma once

#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace kelvane {

// The font roles of every view. Sizes are points with fractions, one point
// being one device-independent pixel. Chinese text falls back to Noto CJK.
//
// Qt lays text out at whole pixel sizes: a QFont from `font` is the nearest
// whole size, good for widgets that take a QFont. Views that draw their own
// text use `drawText` and `advance`, which keep the fraction (10.5 pt text is
// drawn and measured at exactly 10.5) by laying out eight times larger and
// scaling down.
namespace KelvFont {

enum class Design { standard, rounded, monospaced };

// The platform's "heavy" (800): one weight wherever a view says heavy.
constexpr QFont::Weight heavy = QFont::ExtraBold;

QFont font(qreal points, QFont::Weight weight = QFont::Normal, Design design = Design::standard);
inline QFont system(qreal points, QFont::Weight weight = QFont::Normal) {
    return font(points, weight, Design::standard);
}
// No rounded face ships with the platform: the rounded role uses the
// system face, so a rounded design can be added in one place.
inline QFont rounded(qreal points, QFont::Weight weight = QFont::Normal) {
    return font(points, weight, Design::rounded);
}
inline QFont monospaced(qreal points, QFont::Weight weight = QFont::Normal) {
    return font(points, weight, Design::monospaced);
}

// Draws `text` on one line in `rect` with Qt alignment `flags` at exactly
// `points`, in the painter's current pen. Its line box, `lineHeight` tall,
// stands at the top, middle or bottom of `rect`; nothing is clipped.
void drawText(QPainter& painter, const QRectF& rect, int flags, const QString& text, qreal points,
              QFont::Weight weight = QFont::Normal, Design design = Design::standard);
// The advance width of `text` at exactly `points`.
qreal advance(const QString& text, qreal points, QFont::Weight weight = QFont::Normal,
              Design design = Design::standard);
// The height of one line of text at `points`: 1.2 times the size, whatever
// the face. Latin and Chinese lines, labels and drawn texts keep one pitch,
// and the views' line boxes do not follow the metrics of the fallback face a
// machine happens to have.
constexpr qreal kLineHeightPerPoint = 1.2;
qreal lineHeight(qreal points);
// `text` cut at its end with "…" so that it is at most `width` wide at
// exactly `points`; unchanged when it fits.
QString elided(const QString& text, qreal width, qreal points, QFont::Weight weight = QFont::Normal,
               Design design = Design::standard);
// The font at the whole pixel size nearest `points` × 8, and the scale that
// brings it to exactly `points`: every text drawn or measured at a fraction
// of a point is laid out with it.
struct Oversampled {
    QFont font;
    qreal scale = 1;
    // How far below the middle of its line box a line's baseline lies, at
    // `points`: the capitals and figures are centred in the box, so a word
    // without descenders sits level with its pill and with an icon beside
    // it, and Chinese on the same baseline sits level with Latin.
    // Descenders and brackets hang below, within the box's lower part for
    // the faces here; nothing clips text to its box.
    qreal baselineBelowMiddle = 0;
};
Oversampled oversampled(qreal points, QFont::Weight weight = QFont::Normal, Design design = Design::standard);

}  // namespace KelvFont

}  // namespace kelvane
