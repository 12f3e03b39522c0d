#pragma once

#include <array>

#include <QWidget>

#include "state/AppState.hpp"

namespace kelvane {

class KelvCapsulePill;
class KelvLabel;
class ManagerStatusPill;
class SpinningFanIcon;

// The manager window's integrated top bar, 48 high on the header gradient:
// the brand (a spinning fan on a soft accent circle and "Kelvane"), the
// three tab pills on a track capsule, and the live status pill. A pill
// chooses AppState's selected tab; the lit pill follows it.
class ManagerTopBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeight = 48;
    // The window has a normal frame, its buttons in its own title bar: the
    // brand needs no room for them and stands as far in as the status pill.
    static constexpr qreal kBrandLeading = 14;
    static constexpr qreal kTrailing = 14;
    // The brand's fan turns at least at this pace.
    static constexpr double kBrandMinimumRPM = 1400;

    explicit ManagerTopBar(AppState& state, QWidget* parent = nullptr);

    KelvCapsulePill* tabPill(AppState::SettingsTab tab) const;
    SpinningFanIcon* brandIcon() const { return brandIcon_; }
    // The soft accent circle under the brand's fan.
    QWidget* brandBadge() const;
    ManagerStatusPill* statusPill() const { return statusPill_; }
    // The brand's speed: the fans' average, never below kBrandMinimumRPM.
    static double brandRPM(double averageActualRPM);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class BrandBadge;
    class TabTrack;

    void restyle();
    void retitle();
    void showSelection();
    void refreshIcon();

    AppState& state_;
    SpinningFanIcon* brandIcon_;
    BrandBadge* badge_;
    KelvLabel* brandName_;
    TabTrack* track_;
    std::array<KelvCapsulePill*, 3> pills_{};
    ManagerStatusPill* statusPill_;
};

}  // namespace kelvane
