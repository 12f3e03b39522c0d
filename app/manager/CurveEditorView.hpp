#pragma once

#include <optional>

#include <QWidget>

#include "curves/FanPreset.hpp"

namespace kelvane {

class AppState;
class PresetDetailPane;
class PresetSidebar;

// The manager window's curves tab: the preset sidebar and, beside it, the
// detail pane of the current preset. The selection starts at the built-in
// "Cool Curve" each time the tab is built and moves to the active preset
// when the view comes on screen. Choosing a row only chooses what the pane
// edits; New Preset creates a custom preset and selects it; Delete removes
// the custom preset in the pane and selects the active preset.
class CurveEditorView final : public QWidget {
    Q_OBJECT

public:
    explicit CurveEditorView(AppState& state, QWidget* parent = nullptr);

    const Uuid& selectedPresetID() const { return selectedPresetID_; }
    // The preset the pane edits: the selected one, else the first, else none.
    std::optional<FanPreset> currentPreset() const;
    void select(const Uuid& presetID);

    PresetSidebar* sidebar() const { return sidebar_; }
    // Null while there is no current preset.
    PresetDetailPane* detailPane() const { return pane_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void createPreset();
    void deleteCurrentPreset();
    // Shows the current preset: a new pane for another preset, the stored
    // value for the same one.
    void syncDetail();

    AppState& state_;
    Uuid selectedPresetID_;
    PresetSidebar* sidebar_;
    QWidget* detailArea_;
    PresetDetailPane* pane_ = nullptr;
};

}  // namespace kelvane
