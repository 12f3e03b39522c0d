#pragma once

#include <functional>

#include <QColor>

#include "text/L10n.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/ResolvedPalette.hpp"

class QObject;
class QWidget;

namespace kelvane {

class AppState;

// What every piece of the tour draws with, resolved for one widget: the
// palette (accent and surface), the appearance it draws in, the language.
struct TourLook {
    ResolvedPalette palette;
    ColorScheme scheme = ColorScheme::light;
    L10n l10n{AppLanguage::en};

    static TourLook of(const AppState& state, const QWidget& widget);

    QColor accent() const { return palette.accent; }
    AppearanceSurface surface() const { return palette.surface; }
    QColor primary() const { return primaryColor(scheme); }
    QColor secondary() const { return secondaryColor(scheme); }
    QColor green() const { return systemGreen(scheme); }
    QColor orange() const { return systemOrange(scheme); }
    QColor cardFill() const { return palette.surface.cardFill(scheme); }
    QColor cardBorder() const { return palette.surface.cardBorder(scheme); }
    QColor trackFill() const { return palette.surface.trackFill(scheme); }
};

// Calls `changed` on `receiver` whenever what TourLook resolves changes in
// the state: the language, the surface, the theme or the custom accent.
void connectLookChanges(AppState& state, QObject* receiver, const std::function<void()>& changed);

// The opaque colour of a tour card's surface (the bubble, the replica): the
// solid colour of a pure surface, the window colour of the widget's palette
// on glass.
QColor surfaceWindowColor(const QWidget& widget, AppearanceSurface surface);

}  // namespace kelvane
