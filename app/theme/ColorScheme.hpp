#pragma once

#include <QColor>

class QPalette;
class QWidget;

namespace kelvane {

// Light or dark appearance.
enum class ColorScheme { light, dark };

// A fixed colour from sRGB components in 0...1, opacity 1.
QColor srgb(double red, double green, double blue);
// `color` with its opacity multiplied by `opacity`.
QColor atOpacity(const QColor& color, double opacity);

// The primary label colour of an appearance: black on light, white on dark.
QColor primaryColor(ColorScheme scheme);

// The appearance a palette draws in, judged by its window colour.
ColorScheme colorSchemeOf(const QPalette& palette);
// The appearance a widget draws in (a forced surface sets its palette).
ColorScheme colorSchemeOf(const QWidget& widget);
// The appearance of the running application, light without one.
ColorScheme systemColorScheme();

}  // namespace kelvane
