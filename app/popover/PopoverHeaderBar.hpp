#pragma once

#include <functional>

#include "popover/PopoverSection.hpp"
#include "state/AppState.hpp"

namespace kelvane {

class HeaderIconButton;
class KelvCapsulePill;
class SpinningFanIcon;

// The panel's top row on the header gradient: the turning fan badge, the
// product title over the active preset's name, the temperature chip (only
// with a finite temperature) and the buttons that open the manager window on
// its curves and settings tabs.
class PopoverHeaderBar final : public PopoverSection {
    Q_OBJECT

public:
    using OpenManager = std::function<void(AppState::SettingsTab)>;

    static constexpr qreal kPaddingH = 13;
    static constexpr qreal kPaddingV = 9.5;
    static constexpr qreal kSpacing = 8;
    static constexpr qreal kBadgeDiameter = 26;
    static constexpr qreal kFanIconSize = 12.5;
    // The fan icon turns at least at this pace.
    static constexpr double kMinimumIconRPM = 1400;

    PopoverHeaderBar(AppState& state, OpenManager openManager, QWidget* parent = nullptr);

    qreal contentHeight(qreal width) const override;

    SpinningFanIcon* fanIcon() const { return fanIcon_; }
    // Hidden without a finite temperature.
    KelvCapsulePill* temperatureChip() const { return chip_; }
    HeaderIconButton* curvesButton() const { return curvesButton_; }
    HeaderIconButton* settingsButton() const { return settingsButton_; }
    // The chip's text: the temperature rounded, then "°C".
    static QString chipText(double celsius);

protected:
    void sync() override;
    void relayout() override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal rowHeight() const;
    void syncFanIcon();
    void syncChip();

    OpenManager openManager_;
    SpinningFanIcon* fanIcon_;
    KelvCapsulePill* chip_;
    HeaderIconButton* curvesButton_;
    HeaderIconButton* settingsButton_;
};

}  // namespace kelvane
