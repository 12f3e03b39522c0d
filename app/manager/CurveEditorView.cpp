/*
 * Builds the curves tab as a row holding the preset sidebar, a vertical divider and a detail area,
 * and keeps one detail pane in step with the selected preset id. Sidebar row clicks, New Preset
 * and Delete all end in select(), which stores the id and calls syncDetail(). AppState's
 * presetsChanged also calls syncDetail(), so edits made elsewhere reach the pane. syncDetail()
 * refreshes the pane in place while it still shows the same preset, and replaces it otherwise.
 */
#include "manager/CurveEditorView.hpp"

#include <algorithm>

#include <QHBoxLayout>
#include <QShowEvent>

#include "theme/KelvDivider.hpp"
#include "manager/ManagerLook.hpp"
#include "manager/PresetDetailPane.hpp"
#include "manager/PresetSidebar.hpp"
#include "state/AppState.hpp"

namespace kelvane {

CurveEditorView::CurveEditorView(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), selectedPresetID_(FanPreset::defaultCoolCurveID()) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new PresetSidebar(state_, this);
    row->addWidget(sidebar_);
    row->addWidget(followingDivider(state_, &AppState::lookChanged, Qt::Vertical, 0, this));
    detailArea_ = new QWidget(this);
    auto* detail = new QHBoxLayout(detailArea_);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(0);
    row->addWidget(detailArea_, 1);

    connect(sidebar_, &PresetSidebar::rowClicked, this, &CurveEditorView::select);
    connect(sidebar_, &PresetSidebar::newPresetClicked, this, &CurveEditorView::createPreset);
    connect(sidebar_, &PresetSidebar::deleteClicked, this, &CurveEditorView::deleteCurrentPreset);
    connect(&state_, &AppState::presetsChanged, this, &CurveEditorView::syncDetail);
    // This runs last because syncDetail() uses sidebar_ and the detail area's layout, both made
    // above.
    syncDetail();
}

std::optional<FanPreset> CurveEditorView::currentPreset() const {
    const PresetList& presets = state_.presets();
    const auto it = std::find_if(presets.begin(), presets.end(),
                                 [&](const FanPreset& preset) { return preset.id == selectedPresetID_; });
    if (it != presets.end()) return *it;
    // The selected id may name a preset that no longer exists; the first preset is shown then, but
    // selectedPresetID_ is left unchanged.
    if (!presets.empty()) return presets.front();
    return std::nullopt;
}

void CurveEditorView::select(const Uuid& presetID) {
    selectedPresetID_ = presetID;
    syncDetail();
}

void CurveEditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous shows, which come from the window system, do not move the selection; only shows
    // caused inside the application do.
    if (event->spontaneous()) return;
    // Coming on screen, the tab shows the active preset when there is one.
    const PresetList& presets = state_.presets();
    const Uuid active = state_.activePresetID();
    // If the active id is not in the list, the selection stays where it was.
    if (std::any_of(presets.begin(), presets.end(), [&](const FanPreset& preset) { return preset.id == active; }))
        select(active);
}

void CurveEditorView::createPreset() {
    // When no preset is created, the selection does not change.
    if (const std::optional<FanPreset> created = state_.createCustomPreset()) select(created->id);
}

void CurveEditorView::deleteCurrentPreset() {
    const std::optional<FanPreset> current = currentPreset();
    if (!current) return;
    state_.deletePreset(current->id);
    // If the active preset is missing, currentPreset() falls back to the first preset.
    select(state_.activePresetID());
}

void CurveEditorView::syncDetail() {
    const std::optional<FanPreset> current = currentPreset();
    sidebar_->setSelection(selectedPresetID_, current && !current->builtInKey);
    // For the same preset id, the existing pane takes the stored value, and its widgets are kept.
    if (pane_ && current && pane_->presetID() == current->id) {
        pane_->setPreset(*current);
        return;
    }
    if (pane_) {
        discardLater(pane_);
        pane_ = nullptr;
    }
    // With no presets left, the detail area stays empty and pane_ stays null.
    if (!current) return;
    pane_ = new PresetDetailPane(state_, *current, detailArea_);
    detailArea_->layout()->addWidget(pane_);
    pane_->show();
}

}  // namespace kelvane
