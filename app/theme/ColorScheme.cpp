#include "theme/ColorScheme.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <QGuiApplication>
#include <QHash>
#include <QPalette>
#include <QWidget>

#include "theme/Oklab.hpp"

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
    const QColor rgb = color.toRgb();
    return 0.2126 * linearFromEncoded(rgb.redF()) + 0.7152 * linearFromEncoded(rgb.greenF()) +
           0.0722 * linearFromEncoded(rgb.blueF());
}

// How far a readable shade may fall short of its colour's chroma, and how far
// its hue may turn to keep it.
constexpr double kKeptChroma = 0.9;
constexpr double kMostHueTurn = 25;
// Where a hue turns for chroma: a deeper shade toward the warmest hue, sRGB
// red's; a lighter one toward the lightest, sRGB yellow's.
constexpr double kRedHue = 29.23;
constexpr double kYellowHue = 109.77;
// Below this a colour is grey: its hue is noise, not worth a turn.
constexpr double kGreyChroma = 1e-6;

// `color` as an sRGB colour of 8-bit channels with opacity `alpha`, its
// chroma lowered at its lightness and hue until the gamut holds it.
QColor inGamut(Oklch color, int alpha) {
    if (!toSrgb(toOklab(color)).inGamut()) {
        double inside = 0;
        double outside = color.C;
        for (int i = 0; i < 18; ++i) {
            const double middle = (inside + outside) / 2;
            (toSrgb(toOklab(Oklch{color.L, middle, color.h})).inGamut() ? inside : outside) = middle;
        }
        color.C = inside;
    }
    const Srgb rgb = toSrgb(toOklab(color));
    const auto channel = [](double c) { return std::clamp(static_cast<int>(std::lround(c * 255)), 0, 255); };
    return QColor(channel(rgb.red), channel(rgb.green), channel(rgb.blue), alpha);
}

// The shades found, kept: views ask for the same few on every paint, and
// finding one takes some thousand conversions.
struct ShadeKey {
    quint64 ink;
    quint64 ground;
    TextSize size;
    bool operator==(const ShadeKey&) const = default;
};

struct ShadeKeyHash {
    size_t operator()(const ShadeKey& key) const {
        return qHashMulti(0, key.ink, key.ground, static_cast<int>(key.size));
    }
};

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
    // Black reads better than white from this luminance up: text on it is
    // deepened, on a darker ground lightened.
    const bool deepen = groundLuminance >= std::sqrt(0.05 * 1.05) - 0.05;
    // Darker or lighter than the ground by the contrast asked for, as drawn on it.
    const double contrast = minimumContrast(size);
    const double bound = deepen ? (groundLuminance + 0.05) / contrast - 0.05 : (groundLuminance + 0.05) * contrast - 0.05;
    const auto reads = [&](const QColor& text) {
        const double luminance = relativeLuminance(sourceOver(text, ground));
        return deepen ? luminance <= bound : luminance >= bound;
    };
    if (reads(ink)) return ink;

    static thread_local std::unordered_map<ShadeKey, QColor, ShadeKeyHash> found;
    const ShadeKey key{ink.rgba64(), ground.rgba64(), size};
    if (const auto kept = found.find(key); kept != found.end()) return kept->second;

    // Changed in lightness only, the chroma kept as far as the gamut allows:
    // the shade of `hue` nearest the colour's own lightness that reads.
    const Oklch color = oklchOf(ink);
    const double farthest = deepen ? 0 : 1;  // black or white
    const auto nearestReading = [&](double hue) {
        QColor shade = inGamut({farthest, 0, hue}, ink.alpha());
        double far = farthest;
        double near = color.L;
        for (int i = 0; i < 18; ++i) {
            const double middle = (far + near) / 2;
            const QColor tried = inGamut({middle, color.C, hue}, ink.alpha());
            if (reads(tried)) {
                far = middle;
                shade = tried;
            } else {
                near = middle;
            }
        }
        return shade;
    };
    // Some hues have no colourful shade that deep (orange and yellow turn
    // brown) or that light (blue and violet turn pale): those turn, toward
    // red or toward yellow, by the fewest degrees that keep the chroma.
    QColor best = nearestReading(color.h);
    double bestChroma = oklchOf(best).C;
    const double toward = hueDifference(color.h, deepen ? kRedHue : kYellowHue);
    const int turns = static_cast<int>(std::min(kMostHueTurn, std::abs(toward)));
    for (int turn = 1; turn <= turns && bestChroma < kKeptChroma * color.C - kGreyChroma; ++turn) {
        const QColor shade = nearestReading(color.h + std::copysign(turn, toward));
        const double chroma = oklchOf(shade).C;
        if (chroma > bestChroma) {
            best = shade;
            bestChroma = chroma;
        }
    }
    if (found.size() >= 1024) found.clear();
    found.emplace(key, best);
    return best;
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
