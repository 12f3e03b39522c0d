#include "theme/ColorScheme.hpp"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace kelvane {

QColor srgb(double red, double green, double blue) {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue), 1.0f);
}

QColor atOpacity(const QColor& color, double opacity) {
    QColor result = color;
    result.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return result;
}

QColor primaryColor(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor(Qt::white) : QColor(Qt::black);
}

QColor secondaryColor(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor(255, 255, 255, 140) : QColor(0, 0, 0, 127);
}

QColor tertiaryColor(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor(255, 255, 255, 64) : QColor(0, 0, 0, 66);
}

QColor systemGreen(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor(48, 209, 88) : QColor(52, 199, 89);
}

QColor systemOrange(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor(255, 159, 10) : QColor(255, 149, 0);
}

QColor orangeText(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? systemOrange(scheme) : QColor(168, 80, 0);
}

QColor systemRed(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

QColor systemBlue(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
}

QColor systemYellow(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
}

ColorScheme colorSchemeOf(const QPalette& palette) {
    const QColor window = palette.color(QPalette::Active, QPalette::Window);
    const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
    return text.lightnessF() > window.lightnessF() ? ColorScheme::dark : ColorScheme::light;
}

ColorScheme colorSchemeOf(const QWidget& widget) {
    return colorSchemeOf(widget.palette());
}

ColorScheme systemColorScheme() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return ColorScheme::light;
    return colorSchemeOf(QGuiApplication::palette());
}

}  // namespace kelvane
