#pragma once

#include <QColor>
#include <QString>

namespace kelvane {

// The custom accent's stored form, "#RRGGBB".
namespace HexColorCodec {

// Never fails: text that is not six hexadecimal digits (after trimming white
// space and one leading "#") gives the rose accent.
QColor color(const QString& text);
// "#RRGGBB" in upper case; each sRGB component clamped to 0...1 and scaled to
// 0...255, halves away from zero. Opacity is not written. An invalid colour
// writes the rose accent; a component that is not a number writes 00.
QString hex(const QColor& color);

}  // namespace HexColorCodec

}  // namespace kelvane
