#pragma once

#include <vector>

#include "popover/PopoverSection.hpp"

namespace kelvane {

class FanBarRow;
class KelvCapsulePill;
class PopoverDraftState;
class QuickSpeedChipRow;

// The fans themselves: a header naming the control mode (with the split
// toggle when there are two or more fans), then a card with one speed bar
// per fan (two compact cells side by side in the wide layout with exactly
// two fans) and the quick speed chips, or in split mode a hint. Without fans,
// a notice: none on this Mac, or none that can be read (the SMC out of reach).
class FanSpeedSection final : public PopoverSection {
    Q_OBJECT

public:
    FanSpeedSection(AppState& state, PopoverDraftState& drafts, QWidget* parent = nullptr);

    qreal contentHeight(qreal width) const override;

    const std::vector<FanBarRow*>& rows() const { return rows_; }
    KelvCapsulePill* splitToggle() const { return toggle_; }
    QuickSpeedChipRow* chipRow() const { return chips_; }
    QString badgeText() const;
    bool showsHint() const;
    bool showsEmptyNotice() const;
    QString emptyText() const;
    // Whether the fans are shown as two compact cells.
    bool usesCompactCells() const;

protected:
    void sync() override;
    void relayout() override;
    void paintEvent(QPaintEvent* event) override;

private:
    qreal headerHeight() const;
    qreal fanSpacing() const;
    qreal fansBlockHeight() const;
    qreal cardHeight() const;
    QString hintText() const;
    void syncRows();
    QRectF cardFrame() const;

    PopoverDraftState& drafts_;
    KelvCapsulePill* toggle_;
    QuickSpeedChipRow* chips_;
    std::vector<FanBarRow*> rows_;
};

}  // namespace kelvane
