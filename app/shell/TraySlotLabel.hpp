#pragma once

#include <string_view>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

class QPainter;

namespace kelvane {

// The menu-bar label laid out for a system tray, which gives an icon a
// square slot (16 to 32 pixels) instead of a strip of the menu bar: drawn
// as it stands the label would be squeezed to a smudge. Here the reading
// gets the height and the symbol what is left:
// - no text: the symbol fills the slot;
// - one reading ("64°"): the symbol above, the reading below in digits
//   about half the slot high;
// - two readings ("64° · 2.4k"): two rows of digits, the symbol beside
//   the first (whose degree sign goes where it does not fit) and the speed
//   below; in a slot under kSmallestTwoRowSlot the temperature alone, as
//   one reading.
// Text is drawn bold, narrowed where it is too wide (down to kMinStretch
// of its width before a degree sign is dropped). Everything sits on whole
// pixels. The full text stays in the tray icon's tooltip.
namespace TraySlotLabel {

// Narrowest horizontal scale of the text before it gives up its degree sign.
inline constexpr qreal kMinStretch = 0.75;
// The smallest slot (pixels) that shows two readings in two rows.
inline constexpr int kSmallestTwoRowSlot = 20;

// One line of text: `box` is where its ink goes, from the top of its digits
// to its baseline, in slot pixels; `stretch` the horizontal scale of its glyphs.
struct Line {
    QString text;
    QRectF box;
    qreal stretch = 1;
};

struct Layout {
    // The square the symbol's glyph is fitted into.
    QRectF symbol;
    std::vector<Line> lines;
};

// The layout of `text` (the label's text: "", "64°", "64° · 2.4k") in a
// square slot `side` pixels wide.
Layout layOut(const QString& text, int side);

// Draws `layout` with the symbol `symbolName` in `color` (the symbol at
// `symbolOpacity` of it), at the painter's origin and scale (one unit a slot
// pixel).
void paint(QPainter& painter, const Layout& layout, std::string_view symbolName, const QColor& color,
           qreal symbolOpacity = 1);

// The slot's picture: `side` points square at device pixel ratio `ratio`,
// laid out for its size in device pixels.
QImage render(const QString& text, std::string_view symbolName, const QColor& color, int side, qreal ratio,
              qreal symbolOpacity = 1);

}  // namespace TraySlotLabel

}  // namespace kelvane
