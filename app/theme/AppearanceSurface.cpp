/*
 * Computes the colour of each surface style. pureLight and pureBlack use fixed colours, while
 * system uses translucent tints of the primary colour over the platform's window colour. pick is
 * the single switch through which each fill, border and track chooses its case. textBackdrop lays
 * each fill over the window colour and keeps the ground with the least contrast against the text
 * colour, so that textColor adjusts the ink for the hardest ground.
 */
#include "theme/AppearanceSurface.hpp"

#include <QGuiApplication>
#include <QPalette>

namespace kelvane {

namespace {

// The platform's window colour in an appearance: the application's when it
// shows that appearance, else Qt's own default of it.
QColor platformWindowColor(ColorScheme scheme) {
    // The palette is read only when a GUI application exists. With a QCoreApplication or no
    // application, the fixed defaults below are used.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        const QPalette palette = QGuiApplication::palette();
        // A palette of the other scheme does not describe the requested one, so the code falls
        // through to Qt's defaults for it.
        if (colorSchemeOf(palette) == scheme) {
            QColor window = palette.color(QPalette::Active, QPalette::Window);
            // Alpha is forced to 255 so the window colour is an opaque base for the compositing in
            // textBackdrop.
            window.setAlpha(255);
            return window;
        }
    }
    return scheme == ColorScheme::dark ? QColor(50, 50, 50) : QColor(239, 239, 239);
}

}  // namespace

QColor controlBackgroundColor(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? srgb(0.118, 0.118, 0.118) : QColor(Qt::white);
}

QColor redTextOnAnySurface(ColorScheme scheme, TextSize size) {
    // The system surface with an invalid tint (`{}`) means the backdrop comes from the system
    // surface's fills, with no extra layer on top.
    return AppearanceSurface(AppearanceSurface::system).textColor(systemRed(scheme), scheme, {}, size);
}

std::optional<ColorScheme> AppearanceSurface::colorScheme() const {
    // The switch has no default case: system breaks out to the shared nullopt below.
    switch (Value(*this)) {
        case pureLight: return ColorScheme::light;
        case pureBlack: return ColorScheme::dark;
        case system: break;
    }
    return std::nullopt;
}

ColorScheme AppearanceSurface::effectiveScheme(ColorScheme systemAppearance) const {
    // Both pure styles override the system appearance; system follows it.
    return colorScheme().value_or(systemAppearance);
}

std::optional<QColor> AppearanceSurface::solidWindowColor() const {
    switch (Value(*this)) {
        case pureLight: return QColor(Qt::white);
        case pureBlack: return srgb(0.025, 0.025, 0.035);
        case system: break;
    }
    return std::nullopt;
}

QColor AppearanceSurface::pick(const QColor& onSystem, const QColor& onPureLight, const QColor& onPureBlack) const {
    switch (Value(*this)) {
        case pureLight: return onPureLight;
        case pureBlack: return onPureBlack;
        case system: break;
    }
    return onSystem;
}

QColor AppearanceSurface::sidebarFill(ColorScheme systemAppearance) const {
    return pick(atOpacity(primaryColor(systemAppearance), 0.025), srgb(0.975, 0.975, 0.985), srgb(0.055, 0.055, 0.07));
}

QColor AppearanceSurface::cardFill(ColorScheme systemAppearance) const {
    return pick(atOpacity(primaryColor(systemAppearance), 0.045), srgb(0.96, 0.96, 0.975), srgb(0.085, 0.085, 0.105));
}

QColor AppearanceSurface::cardHoverFill(ColorScheme systemAppearance) const {
    return pick(atOpacity(primaryColor(systemAppearance), 0.075), srgb(0.935, 0.938, 0.955), srgb(0.125, 0.125, 0.15));
}

QColor AppearanceSurface::elevatedCardFill(ColorScheme systemAppearance) const {
    // On system, the elevated card tints the control background rather than the primary colour.
    return pick(atOpacity(controlBackgroundColor(systemAppearance), 0.92), QColor(Qt::white), srgb(0.10, 0.10, 0.125));
}

// The borders, dividers and tracks share one rule: primary on glass, black on
// white, white on black, each at its own opacity.
QColor AppearanceSurface::cardBorder(ColorScheme systemAppearance) const {
    return pick(atOpacity(primaryColor(systemAppearance), 0.075),
                atOpacity(Qt::black, 0.075), atOpacity(Qt::white, 0.10));
}

QColor AppearanceSurface::dividerColor(ColorScheme systemAppearance) const {
    return pick(atOpacity(primaryColor(systemAppearance), 0.08),
                atOpacity(Qt::black, 0.08), atOpacity(Qt::white, 0.10));
}

QColor AppearanceSurface::trackFill(ColorScheme systemAppearance) const {
    return pick(atOpacity(primaryColor(systemAppearance), 0.09),
                atOpacity(Qt::black, 0.08), atOpacity(Qt::white, 0.11));
}

QColor AppearanceSurface::windowColor(ColorScheme systemAppearance) const {
    return solidWindowColor().value_or(platformWindowColor(systemAppearance));
}

QColor AppearanceSurface::textBackdrop(ColorScheme systemAppearance, const QColor& tint) const {
    // The ground nearest the appearance's own text colour reads worst.
    const QColor text = primaryColor(effectiveScheme(systemAppearance));
    const QColor window = windowColor(systemAppearance);
    // The window itself is the first candidate. A fill replaces it only with strictly lower
    // contrast, so on a tie the earlier ground is kept.
    QColor nearest = window;
    for (const QColor& fill : {sidebarFill(systemAppearance), cardFill(systemAppearance),
                               cardHoverFill(systemAppearance), elevatedCardFill(systemAppearance)}) {
        const QColor ground = sourceOver(fill, window);
        if (contrastRatio(ground, text) < contrastRatio(nearest, text)) nearest = ground;
    }
    // An invalid tint, such as a default-constructed QColor, adds no layer.
    return tint.isValid() ? sourceOver(tint, nearest) : nearest;
}

QColor AppearanceSurface::textColor(const QColor& ink, ColorScheme systemAppearance, const QColor& tint,
                                    TextSize size) const {
    return readableTextColor(ink, textBackdrop(systemAppearance, tint), size);
}

}  // namespace kelvane
