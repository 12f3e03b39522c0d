#include "theme/ColorScheme.hpp"

#include <algorithm>
#include <cmath>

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

QColor systemRed(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor(255, 69, 58) : QColor(255, 59, 48);
}

QColor systemBlue(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor(10, 132, 255) : QColor(0, 122, 255);
}

QColor systemYellow(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? QColor(255, 214, 10) : QColor(255, 204, 0);
}

QColor sourceOver(const QColor& top, const QColor& bottom) {
    const QColor a = top.toRgb();
    const QColor b = bottom.toRgb();
    const double alpha = a.alphaF() + b.alphaF() * (1 - a.alphaF());
    if (alpha <= 0) return QColor(0, 0, 0, 0);
    const auto channel = [&](double ca, double cb) {
        return (ca * a.alphaF() + cb * b.alphaF() * (1 - a.alphaF())) / alpha;
    };
    return QColor::fromRgbF(static_cast<float>(channel(a.redF(), b.redF())),
                            static_cast<float>(channel(a.greenF(), b.greenF())),
                            static_cast<float>(channel(a.blueF(), b.blueF())), static_cast<float>(alpha));
}

namespace {

double relativeLuminance(const QColor& color) {
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor rgb = color.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

// `color` mixed with black: `keep` of it stays. Whole 8-bit steps, rounded
// down, so the shade drawn is never lighter than the one judged.
QColor shade(const QColor& color, double keep) {
    const QColor rgb = color.toRgb();
    const auto channel = [keep](double c) { return static_cast<int>(std::floor(c * keep * 255 + 1e-9)); };
    return QColor(channel(rgb.redF()), channel(rgb.greenF()), channel(rgb.blueF()), rgb.alpha());
}

}  // namespace

double contrastRatio(const QColor& one, const QColor& other) {
    const double a = relativeLuminance(one);
    const double b = relativeLuminance(other);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

TextSize textSizeOf(qreal points, QFont::Weight weight) {
    return points >= 14 && weight >= QFont::Bold ? TextSize::large : TextSize::body;
}

double minimumContrast(TextSize size) {
    return size == TextSize::large ? 3.0 : 4.5;
}

QColor readableTextColor(const QColor& ink, const QColor& backdrop, TextSize size) {
    const QColor ground = sourceOver(backdrop, Qt::white);
    const double groundLuminance = relativeLuminance(ground);
    // Black reads better than white from this luminance up.
    if (groundLuminance < std::sqrt(0.05 * 1.05) - 0.05) return ink;
    // Darker than the ground by the contrast asked for, as drawn on it.
    const double ceiling = (groundLuminance + 0.05) / minimumContrast(size) - 0.05;
    const auto reads = [&](const QColor& text) { return relativeLuminance(sourceOver(text, ground)) <= ceiling; };
    if (reads(ink)) return ink;
    double dark = 0;
    double light = 1;
    for (int i = 0; i < 24; ++i) {
        const double middle = (dark + light) / 2;
        (reads(shade(ink, middle)) ? dark : light) = middle;
    }
    return shade(ink, dark);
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
