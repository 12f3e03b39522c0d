/*
 * Builds the sensors tab page once, then keeps it in step with AppState through four signal
 * connections. Fan cards and temperature tiles are rebuilt only when the ordered list of ids
 * changes; each card or tile is given its id and follows its own entry in AppState from then on.
 * Every sync also reruns syncNotices, so the fans section and both notices track the lists as well
 * as the unreadable flags. The constructor calls retitle, syncFanCards and syncTiles once, so the
 * page is filled before any signal arrives.
 */
#include "manager/AllSensorsTabView.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "history/ManagerThermalHistoryCard.hpp"
#include "manager/ManagerFanCard.hpp"
#include "manager/ManagerLook.hpp"
#include "manager/SensorTile.hpp"
#include "manager/SensorsHeaderRow.hpp"
#include "state/AppState.hpp"
#include "theme/KelvLabel.hpp"

namespace kelvane {

namespace {

// A line in the secondary colour, wrapping, in place of what cannot be shown.
KelvLabel* unreadableNotice(QWidget* parent) {
    auto* label = new KelvLabel(11, QFont::Normal, KelvLabel::Tone::secondary, parent);
    label->setMaximumLines(0);
    // Starts hidden; syncNotices shows it only while its data cannot be read.
    label->hide();
    return label;
}

}  // namespace

AllSensorsTabView::AllSensorsTabView(AppState& state, QWidget* parent) : KelvScrollArea(parent), state_(state) {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(kBlockSpacing);

    fansSection_ = new QWidget(page);
    auto* fans = new QVBoxLayout(fansSection_);
    fans->setContentsMargins(0, 0, 0, 0);
    fans->setSpacing(8);
    // Empty until retitle sets it in the current language.
    fansTitle_ = new KelvLabel(QString(), 12.5, QFont::DemiBold, fansSection_);
    fans->addWidget(fansTitle_);
    fanRow_ = new QHBoxLayout;
    fanRow_->setSpacing(10);
    fans->addLayout(fanRow_);
    fansNotice_ = unreadableNotice(fansSection_);
    fans->addWidget(fansNotice_);
    column->addWidget(fansSection_);

    historyCard_ = new ManagerThermalHistoryCard(state_, page);
    column->addWidget(historyCard_);

    header_ = new SensorsHeaderRow(state_, page);
    column->addWidget(header_);

    sensorsNotice_ = unreadableNotice(page);
    column->addWidget(sensorsNotice_);

    grid_ = new QWidget(page);
    gridLayout_ = new QGridLayout(grid_);
    gridLayout_->setContentsMargins(0, 0, 0, 0);
    gridLayout_->setHorizontalSpacing(kGridSpacing);
    gridLayout_->setVerticalSpacing(kGridSpacing);
    // Equal stretch on both columns, so the two tiles of a row share the width evenly.
    gridLayout_->setColumnStretch(0, 1);
    gridLayout_->setColumnStretch(1, 1);
    column->addWidget(grid_);
    // The trailing stretch keeps the blocks at the top when the page is taller than its content.
    column->addStretch(1);

    setContent(page);

    connect(&state_, &AppState::fansChanged, this, &AllSensorsTabView::syncFanCards);
    connect(&state_, &AppState::sensorsChanged, this, &AllSensorsTabView::syncTiles);
    connect(&state_, &AppState::languageChanged, this, &AllSensorsTabView::retitle);
    // Only the notices depend on the SMC flag, so this signal goes straight to syncNotices.
    connect(&state_, &AppState::smcOutOfReachChanged, this, &AllSensorsTabView::syncNotices);
    retitle();
    syncFanCards();
    syncTiles();
}

void AllSensorsTabView::retitle() {
    fansTitle_->setText(state_.l10n().t(QStringLiteral("风扇硬件状态"), QStringLiteral("Fan Hardware Telemetry")));
    // The notice texts come from l10n too, so a language change must redo them.
    syncNotices();
}

void AllSensorsTabView::syncNotices() {
    // Fans and readings that cannot be had are said so, not left as an empty page.
    const L10n l10n = state_.l10n();
    const bool fansUnreadable = state_.fansUnreadable();
    fansNotice_->setText(fansUnreadable ? l10n.fansUnreadable() : QString());
    fansNotice_->setVisible(fansUnreadable);
    // The section stays visible with no fans only to carry the notice; with no fans and readable
    // data it is hidden as a whole.
    fansSection_->setVisible(!state_.fans().empty() || fansUnreadable);
    const bool sensorsUnreadable = state_.sensorsUnreadable();
    sensorsNotice_->setText(sensorsUnreadable ? l10n.temperaturesUnreadable() : QString());
    sensorsNotice_->setVisible(sensorsUnreadable);
}

void AllSensorsTabView::syncFanCards() {
    std::vector<int> ids;
    for (const FanSnapshot& fan : state_.fans()) ids.push_back(fan.id);
    syncNotices();
    // The cards follow their fans by themselves; only a new set of fans builds new ones.
    if (ids == cardFanIDs_) return;
    // The comparison is ordered: ids {1, 2} becoming {2, 1} also rebuilds every card, in the new
    // order.
    cardFanIDs_ = ids;
    for (ManagerFanCard* card : fanCards_) discardLater(card);
    fanCards_.clear();
    for (int id : ids) {
        auto* card = new ManagerFanCard(state_, id, fansSection_);
        // Stretch 1 on each card makes the cards share the row's width equally.
        fanRow_->addWidget(card, 1);
        fanCards_.push_back(card);
    }
}

void AllSensorsTabView::syncTiles() {
    std::vector<std::string> ids;
    for (const TemperatureReading& reading : state_.sensors()) ids.push_back(reading.id);
    syncNotices();
    // The same rule as for fans: an unchanged ordered id list keeps the existing tiles.
    if (ids == tileIDs_) return;
    tileIDs_ = ids;
    for (SensorTile* tile : tiles_) discardLater(tile);
    tiles_.clear();
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto* tile = new SensorTile(state_, ids[i], grid_);
        // Tiles fill the grid row by row, two per row; i = 5 gives row 2, column 1, the right half
        // of the third row.
        gridLayout_->addWidget(tile, static_cast<int>(i / 2), static_cast<int>(i % 2));
        tiles_.push_back(tile);
    }
}

}  // namespace kelvane
