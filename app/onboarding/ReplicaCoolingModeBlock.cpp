/*
 * Shows the replica's cooling-mode section: a title painted into the top padding, then preset
 * cards, then the fans box, stacked in one fixed-height column. PreviewPresetLayout decides which
 * presets appear and where: pairs go into a two-column grid, and an odd last preset goes into its
 * own full-width holder. A presetsChanged signal rebuilds the cards only when that layout differs
 * from what is shown. Look changes only repaint the title.
 */
#include "onboarding/ReplicaCoolingModeBlock.hpp"

#include <cmath>

#include <QGridLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "onboarding/ReplicaFansBox.hpp"
#include "onboarding/ReplicaPresetCard.hpp"
#include "onboarding/TourLook.hpp"
#include "state/AppState.hpp"
#include "theme/KelvFont.hpp"

namespace kelvane {

namespace {

constexpr std::size_t kMaxVisible = 6;
constexpr int kModeSpacing = 8;
constexpr int kGridSpacing = 6;
constexpr qreal kModeTitlePoints = 10.5;

int titleHeight() {
    return static_cast<int>(std::ceil(KelvFont::lineHeight(kModeTitlePoints)));
}

}  // namespace

// For example, seven presets keep the first six with no tail, and five presets put four in the
// grid and the fifth in the tail. back() is reached only when the visible count is odd, so the
// grid is never empty there.
PreviewPresetLayout PreviewPresetLayout::of(const std::vector<FanPreset>& presets) {
    PreviewPresetLayout layout;
    const std::size_t visible = std::min(presets.size(), kMaxVisible);
    layout.grid.assign(presets.begin(), presets.begin() + static_cast<std::ptrdiff_t>(visible));
    if (visible % 2 == 1) {
        layout.tail = layout.grid.back();
        layout.grid.pop_back();
    }
    return layout;
}

ReplicaCoolingModeBlock::ReplicaCoolingModeBlock(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), grid_(nullptr), gridHolder_(new QWidget(this)), tailHolder_(new QWidget(this)),
      fansBox_(new ReplicaFansBox(state, this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    // The top margin reserves the padding, the title's height and one spacing, so the layout
    // starts just below the title that paintEvent draws at kPadding.
    column->setContentsMargins(kPadding, kPadding + titleHeight() + kModeSpacing, kPadding, kPadding);
    column->setSpacing(kModeSpacing);
    grid_ = new QGridLayout(gridHolder_);
    grid_->setContentsMargins(0, 0, 0, 0);
    grid_->setSpacing(kGridSpacing);
    // Equal stretch gives both grid columns the same width, so paired cards match.
    grid_->setColumnStretch(0, 1);
    grid_->setColumnStretch(1, 1);
    auto* tail = new QVBoxLayout(tailHolder_);
    tail->setContentsMargins(0, 0, 0, 0);
    column->addWidget(gridHolder_);
    column->addWidget(tailHolder_);
    column->addWidget(fansBox_);
    connectLookChanges(state_, this, [this] { update(); });
    connect(&state_, &AppState::presetsChanged, this, &ReplicaCoolingModeBlock::rebuildCards);
    rebuildCards();
}

std::vector<ReplicaPresetCard*> ReplicaCoolingModeBlock::cards() const {
    return cards_;
}

void ReplicaCoolingModeBlock::rebuildCards() {
    // Every poll that rewrites the presets announces them; only a change of
    // what the cards show rebuilds them.
    PreviewPresetLayout wanted = PreviewPresetLayout::of(state_.presets());
    // built_ forces the first call through. With no presets, the wanted layout equals the default
    // shown_, and skipping it would leave both holders visible with nothing in them.
    if (built_ && wanted == shown_) return;
    built_ = true;
    // A card may be the one whose click led here: deleted later.
    for (ReplicaPresetCard* card : cards_) {
        card->hide();
        // Until deleteLater runs, the card still exists. Hiding it and taking it out of its
        // holder's layout stops it from being drawn or keeping its space meanwhile.
        if (QLayout* layout = card->parentWidget()->layout()) layout->removeWidget(card);
        card->deleteLater();
    }
    cards_.clear();
    shown_ = std::move(wanted);
    for (std::size_t i = 0; i < shown_.grid.size(); ++i) {
        auto* card = new ReplicaPresetCard(state_, shown_.grid[i], gridHolder_);
        // Index i goes to row i/2 and column i%2, so i = 3 lands at row 1, column 1.
        grid_->addWidget(card, static_cast<int>(i / 2), static_cast<int>(i % 2));
        cards_.push_back(card);
    }
    if (shown_.tail) {
        auto* card = new ReplicaPresetCard(state_, *shown_.tail, tailHolder_);
        tailHolder_->layout()->addWidget(card);
        cards_.push_back(card);
    }
    // Empty holders are hidden so the column skips them and adds no spacing for them.
    gridHolder_->setVisible(!shown_.grid.empty());
    tailHolder_->setVisible(shown_.tail.has_value());
}

void ReplicaCoolingModeBlock::paintEvent(QPaintEvent*) {
    const TourLook look = TourLook::of(state_, *this);
    QPainter painter(this);
    painter.setPen(look.secondary());
    // This rectangle matches the room the column's top margin leaves above the cards.
    KelvFont::drawText(
        painter, QRectF(kPadding, kPadding, width() - 2 * kPadding, titleHeight()), Qt::AlignLeft | Qt::AlignVCenter,
        look.l10n.t(QStringLiteral("温控模式"), QStringLiteral("Cooling Mode")), kModeTitlePoints, QFont::DemiBold);
}

}  // namespace kelvane
