#pragma once

#include "curves/FanPreset.hpp"
#include "theme/KelvCardButton.hpp"

namespace kelvane {

class AppState;

// One preset card of the replica's cooling-mode block: the symbol tile, the
// preset's name and, when active, a check mark; no subtitle, no hover. A
// click makes the preset active without the daemon check, so the tour
// never refuses it.
class ReplicaPresetCard final : public KelvCardButton {
    Q_OBJECT

public:
    static constexpr qreal kCornerRadius = 9.5;

    ReplicaPresetCard(AppState& state, FanPreset preset, QWidget* parent = nullptr);

    const FanPreset& preset() const { return preset_; }
    bool isActive() const;
    QString nameText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintCard(QPainter& painter, const QRectF& rect, qreal hover) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    AppState& state_;
    FanPreset preset_;
};

}  // namespace kelvane
