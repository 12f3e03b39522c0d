#pragma once

#include <array>

#include "manager/settings/SettingsSectionCard.hpp"

namespace kelvane {

class AccentColorWell;
class AccentSwatchButton;
class KelvMenuPicker;
class KelvSegmentedPicker;
class KelvSwitch;
class SettingsErrorLine;
class KelvLabel;
class SurfaceStyleButton;

// The settings tab's first card, appearance and general settings: what the
// menu bar shows, the popover's layout and thermal area, the surface, the
// accent (four themes and a custom colour), launch at login and the
// language. Every control shows the state's value, also when it changes
// elsewhere, and writes its choice back; the state saves it. A refused
// launch-at-login change shows its message under the switch until a change
// succeeds or it is dismissed.
class GeneralSettingsSection final : public SettingsSectionCard {
    Q_OBJECT

public:
    static constexpr qreal kSpacing = 8.5;
    static constexpr int kMenuBarPickerWidth = 190;
    static constexpr int kPopoverPickerWidth = 240;
    static constexpr int kLanguagePickerWidth = 164;

    explicit GeneralSettingsSection(AppState& state, QWidget* parent = nullptr);

    KelvMenuPicker* menuBarStylePicker() const { return menuBarStyle_; }
    KelvSegmentedPicker* layoutStylePicker() const { return layoutStyle_; }
    KelvSegmentedPicker* thermalAreaPicker() const { return thermalArea_; }
    const std::array<SurfaceStyleButton*, 3>& surfaceButtons() const { return surfaces_; }
    const std::array<AccentSwatchButton*, 4>& accentSwatches() const { return swatches_; }
    AccentColorWell* colorWell() const { return colorWell_; }
    KelvSwitch* launchAtLoginSwitch() const { return launchAtLogin_; }
    SettingsErrorLine* launchAtLoginError() const { return launchAtLoginError_; }
    KelvSegmentedPicker* languagePicker() const { return language_; }

private:
    void retext();
    void showAccent();
    void showMenuBarStyle();
    void showLayoutStyle();
    void showThermalArea();
    void showLaunchAtLogin();
    void showLanguage();

    KelvLabel* title_;
    KelvLabel* menuBarLabel_;
    KelvLabel* layoutLabel_;
    KelvLabel* thermalAreaLabel_;
    KelvLabel* surfaceLabel_;
    KelvLabel* accentLabel_;
    KelvLabel* languageLabel_;
    KelvMenuPicker* menuBarStyle_;
    KelvSegmentedPicker* layoutStyle_;
    KelvSegmentedPicker* thermalArea_;
    std::array<SurfaceStyleButton*, 3> surfaces_{};
    std::array<AccentSwatchButton*, 4> swatches_{};
    AccentColorWell* colorWell_;
    KelvSwitch* launchAtLogin_;
    SettingsErrorLine* launchAtLoginError_;
    KelvSegmentedPicker* language_;
};

}  // namespace kelvane
