#pragma once

#include <functional>
#include <vector>

#include "popover/PopoverSection.hpp"
#include "popover/PresetButton.hpp"
#include "state/AppState.hpp"

namespace kelvane {

class KelvCapsulePill;

// The cooling-mode picker: every preset in stored order, the active one
// marked, one click to switch. The classic layout shows a two-column grid of
// cards (an odd last preset as a slim bar below it); the wide layout one row
// of tiles up to five presets, else a three-column grid of tiles, and the
// active preset's subtitle in its header. "Customize ›" opens the curves tab.
class CoolingModeSection final : public PopoverSection {
    Q_OBJECT

public:
    using OpenManager = std::function<void(AppState::SettingsTab)>;

    static constexpr qreal kSpacing = 6.5;

    CoolingModeSection(AppState& state, OpenManager openManager, QWidget* parent = nullptr);

    qreal contentHeight(qreal width) const override;

    const std::vector<PresetButton*>& items() const { return items_; }
    KelvCapsulePill* customizeLink() const { return customize_; }
    // The active preset's subtitle in the wide layout's header; empty in the classic layout.
    QString headerSubtitle() const;

protected:
    void sync() override;
    void relayout() override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool isClassic() const;
    qreal headerHeight() const;
    // Where each item goes at `width`, below the header; and the height they take.
    std::vector<QRectF> itemFrames(qreal width, qreal* height = nullptr) const;
    PresetButton::Form formOf(std::size_t index, std::size_t count) const;
    void syncMaxSpeed();

    OpenManager openManager_;
    KelvCapsulePill* customize_;
    std::vector<PresetButton*> items_;
    // Full blast's line as the tiles show it: the only one the fans change.
    QString shownFullBlast_;
};

}  // namespace kelvane
