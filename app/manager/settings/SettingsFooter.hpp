#pragma once

#include <QWidget>

namespace kelvane {

class AppState;
class KelvCapsulePill;
class KelvLabel;

// The line under the settings cards: the credits text, when there is one,
// and the contact button, labelled with the support address, which starts a
// message to it (a "mailto:" address for the system's mail handler).
class SettingsFooter final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kTextPoints = 10.5;

    explicit SettingsFooter(AppState& state, QWidget* parent = nullptr);

    // The credits, or null: an empty credits text draws nothing at all.
    KelvLabel* credits() const { return credits_; }
    KelvCapsulePill* contactButton() const { return contact_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void showAccent();

    AppState& state_;
    KelvLabel* credits_ = nullptr;
    KelvCapsulePill* contact_;
};

}  // namespace kelvane
