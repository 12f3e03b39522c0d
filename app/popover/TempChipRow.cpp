/*
 * Draws a row of temperature chips inside a button, or a centred notice in their place when there
 * are no chips and the sensors are unreadable. The constructor wires AppState signals:
 * sensorsChanged re-derives the chips through syncChips, which asks for a new layout only when the
 * row height changes, while language and look changes only repaint. A click flips the draft
 * state's show-all-sensors flag. Entering and leaving drive a BlendAnimator whose value tints the
 * background, and the same events set the draft's hovering flag. Hiding switches both off.
 */
#include "popover/TempChipRow.hpp"

#include <algorithm>

#include <QPainter>

#include "popover/PopoverDraftState.hpp"
#include "popover/PopoverDrawing.hpp"
#include "popover/PopoverRules.hpp"
#include "state/AppState.hpp"
#include "theme/BlendAnimator.hpp"
#include "theme/KelvControlLook.hpp"
#include "theme/KelvEasing.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane {

namespace {

const TextStyle kTempName{9.5, QFont::Medium};
const TextStyle kTempValue{13.5, QFont::Bold, KelvFont::Design::monospaced};
const TextStyle kNotice{10.5, QFont::Normal};
constexpr qreal kColumnSpacing = 2.5;
constexpr qreal kStrokeWidth = 16;
constexpr qreal kStrokeHeight = 2.5;
constexpr qreal kTempDividerHeight = 24;
constexpr int kHoverMs = 120;

// Stacked name line, spacing, value line, spacing and stroke; rowHeight adds the vertical padding
// on both sides.
qreal columnHeight() {
    return kTempName.lineHeight() + kColumnSpacing + kTempValue.lineHeight() + kColumnSpacing + kStrokeHeight;
}

}  // namespace

// With chips the height depends only on the column, not on how many chips there are. Without chips
// it is padding plus a notice line only when noticeText is non-empty, so an empty row still keeps
// 2 × 7.5 = 15.
qreal TempChipRow::rowHeight() const {
    if (!chips_.empty()) return 2 * kPaddingV + columnHeight();
    return 2 * kPaddingV + (noticeText().isEmpty() ? 0 : kNotice.lineHeight());
}

QString TempChipRow::noticeText() const {
    // A notice appears only when there are no chips and the state reports the sensors unreadable;
    // any chip suppresses it.
    if (!chips_.empty() || !state_.sensorsUnreadable()) return QString();
    return state_.l10n().temperaturesUnreadable();
}

TempChipRow::TempChipRow(AppState& state, PopoverDraftState& drafts, QWidget* parent)
    : QAbstractButton(parent),
      state_(state),
      drafts_(drafts),
      hover_(new BlendAnimator(QStringLiteral("hover"), kHoverMs, KelvEasing::easeInOut(), this)) {
    // Needed for Qt to deliver the enter and leave events that drive the hover animator.
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::TabFocus);
    connect(hover_, &BlendAnimator::valueChanged, this, qOverload<>(&QWidget::update));
    // Clicking only toggles the draft flag; the row itself draws nothing different for it.
    connect(this, &QAbstractButton::clicked, this, [this] { drafts_.setShowAllSensors(!drafts_.showAllSensors()); });
    connect(&state_, &AppState::sensorsChanged, this, &TempChipRow::syncChips);
    // Relayouts and repaints without touching chips_, since rowHeight and the notice read the
    // state again when asked.
    connect(&state_, &AppState::smcOutOfReachChanged, this, [this] {
        updateGeometry();
        update();
    });
    for (auto changed : {&AppState::languageChanged, &AppState::lookChanged})
        connect(&state_, changed, this, qOverload<>(&QWidget::update));
    // Initial fill, so chips_ holds the current readings before the first paint.
    syncChips();
}

void TempChipRow::syncChips() {
    std::vector<TemperatureReading> chips = popover::chipReadings(state_.sensors());
    // Every poll publishes the readings; only new values repaint.
    if (chips == chips_) return;
    // Height is read before the swap so that a layout pass is requested only when chips_ goes to
    // or from empty. Three chips becoming two keeps the height and just repaints.
    const qreal height = rowHeight();
    chips_ = std::move(chips);
    if (rowHeight() != height) updateGeometry();
    update();
}

qreal TempChipRow::hoverBlend() const {
    return hover_->value();
}

