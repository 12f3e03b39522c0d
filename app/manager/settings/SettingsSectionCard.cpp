#include "manager/settings/SettingsSectionCard.hpp"

#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "state/AppState.hpp"
#include "theme/CachedShape.hpp"

namespace kelvane {

namespace {

// Widgets sit on whole points: the padding's half point goes to the left edge.
constexpr int kSideLeft = 11;
constexpr int kSideRight = 10;

int whole(qreal points) {
    return static_cast<int>(std::lround(points));
}

}  // namespace

SettingsSectionCard::SettingsSectionCard(AppState& state, qreal spacing, QWidget* parent)
    : QWidget(parent), state_(state), spacing_(spacing), stack_(new QVBoxLayout(this)) {
    // Its height is what its rows need at its width (wrapped texts included).
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    stack_->setSpacing(0);
    stack_->setContentsMargins(kSideLeft, whole(kPadding), kSideRight, whole(kPadding));
    connect(&state_, &AppState::lookChanged, this, qOverload<>(&QWidget::update));
}

void SettingsSectionCard::placeRow(qreal overhang) {
    // Each gap is rounded from the exact sum so far, so half points
    // alternate instead of adding up.
    const qreal exact = rows_ == 0 ? kPadding - overhang : spacing_ - lastOverhang_ - overhang;
    exactGaps_ += exact;
    const int gap = whole(exactGaps_) - placedGaps_;
    placedGaps_ += gap;
    QMargins margins = stack_->contentsMargins();
    if (rows_ == 0) margins.setTop(gap);
    else stack_->addSpacing(gap);
    margins.setBottom(whole(exactGaps_ + kPadding - overhang) - placedGaps_);
    stack_->setContentsMargins(margins);
    ++rows_;
    lastOverhang_ = overhang;
}

QHBoxLayout* SettingsSectionCard::makeRow(int spacing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

void SettingsSectionCard::addRow(QWidget* row, qreal overhang) {
    placeRow(overhang);
    stack_->addWidget(row);
}

void SettingsSectionCard::addRow(QLayout* row, qreal overhang) {
    placeRow(overhang);
    stack_->addLayout(row);
}

void SettingsSectionCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const ColorScheme scheme = colorSchemeOf(*this);
    const AppearanceSurface surface = state_.surface();
    paintCachedRoundedRect(painter, QRectF(rect()), kCornerRadius, surface.cardFill(scheme), surface.cardBorder(scheme),
                           kBorderWidth, {.direct = true});
}

}  // namespace kelvane
