/*
 * Builds the palette a window's content paints with and installs it. palette() asks the surface
 * for a solid window colour and a colour scheme, and builds a full light or dark palette around
 * them only when both are present. apply() installs that palette and has the widget fill its own
 * background with the Window role, so the colour shows behind children that draw nothing.
 */
#include "theme/SurfaceBackgroundModifier.hpp"

#include <QWidget>

namespace kelvane {

namespace {

// Every text role shares the scheme's primary colour. Placeholder text uses it at 45% opacity and
// disabled text at 35%, so both dim without changing hue.
QPalette forcedPalette(ColorScheme scheme, const QColor& window) {
    const bool dark = scheme == ColorScheme::dark;
    const QColor text = primaryColor(scheme);
    const QColor base = dark ? srgb(0.10, 0.10, 0.125) : QColor(Qt::white);
    const QColor button = dark ? srgb(0.125, 0.125, 0.15) : srgb(0.96, 0.96, 0.975);
    QPalette palette(button, window);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::BrightText})
        palette.setColor(role, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, button);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, atOpacity(text, 0.45));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, atOpacity(text, 0.35));
    return palette;
}

}  // namespace

QPalette SurfaceBackgroundModifier::palette() const {
    const std::optional<QColor> solid = surface.solidWindowColor();
    const std::optional<ColorScheme> scheme = surface.colorScheme();
    if (!solid || !scheme) return QPalette();  // resolves nothing: inherits the application's
    return forcedPalette(*scheme, *solid);
}

void SurfaceBackgroundModifier::apply(QWidget& content) const {
    content.setPalette(palette());
    // Both lines are needed: without autoFillBackground the Window colour set above is never
    // painted behind the content.
    content.setBackgroundRole(QPalette::Window);
    content.setAutoFillBackground(true);
}

}  // namespace kelvane
