/*
 * Holds the three values the menu-bar label shows, and each setter stores its value and then emits
 * that property's change signal, even when the value has not changed.
 */
#include "state/MenuBarLabelState.hpp"

namespace kelvane {

MenuBarLabelState::MenuBarLabelState(QObject* parent) : QObject(parent) {}

void MenuBarLabelState::setText(const QString& text) {
    text_ = text;
    emit textChanged();
}

void MenuBarLabelState::setIsEmergency(bool emergency) {
    isEmergency_ = emergency;
    emit isEmergencyChanged();
}

void MenuBarLabelState::setMissingReason(const QString& reason) {
    missingReason_ = reason;
    emit missingReasonChanged();
}

}  // namespace kelvane
