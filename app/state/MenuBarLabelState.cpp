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

}  // namespace kelvane
