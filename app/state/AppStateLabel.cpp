// AppState: the menu-bar label's text and its synchronisation.
#include <cmath>

#include "state/AppState.hpp"
#include "state/MenuBarLabelState.hpp"

namespace kelvane {

namespace {

// n° for a finite temperature rounded half away from zero. Formatted from the
// double, so no temperature, however large, goes through an integer.
std::optional<QString> temperatureText(std::optional<double> celsius) {
    if (!celsius || !std::isfinite(*celsius)) return std::nullopt;
    const double whole = std::round(*celsius) + 0.0;  // -0 shows as 0
    return QString::number(whole, 'f', 0) + QChar(0x00B0);
}

}  // namespace

QString AppState::menuBarLabelText() const {
    switch (menuBarStyle_) {
        case MenuBarStyle::iconOnly:
            return QString();
        case MenuBarStyle::iconAndTemp:
            return temperatureText(primaryTemperature()).value_or(QString());
        case MenuBarStyle::iconTempAndRPM: {
            const QString temperature = temperatureText(primaryTemperature()).value_or(QStringLiteral("--°"));
            return temperature + QStringLiteral(" · ") + QString::asprintf("%.1fk", averageActualRPM() / 1000);
        }
    }
    return QString();
}

void AppState::syncMenuBarLabelState() {
    const QString text = menuBarLabelText();
    if (menuBarLabelState_->text() != text) menuBarLabelState_->setText(text);
    if (menuBarLabelState_->isEmergency() != emergencyActive_) menuBarLabelState_->setIsEmergency(emergencyActive_);
}

}  // namespace kelvane
