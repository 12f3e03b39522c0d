#pragma once

#include <QWidget>

#include "curves/FanPreset.hpp"
#include "theme/KelvScrollArea.hpp"

namespace kelvane {

class AppState;
class KelvCapsulePill;
class KelvLabel;
class KelvTextField;
class PresetDraft;

// The detail area of the curves tab: it edits one preset on a draft. The
// header shows the preset's name (a text field for a custom preset, whose
// every change saves) and the Activate button; below it stands the editor of
// the preset's mode: the constant-speed card, the sensor-curve editor, or an
// information card for the automatic and full-blast presets. The list hands
// the stored preset back in through setPreset() whenever it changes.
class PresetDetailPane final : public KelvScrollArea {
    Q_OBJECT

public:
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 14;
    static constexpr int kNameFieldMaxWidth = 220;

    PresetDetailPane(AppState& state, const FanPreset& preset, QWidget* parent = nullptr);
    ~PresetDetailPane() override;

    const Uuid& presetID() const { return presetID_; }
    PresetDraft& draft() const { return *draft_; }
    // The stored preset as the list holds it now.
    void setPreset(const FanPreset& stored);

    // Null where the preset has the other kind of name.
    KelvTextField* nameField() const { return nameField_; }
    KelvLabel* builtInName() const { return builtInName_; }
    KelvCapsulePill* activateButton() const { return activate_; }
    // The editor of the draft's mode.
    QWidget* modeEditor() const { return modeEditor_; }

private:
    class SymbolView;

    void buildHeader();
    void refreshHeader();
    void refreshActivate();
    void showModeEditor();
    void retextInfo();
    void restyle();

    AppState& state_;
    Uuid presetID_;
    PresetDraft* draft_;
    QWidget* page_;
    SymbolView* symbol_ = nullptr;
    KelvLabel* builtInName_ = nullptr;
    KelvTextField* nameField_ = nullptr;
    KelvCapsulePill* activate_ = nullptr;
    QWidget* modeEditor_ = nullptr;
    std::size_t modeCase_ = 0;
};

}  // namespace kelvane
