#pragma once

#include <optional>
#include <vector>

#include <QWidget>

#include "curves/Uuid.hpp"

class QVBoxLayout;

namespace kelvane {

class AppState;
class KelvCapsulePill;
class KelvScrollArea;
class PresetSidebarRow;

// The curves tab's sidebar, 192 wide on the surface's sidebar colour: a row
// per preset in AppState's order, then the New Preset button and, for a
// custom preset in the detail area, the Delete button. It reports clicks;
// the curves tab decides what is selected.
class PresetSidebar final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 192;

    explicit PresetSidebar(AppState& state, QWidget* parent = nullptr);

    // Lights the row of `selected` (none when no row has it) and shows the
    // Delete button when `deletable`.
    void setSelection(const Uuid& selected, bool deletable);

    const std::vector<PresetSidebarRow*>& rows() const { return rows_; }
    PresetSidebarRow* row(const Uuid& presetID) const;
    KelvCapsulePill* newPresetButton() const { return newPreset_; }
    KelvCapsulePill* deleteButton() const { return delete_; }
    KelvScrollArea* list() const { return list_; }

signals:
    void rowClicked(const kelvane::Uuid& presetID);
    void newPresetClicked();
    void deleteClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void syncRows();
    void refreshRows();
    void retext();
    void restyle();

    AppState& state_;
    KelvScrollArea* list_;
    QVBoxLayout* rowLayout_;
    std::vector<PresetSidebarRow*> rows_;
    std::vector<Uuid> rowIDs_;
    std::optional<Uuid> selected_;
    KelvCapsulePill* newPreset_;
    KelvCapsulePill* delete_;
};

}  // namespace kelvane
