#pragma once

#include "manager/settings/SettingsSectionCard.hpp"

namespace kelvane {

class KelvCapsulePill;
class KelvSpinner;
class KelvLabel;
class SettingsPushButton;
class UpdateResultRow;

// The settings tab's third card: the running version and its release date,
// the privacy line, the manual update check (its button, or a busy row while
// a check runs) and the result of the last check below.
class VersionUpdateSection final : public SettingsSectionCard {
    Q_OBJECT

public:
    static constexpr qreal kSpacing = 6;

    explicit VersionUpdateSection(AppState& state, QWidget* parent = nullptr);

    KelvCapsulePill* versionCapsule() const { return version_; }
    KelvLabel* releaseText() const { return release_; }
    SettingsPushButton* checkButton() const { return check_; }
    QWidget* checkingRow() const { return checking_; }
    KelvSpinner* checkingSpinner() const { return spinner_; }
    UpdateResultRow* resultRow() const { return result_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retext();
    void showAccent();
    void showChecking();

    KelvLabel* title_;
    KelvCapsulePill* version_;
    KelvLabel* release_;
    KelvLabel* privacy_;
    QWidget* checking_;
    KelvSpinner* spinner_;
    KelvLabel* checkingText_;
    SettingsPushButton* check_;
    UpdateResultRow* result_;
};

}  // namespace kelvane
