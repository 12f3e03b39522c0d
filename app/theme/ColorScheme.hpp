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

// The label colours of an appearance: primary is black on light and white on
// dark; secondary and tertiary are the same at the platform's lower opacities.
QColor primaryColor(ColorScheme scheme);
QColor secondaryColor(ColorScheme scheme);
QColor tertiaryColor(ColorScheme scheme);

// The platform's named system colours, which are a shade lighter on dark.
QColor systemGreen(ColorScheme scheme);
QColor systemOrange(ColorScheme scheme);
// Orange for text: on light a darker shade that reads at more than 4.5:1 on
// every light surface (the system orange, under 2:1 there, stays for fills
// and symbols); on dark the system orange itself.
QColor orangeText(ColorScheme scheme);
QColor systemRed(ColorScheme scheme);
QColor systemBlue(ColorScheme scheme);
QColor systemYellow(ColorScheme scheme);

// The appearance a palette draws in, judged by its window colour.
ColorScheme colorSchemeOf(const QPalette& palette);
// The appearance a widget draws in (a forced surface sets its palette).
ColorScheme colorSchemeOf(const QWidget& widget);
// The appearance of the running application, light without one.
ColorScheme systemColorScheme();

}  // namespace kelvane
