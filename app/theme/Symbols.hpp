#pragma once

#include <span>
#include <string_view>

#include <QColor>
#include <QFont>
#include <QPainterPath>
#include <QPointF>
#include <QString>

class QPainter;

namespace kelvane {

// One symbol name of the views and the icon-font glyph that draws it.
struct SymbolGlyph {
    std::string_view name;     // the symbol name the views and presets use ("fanblades.fill")
    std::string_view iconName; // the glyph's name in the icon font ("fan")
    char32_t codePoint;
};

// Symbols are glyphs of the Material Design Icons font, drawn as outlines.
namespace Symbols {

// A symbol at point size p spans about p, like a system symbol at that size.
inline constexpr qreal kEmPerPoint = 1.2;

std::span<const SymbolGlyph> table();
// The glyph drawn for a name the table does not hold.
const SymbolGlyph& fallback();
// The table's entry for `name`, or nothing.
const SymbolGlyph* find(std::string_view name);
// The table's entry for `name`, else the fallback.
const SymbolGlyph& glyph(std::string_view name);

QString fontPath();
bool fontAvailable();

// The outline of the symbol at `pointSize`, its em box centred on the origin.
// Empty only when the icon font is missing.
QPainterPath path(std::string_view name, qreal pointSize);
// Draws the symbol centred on `centre`; heavier weights thicken the outline.
void draw(QPainter& painter, std::string_view name, const QPointF& centre, qreal pointSize, const QColor& color,
          QFont::Weight weight = QFont::Normal);

}  // namespace Symbols

}  // namespace kelvane
