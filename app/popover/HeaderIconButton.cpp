/*
 * Builds the header's round icon pill, fixed to kDiameter with no padding and only a symbol, and
 * connects its click to the stored action. setLook gives it an idle look of card fill and
 * primary-coloured symbol, and a hover look in the accent.
 */
#include "popover/HeaderIconButton.hpp"

#include "theme/ColorScheme.hpp"
#include "theme/KelvToolTip.hpp"

namespace kelvane {

HeaderIconButton::HeaderIconButton(const QString& symbol, AppearanceSurface surface, const QColor& accent,
                                   const QString& helpText, std::function<void()> action, QWidget* parent)
    : KelvCapsulePill(parent), action_(std::move(action)) {
    setSymbol(symbol);
    setSymbolFont(kSymbolPoints, QFont::Medium);
    setPadding(0, 0);
    setFixedSize(static_cast<int>(kDiameter), static_cast<int>(kDiameter));
    setPressFeedback(true);
    setLook(surface, accent, surface.effectiveScheme(systemColorScheme()));
    setHelpText(helpText);
    // The click runs the stored action only when one was given; an empty std::function is skipped.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
}

void HeaderIconButton::setLook(AppearanceSurface surface, const QColor& accent, ColorScheme scheme) {
    const KelvPillLook idle{{{surface.cardFill(scheme)}}, primaryColor(scheme), surface.cardBorder(scheme), 0.8,
                            QFont::Medium};
    const KelvPillLook hovered{{{surface.cardHoverFill(scheme)}}, accent, atOpacity(accent, 0.45), 0.8, QFont::Medium};
    // The same idle look goes into both of setLooks' slots, so only the hover look changes the
    // colours.
    setLooks(idle, idle);
    setHoverLook(hovered);
    setAccent(accent);
}

void HeaderIconButton::setHelpText(const QString& helpText) {
    setPlainToolTip(*this, helpText);
}

}  // namespace kelvane
