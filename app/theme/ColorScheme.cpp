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
