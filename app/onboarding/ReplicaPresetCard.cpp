/*
 * Card button for one preset in the replica's cooling-mode block. A click selects the preset
 * through AppState with false as the second argument. refresh sets the card's highlight from
 * kelvCardSurface whenever the look or the active preset changes. paintCard draws the card body;
 * paintEvent lets the base class paint first, then draws the tile, the name and the check mark on
 * top. Whether the card is active is worked out from the state on each call, not stored in the
 * card.
 */
#include "onboarding/ReplicaPresetCard.hpp"

#include <cmath>

#include <QPainter>

#include "onboarding/TourLook.hpp"
#include "state/AppState.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvFont.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

constexpr qreal kPresetPaddingH = 8;
constexpr qreal kPresetPaddingV = 6.5;
constexpr qreal kTile = 22;
constexpr qreal kPresetSpacing = 6;
constexpr qreal kPresetNamePoints = 11.5;
constexpr qreal kCheckPoints = 11;

}  // namespace

ReplicaPresetCard::ReplicaPresetCard(AppState& state, FanPreset preset, QWidget* parent)
    : KelvCardButton(parent), state_(state), preset_(std::move(preset)) {
    setHoverEnabled(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] { state_.selectPreset(preset_.id, false); });
    connectLookChanges(state_, this, [this] { refresh(); });
    connect(&state_, &AppState::activePresetIDChanged, this, [this] { refresh(); });
    refresh();
}

// Compares ids only, so any card holding the active id shows as active.
bool ReplicaPresetCard::isActive() const {
    return preset_.id == state_.activePresetID();
}

QString ReplicaPresetCard::nameText() const {
    return state_.l10n().presetName(preset_.builtInKey, QString::fromStdString(preset_.name));
}

void ReplicaPresetCard::refresh() {
    // The highlight gives the card its shape (where it takes clicks) and its focus ring.
    setHighlight(kelvCardSurface(state_.surface(), isActive(), state_.palette(), kCornerRadius));
    update();
}

// The height is the tile plus vertical padding: ceil(22 + 13) = 35.
QSize ReplicaPresetCard::sizeHint() const {
    return {150, static_cast<int>(std::ceil(kTile + 2 * kPresetPaddingV))};
}

// The minimum width, 2 × 8 + 22 = 38, fits only the tile; the name is then cut short to nothing.
QSize ReplicaPresetCard::minimumSizeHint() const {
    return {static_cast<int>(2 * kPresetPaddingH + kTile), sizeHint().height()};
}

// Hover is disabled in the constructor, so the hover argument is ignored.
void ReplicaPresetCard::paintCard(QPainter& painter, const QRectF& rect, qreal) {
    const TourLook look = TourLook::of(state_, *this);
    const bool active = isActive();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(continuousRoundedRect(rect, kCornerRadius), active ? look.palette.accentSoft() : look.cardFill());
    strokeInside(painter, rect, kCornerRadius, active ? look.palette.accentBorder() : look.cardBorder(), 1);
}

void ReplicaPresetCard::paintEvent(QPaintEvent* event) {
    // The base class paints first, so the tile, name and check mark are drawn over the card body.
    KelvCardButton::paintEvent(event);
    const TourLook look = TourLook::of(state_, *this);
    const bool active = isActive();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal centreY = height() / 2.0;
    const QRectF tile(kPresetPaddingH, centreY - kTile / 2, kTile, kTile);
    painter.fillPath(continuousRoundedRect(tile, 6), active ? look.accent() : look.trackFill());
    Symbols::draw(painter, preset_.symbol, tile.center(), 10.5, active ? QColor(Qt::white) : look.accent(),
                  QFont::DemiBold);

    const qreal nameX = tile.right() + kPresetSpacing;
    // While active, room is kept at the right for the check mark and a spacing.
    const qreal checkWidth = active ? kCheckPoints + kPresetSpacing : 0;
    // Example at width 150 while active: nameX = 8 + 22 + 6 = 36, nameWidth = 150 - 8 - 17 - 2 -
    // 36 = 87.
    const qreal nameWidth = std::max<qreal>(0, width() - kPresetPaddingH - checkWidth - 2 - nameX);
    const QFont::Weight weight = active ? QFont::Bold : QFont::Medium;
    painter.setPen(look.primary());
    KelvFont::drawText(painter, QRectF(nameX, 0, nameWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                       KelvFont::elided(nameText(), nameWidth, kPresetNamePoints, weight), kPresetNamePoints, weight);
    if (active)
        Symbols::draw(painter, "checkmark.circle.fill", QPointF(width() - kPresetPaddingH - kCheckPoints / 2, centreY),
                      kCheckPoints, look.accent());
}

}  // namespace kelvane
