/*
 * Resolves the tour's look for one widget from AppState, subscribes receivers to the two signals
 * that change that look, and gives a card's opaque window colour.
 */
#include "onboarding/TourLook.hpp"

#include <QWidget>

#include "state/AppState.hpp"

namespace kelvane {

TourLook TourLook::of(const AppState& state, const QWidget& widget) {
    TourLook look;
    look.palette = state.palette();
    // The surface resolves the scheme from the widget's own colour scheme, so each widget can
    // differ.
    look.scheme = state.surface().effectiveScheme(colorSchemeOf(widget));
    look.l10n = state.l10n();
    return look;
}

void connectLookChanges(AppState& state, QObject* receiver, const std::function<void()>& changed) {
    for (auto signal : {&AppState::languageChanged, &AppState::lookChanged})
        QObject::connect(&state, signal, receiver, changed);
}

QColor surfaceWindowColor(const QWidget& widget, AppearanceSurface surface) {
    // A surface with a solid colour uses that colour directly.
    if (const auto solid = surface.solidWindowColor()) return *solid;
    QColor window = widget.palette().color(QPalette::Window);
    // The palette's window colour is forced fully opaque.
    window.setAlpha(255);
    return window;
}

}  // namespace kelvane
