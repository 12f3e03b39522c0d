#pragma once

#include <QColor>
#include <QFont>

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
QColor systemRed(ColorScheme scheme);
QColor systemBlue(ColorScheme scheme);
QColor systemYellow(ColorScheme scheme);

// `top` laid over `bottom` at its opacity; opaque when `bottom` is.
QColor sourceOver(const QColor& top, const QColor& bottom);
// The contrast of two opaque colours as the web's accessibility rules
// measure it, from 1:1 to 21:1.
double contrastRatio(const QColor& one, const QColor& other);

// What contrast a text needs to be read: 4.5:1 for body text, 3:1 for large
// text (bold from 14 pt).
enum class TextSize { body, large };
TextSize textSizeOf(qreal points, QFont::Weight weight);
double minimumContrast(TextSize size);

// Text in a semantic or accent colour on `backdrop`: `ink` itself when it
// reads there, else the shade nearest it that does, changed in Oklch: on a
// light backdrop (one on which black reads better than white) its lightness
// lowered, on a dark one raised, its chroma kept as far as the sRGB gamut
// allows, its opacity kept. Where that leaves less than 90 % of the chroma
// (dark orange and yellow are brown, light blue and violet pale) the hue
// turns by the fewest whole degrees that keep it, at most 25: toward red
// when deepened, toward yellow when lightened. Fills, bars and symbols keep
// their colours; only text takes this.
QColor readableTextColor(const QColor& ink, const QColor& backdrop, TextSize size = TextSize::body);

// The appearance a palette draws in, judged by its window colour.
ColorScheme colorSchemeOf(const QPalette& palette);
// The appearance a widget draws in (a forced surface sets its palette).
ColorScheme colorSchemeOf(const QWidget& widget);
// The appearance of the running application, light without one.
ColorScheme systemColorScheme();

}  // namespace kelvane
