/*
 * Keeps a row of speed chips in step with the shared draft range. sync asks popover::quickRpmChips
 * for the speeds between the range's ends, grows or shrinks the chip list to match, then restyles
 * and relights every chip. placeChips splits the width into equal cells, both after a rebuild and
 * on each resize. Draft changes, fan, preset and look changes, and palette changes all lead back
 * into sync.
 */
#include "popover/QuickSpeedChipRow.hpp"

#include <cmath>

#include <QEvent>

#include "curves/FanPreset.hpp"
#include "popover/PopoverDraftState.hpp"
#include "popover/PopoverDrawing.hpp"
#include "popover/PopoverRules.hpp"
#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"
#include "theme/KelvCapsulePill.hpp"

namespace kelvane {

namespace {

constexpr qreal kPoints = 9.8;
constexpr qreal kSpeedChipPaddingV = 3.8;
constexpr qreal kSpeedChipSpacing = 6;

}  // namespace

qreal QuickSpeedChipRow::rowHeight() {
    // The text line is 1.2 times the point size, plus the padding above and below: 9.8 × 1.2 + 2 ×
    // 3.8 = 19.36.
    return kPoints * 1.2 + 2 * kSpeedChipPaddingV;
}

QuickSpeedChipRow::QuickSpeedChipRow(AppState& state, PopoverDraftState& drafts, QWidget* parent)
    : QWidget(parent), state_(state), drafts_(drafts) {
    // The fixed vertical policy keeps layouts from stretching the row past rowHeight.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&drafts_, &PopoverDraftState::draftsChanged, this, &QuickSpeedChipRow::sync);
    for (auto changed : {&AppState::fansChanged, &AppState::activePresetIDChanged, &AppState::lookChanged})
        connect(&state_, changed, this, &QuickSpeedChipRow::sync);
    // The first sync builds the chips before the row is ever shown.
    sync();
}

QSize QuickSpeedChipRow::sizeHint() const {
    // The height is rounded up, so 19.36 becomes 20. The width of 200 is only a preference under
    // the Preferred policy.
    return {200, static_cast<int>(std::ceil(rowHeight()))};
}

void QuickSpeedChipRow::sync() {
    const popover::SpeedRange range = drafts_.sharedRange();
    const std::vector<double> speeds = popover::quickRpmChips(range.min, range.max);
    // Chips are rebuilt only when the list of speeds differs. The same speeds keep the existing
    // chips.
    const bool rebuilt = speeds != speeds_;
    if (rebuilt) {
        speeds_ = speeds;
        // Surplus chips are hidden at once, but deleteLater defers their destruction to the event
        // loop.
        while (chips_.size() > speeds_.size()) {
            chips_.back()->hide();
            chips_.back()->deleteLater();
            chips_.pop_back();
        }
        while (chips_.size() < speeds_.size()) {
            auto* chip = new KelvCapsulePill(this);
            // The click handler captures the chip's slot, not its speed. It reads speeds_[index]
            // at click time, so a chip kept across a rebuild applies its new speed, and the bounds
            // check drops a click for a slot that no longer has a speed.
            const std::size_t index = chips_.size();
            chip->setObjectName(QStringLiteral("quickChip%1").arg(index));
            chip->setTextFont(kPoints, KelvFont::Design::monospaced);
            chip->setPadding(0, kSpeedChipPaddingV);
            chip->setPressFeedback(true);
            connect(chip, &QAbstractButton::clicked, this, [this, index] {
                if (index < speeds_.size()) drafts_.chooseQuickSpeed(speeds_[index]);
            });
            chip->show();
            chips_.push_back(chip);
        }
        // Geometry changes only on a rebuild. Otherwise resizeEvent places the chips.
        placeChips();
    }
    const ColorScheme scheme = popover::schemeOf(*this, state_.surface());
    const QColor accent = state_.accentColor();
    const KelvPillLook plain{{{state_.surface().trackFill(colorSchemeOf(*this))}}, secondaryColor(scheme), {}, 0,
                             QFont::Medium};
    const KelvPillLook lit{{{accent}}, Qt::white, {}, 0, QFont::Bold};
    // A chip can light only while the default gentle preset is active, as popover::chipLit takes
    // it.
    const bool gentle = state_.activePresetID() == FanPreset::defaultGentleID();
    // Every poll lands here: only a real change of look is passed on.
    const bool newLooks = plain != plainLook_ || lit != litLook_ || rebuilt;
    plainLook_ = plain;
    litLook_ = lit;
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        KelvCapsulePill* chip = chips_[i];
        chip->setLabel(NumberFormat::whole(speeds_[i]) + QStringLiteral(" RPM"));
        // New chips have no looks yet, so a rebuild also forces setLooks.
        if (newLooks) {
            chip->setLooks(plain, lit);
            chip->setAccent(accent);
        }
        chip->setSelected(popover::chipLit(speeds_[i], drafts_.sliderDraftRPM(), gentle));
    }
}

void QuickSpeedChipRow::placeChips() {
    const auto n = static_cast<qreal>(chips_.size());
    if (n == 0) return;
    // Gaps come out of the width first, for example a width of 200 with three chips gives (200 −
    // 12) / 3 ≈ 62.67, so the chips start at x = 0, 68.67 and 137.33.
    const qreal cell = (width() - kSpeedChipSpacing * (n - 1)) / n;
    for (std::size_t i = 0; i < chips_.size(); ++i)
        chips_[i]->setGeometry(
            popover::snapped(QRectF(static_cast<qreal>(i) * (cell + kSpeedChipSpacing), 0, cell, rowHeight())));
}

void QuickSpeedChipRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeChips();
}

void QuickSpeedChipRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The plain look depends on this widget's colour scheme, so a palette change restyles the
    // chips.
    if (event->type() == QEvent::PaletteChange) sync();
}

}  // namespace kelvane
