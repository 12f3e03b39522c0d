// AppState: the menu-bar label's text and its synchronisation.
#include <cmath>

#include "state/AppState.hpp"
#include "state/MenuBarLabelState.hpp"
#include "state/StateMessages.hpp"
#include "text/NumberFormat.hpp"

namespace kelvane {

namespace {

// n° for a finite temperature.
std::optional<QString> temperatureText(std::optional<double> celsius) {
    if (!celsius || !std::isfinite(*celsius)) return std::nullopt;
    return NumberFormat::whole(*celsius) + QChar(0x00B0);
}

}  // namespace

QString AppState::menuBarLabelText() const {
    switch (menuBarStyle_) {
        case MenuBarStyle::iconOnly:
            return QString();
        case MenuBarStyle::iconAndTemp:
            // With no SMC the temperature is unknown, not absent: said as such.
            return temperatureText(primaryTemperature()).value_or(smcOutOfReach_ ? QStringLiteral("--°") : QString());
        case MenuBarStyle::iconTempAndRPM: {
            const QString temperature = temperatureText(primaryTemperature()).value_or(QStringLiteral("--°"));
            // The last reads had no SMC: the speed is unknown, not zero. A Mac
            // without fans has none to show.
            if (latestFans_.empty() && !smcOutOfReach_) return temperature;
            const QString speed = smcOutOfReach_ && latestFans_.empty() ? NumberFormat::kNoValue
                                                                        : NumberFormat::oneDecimal(averageActualRPM() / 1000);
            return temperature + QStringLiteral(" · ") + speed + QStringLiteral("k");
        }
    }
    return QString();
}

void AppState::syncMenuBarLabelState() {
    const QString text = menuBarLabelText();
    if (menuBarLabelState_->text() != text) menuBarLabelState_->setText(text);
    if (menuBarLabelState_->isEmergency() != emergencyActive_) menuBarLabelState_->setIsEmergency(emergencyActive_);
    const QString reason = smcOutOfReach_ ? StateMessages::smcUnavailable(language_) : QString();
    if (menuBarLabelState_->missingReason() != reason) menuBarLabelState_->setMissingReason(reason);
}

}  // namespace kelvane
