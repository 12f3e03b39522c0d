#pragma once

#include <string>
#include <vector>

#include "theme/KelvScrollArea.hpp"

class QGridLayout;
class QHBoxLayout;

namespace kelvane {

class AppState;
class KelvLabel;
class ManagerFanCard;
class ManagerThermalHistoryCard;
class SensorTile;
class SensorsHeaderRow;

// The manager window's sensors tab: a scrolling page with a live card per
// fan (when there are fans), the thermal-history card, the sensors header
// and a two-column grid with a tile per temperature reading, in AppState's
// order. A tile chooses the reading the history card plots. With the SMC out
// of reach, a line in place of the fan cards and one under the header say
// that the fans and the temperatures cannot be read.
class AllSensorsTabView final : public KelvScrollArea {
    Q_OBJECT

public:
    static constexpr int kPadding = 16;
    static constexpr int kBlockSpacing = 14;
    static constexpr int kGridSpacing = 10;

    explicit AllSensorsTabView(AppState& state, QWidget* parent = nullptr);

    QWidget* fansSection() const { return fansSection_; }
    const std::vector<ManagerFanCard*>& fanCards() const { return fanCards_; }
    ManagerThermalHistoryCard* historyCard() const { return historyCard_; }
    SensorsHeaderRow* sensorsHeader() const { return header_; }
    const std::vector<SensorTile*>& tiles() const { return tiles_; }
    // The lines shown in place of the fan cards and of the tiles; hidden
    // while what they stand for can be read.
    KelvLabel* fansNotice() const { return fansNotice_; }
    KelvLabel* sensorsNotice() const { return sensorsNotice_; }

private:
    void syncFanCards();
    void syncTiles();
    void retitle();
    void syncNotices();

    AppState& state_;
    QWidget* fansSection_;
    KelvLabel* fansTitle_;
    QHBoxLayout* fanRow_;
    std::vector<ManagerFanCard*> fanCards_;
    std::vector<int> cardFanIDs_;
    KelvLabel* fansNotice_;
    ManagerThermalHistoryCard* historyCard_;
    SensorsHeaderRow* header_;
    KelvLabel* sensorsNotice_;
    QWidget* grid_;
    QGridLayout* gridLayout_;
    std::vector<SensorTile*> tiles_;
    std::vector<std::string> tileIDs_;
};

}  // namespace kelvane