QStringList TempChipRow::valueTexts() const {
    QStringList texts;
    // Same formatting as paintEvent uses for the value line, so the texts match what is drawn.
    for (const TemperatureReading& reading : chips_) texts << popover::wholeDegrees(reading.celsius);
    return texts;
}

void TempChipRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppearanceSurface surface = state_.surface();
    const ColorScheme system = colorSchemeOf(*this);
    const ColorScheme appearance = surface.effectiveScheme(system);
    // The tint's opacity follows the animator's value; at 0 the fill is skipped.
    if (hover_->value() > 0) painter.fillRect(rect(), atOpacity(surface.cardHoverFill(system), hover_->value()));
    const L10n l10n = state_.l10n();
    // The notice branch returns early, so chips are never drawn alongside it.
    if (const QString notice = noticeText(); !notice.isEmpty()) {
        const popover::FittedLine line = popover::fitLine(notice, kNotice, width() - 2 * kPaddingH);
        popover::drawLine(painter, QRectF(kPaddingH, kPaddingV, width() - 2 * kPaddingH, kNotice.lineHeight()),
                          line.text, line.style, secondaryColor(appearance), Qt::AlignHCenter);
        return;
    }
    if (chips_.empty()) return;

    const auto n = static_cast<qreal>(chips_.size());
    const qreal inner = width() - 2 * kPaddingH;
    // The inner width is split into n equal cells with n − 1 one-point gaps. Inner 200 and 4 chips
    // give (200 − 3) / 4 = 49.25 per cell, with cells starting at 4, 54.25, 104.5 and 154.75.
    const qreal cell = (inner - (n - 1)) / n;  // 1-pt dividers between the chips
    const qreal top = kPaddingV;
    const qreal centreY = height() / 2.0;
    const QColor divider = surface.dividerColor(system);
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const qreal left = kPaddingH + static_cast<qreal>(i) * (cell + 1);
        // Each divider fills the one-point gap just left of its cell, centred on the widget's
        // height rather than on the text column.
        if (i > 0) painter.fillRect(QRectF(left - 1, centreY - kTempDividerHeight / 2, 1, kTempDividerHeight), divider);
        const TemperatureReading& reading = chips_[i];
        // One colour per reading drives both the value text, through the surface, and the stroke
        // below it.
        const QColor c = temperatureColor(reading.celsius);
        const popover::FittedLine name = popover::fitLine(l10n.shortSensorName(reading.id), kTempName, cell);
        popover::drawLine(painter, QRectF(left, top, cell, kTempName.lineHeight()), name.text, name.style,
                          secondaryColor(appearance), Qt::AlignHCenter);
        const qreal valueTop = top + kTempName.lineHeight() + kColumnSpacing;
        // fitLine returns the text and style that are drawn within the cell width; the name line
        // is handled the same way.
        const popover::FittedLine value = popover::fitLine(popover::wholeDegrees(reading.celsius), kTempValue, cell);
        popover::drawLine(painter, QRectF(left, valueTop, cell, kTempValue.lineHeight()), value.text, value.style,
                          surface.textColor(c, system), Qt::AlignHCenter);
        const qreal strokeTop = valueTop + kTempValue.lineHeight() + kColumnSpacing;
        // The stroke is centred in the cell. With a cell of 49.25 its left edge is left + (49.25 −
        // 16) / 2 = left + 16.625; it is drawn as a capsule at 70% of the temperature colour.
        painter.fillPath(capsule(QRectF(left + (cell - kStrokeWidth) / 2, strokeTop, kStrokeWidth, kStrokeHeight)),
                         atOpacity(c, 0.7));
    }
}

void TempChipRow::enterEvent(QEnterEvent* event) {
    hover_->setOn(true);
    // The draft state's hovering flag mirrors the pointer, set here and cleared on leave or hide.
    drafts_.setHoveringTempsStrip(true);
    QAbstractButton::enterEvent(event);
}

void TempChipRow::leaveEvent(QEvent* event) {
    hover_->setOn(false);
    drafts_.setHoveringTempsStrip(false);
    QAbstractButton::leaveEvent(event);
}

void TempChipRow::hideEvent(QHideEvent* event) {
    hover_->setOn(false);
    // Hiding clears the hover in both the animator and the draft state, so a row hidden under the
    // pointer keeps no tint or flag.
    KelvControlLook::settle(*hover_);
    drafts_.setHoveringTempsStrip(false);
    QAbstractButton::hideEvent(event);
}

}  // namespace kelvane
