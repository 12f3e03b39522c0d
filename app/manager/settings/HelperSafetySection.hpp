#pragma once

#include "manager/settings/SettingsSectionCard.hpp"
#include "text/L10n.hpp"

namespace kelvane {

class KelvCapsulePill;
class KelvSlider;
class KelvSpinner;
class SettingsErrorLine;
class KelvLabel;
class SettingsPushButton;

// The settings tab's second card: the thermal failsafe limit the daemon
// enforces (a slider over 85...98 °C in whole degrees), whether the daemon
// runs, installing, reinstalling and removing it with their progress, and
// replaying the tour. It follows the state's flags: a busy row while an
// installation or a removal runs (and then no button), else the buttons for
// a running daemon or the one that installs it. Under them, the error of the
// last failed installation or removal, until one succeeds or it is dismissed.
class HelperSafetySection final : public SettingsSectionCard {
    Q_OBJECT

public:
    static constexpr qreal kSpacing = 7.5;
    static constexpr double kMinimumLimit = 85;
    static constexpr double kMaximumLimit = 98;

    // What the daemon row offers: a daemon that runs but does not answer
    // (busy, or refusing this user) is offered as a running one.
    enum class DaemonRow { notInstalled, busy, running };

    explicit HelperSafetySection(AppState& state, QWidget* parent = nullptr);

    DaemonRow daemonRow() const;
    // The limit as the value label shows it: the whole degrees, the fraction dropped.
    static QString limitText(double celsius);

    KelvCapsulePill* hintBadge() const { return hintBadge_; }
    KelvLabel* limitValue() const { return limitValue_; }
    KelvSlider* failsafeSlider() const { return slider_; }
    KelvCapsulePill* daemonStatus() const { return status_; }
    KelvSpinner* busySpinner() const { return spinner_; }
    KelvLabel* busyText() const { return busyText_; }
    SettingsPushButton* installButton() const { return install_; }
    SettingsPushButton* reinstallButton() const { return reinstall_; }
    SettingsPushButton* uninstallButton() const { return uninstall_; }
    SettingsErrorLine* serviceError() const { return serviceError_; }
    SettingsPushButton* replayTourButton() const { return replayTour_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retext();
    void showAccent();
    void showLimit();
    void showDaemon();
    // The daemon's status: running, running but silent and why, or not installed.
    QString statusText(const L10n& l10n) const;

    KelvLabel* title_;
    KelvCapsulePill* hintBadge_;
    KelvLabel* limitLabel_;
    KelvLabel* limitValue_;
    KelvSlider* slider_;
    KelvLabel* explanation_;
    KelvCapsulePill* status_;
    QWidget* busy_;
    KelvSpinner* spinner_;
    KelvLabel* busyText_;
    SettingsPushButton* install_;
    SettingsPushButton* reinstall_;
    SettingsPushButton* uninstall_;
    SettingsErrorLine* serviceError_;
    KelvLabel* tourLabel_;
    SettingsPushButton* replayTour_;
};

}  // namespace kelvane
