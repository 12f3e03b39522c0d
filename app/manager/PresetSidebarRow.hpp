#pragma once

#include <optional>

#include "curves/FanPreset.hpp"
#include "theme/KelvCardButton.hpp"

namespace kelvane {

class AppState;

// One preset's row in the curves tab's sidebar: its symbol on a small tile,
// its name and what it does, and a check mark while it is the active preset.
// The selected row (the one the detail area edits) is lit. A click only
// selects; it never activates.
class PresetSidebarRow final : public KelvCardButton {
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 9;
    static constexpr qreal kTile = 24;

    PresetSidebarRow(AppState& state, const Uuid& presetID, QWidget* parent = nullptr);

    const Uuid& presetID() const { return presetID_; }
    void setSelectedRow(bool selected);
    bool isSelectedRow() const { return selected_; }
    bool isActiveRow() const;
    // The preset as AppState holds it now.
    std::optional<FanPreset> preset() const;
    QString nameText() const;
    QString subtitleText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Shows AppState's preset, active preset and look as they are now.
    void refresh();

protected:
    void paintCard(QPainter& painter, const QRectF& rect, qreal hover) override;
    void paintEvent(QPaintEvent* event) override;

private:
    AppState& state_;
    Uuid presetID_;
    bool selected_ = false;
};

}  // namespace kelvane
