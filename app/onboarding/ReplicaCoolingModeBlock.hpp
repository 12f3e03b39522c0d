#pragma once

#include <optional>
#include <vector>

#include <QWidget>

#include "curves/FanPreset.hpp"

class QGridLayout;

namespace kelvane {

class AppState;
class ReplicaFansBox;
class ReplicaPresetCard;

// Which presets the replica shows and how: at most the first six, two to
// a row; an odd last one stands alone on a full-width line.
struct PreviewPresetLayout {
    std::vector<FanPreset> grid;
    std::optional<FanPreset> tail;

    static PreviewPresetLayout of(const std::vector<FanPreset>& presets);
    bool operator==(const PreviewPresetLayout&) const = default;
};

// The replica's cooling-mode block: its title, the preset cards and the
// fans box, with the padding its glow wraps.
class ReplicaCoolingModeBlock final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kPadding = 5;
    static constexpr qreal kGlowCornerRadius = 12;

    explicit ReplicaCoolingModeBlock(AppState& state, QWidget* parent = nullptr);

    // The cards in order, the tail card last.
    std::vector<ReplicaPresetCard*> cards() const;
    ReplicaFansBox* fansBox() const { return fansBox_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuildCards();

    AppState& state_;
    QGridLayout* grid_;
    QWidget* gridHolder_;
    QWidget* tailHolder_;
    ReplicaFansBox* fansBox_;
    PreviewPresetLayout shown_;
    bool built_ = false;
    std::vector<ReplicaPresetCard*> cards_;
};

}  // namespace kelvane
