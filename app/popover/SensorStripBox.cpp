/*
 * Stacks a chip row over a probe card inside a rounded box, choosing what shows from AppState's
 * temperature display mode. cardProgress_ runs from 0 to 1 and scales the card's share of the
 * height, so contentHeight changes while cardAnimation_ runs. The animation's valueChanged handler
 * stores the progress and calls refresh. modeChanged slides only when animateNextModeChange was
 * called and the window is visible; otherwise it jumps. The Corners overlay, raised in relayout,
 * paints the outside of the rounded corners and the border over everything.
 */
#include "popover/SensorStripBox.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "history/MenuBarThermalProbeCard.hpp"
#include "popover/PopoverDraftState.hpp"
#include "popover/PopoverDrawing.hpp"
#include "popover/TempChipRow.hpp"
#include "state/AppState.hpp"
#include "theme/CachedShape.hpp"
#include "theme/KelvEasing.hpp"

namespace kelvane {

namespace {

constexpr qreal kDividerInset = 10;

}  // namespace

// Laid over the box: paints the panel's background outside the rounded
// corners (so the card's hover fill ends on the curve, smoothly), then the
// box's border.
class SensorStripBox::Corners final : public QWidget {
public:
    Corners(AppState& state, QWidget* parent) : QWidget(parent), state_(state) {
        // The overlay lets clicks and hovers reach the chips and card beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The inside is left transparent, the area outside the curve gets the window colour, and
        // the border is 0.8 wide.
        paintCachedRoundedRect(painter, QRectF(rect()), kCornerRadius, Qt::transparent,
                               state_.surface().cardBorder(colorSchemeOf(*this)), 0.8,
                               {.subPixel = true, .outside = palette().color(QPalette::Window)});
    }

private:
    AppState& state_;
};

SensorStripBox::SensorStripBox(AppState& state, PopoverDraftState& drafts, std::function<void()> openSensors,
                               QWidget* parent)
    : PopoverSection(state, parent),
      chips_(new TempChipRow(state, drafts, this)),
      card_(new MenuBarThermalProbeCard(state, true, std::move(openSensors), this)),
      corners_(new Corners(state, this)),
      cardAnimation_(new QVariantAnimation(this)) {
    chips_->setObjectName(QStringLiteral("tempChipRow"));
    card_->setObjectName(QStringLiteral("probeCard"));
    cardAnimation_->setObjectName(QStringLiteral("cardReveal"));
    cardAnimation_->setDuration(kRevealMs);
    cardAnimation_->setEasingCurve(KelvEasing::easeInOut());
    connect(cardAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        // A slide that ticks while the window is hidden is stopped, so it never runs unseen.
        if (!window()->isVisible()) cardAnimation_->stop();
        // Once stopped the state is no longer Running, so progress snaps to the mode's target
        // instead of a mid-slide value.
        cardProgress_ = cardAnimation_->state() == QAbstractAnimation::Running ? value.toReal() : showsCard() ? 1 : 0;
        refresh();
    });
    // The starting progress matches the mode, with no slide.
    cardProgress_ = showsCard() ? 1 : 0;
    connect(&state_, &AppState::menuBarTempDisplayModeChanged, this, &SensorStripBox::modeChanged);
    refreshOn({&AppState::lookChanged});
    sync();
}

bool SensorStripBox::showsChips() const {
    return state_.menuBarTempDisplayMode() != MenuBarTempDisplayMode::probeOnly;
}

bool SensorStripBox::showsDivider() const {
    return state_.menuBarTempDisplayMode() == MenuBarTempDisplayMode::both;
}

bool SensorStripBox::showsCard() const {
    return state_.menuBarTempDisplayMode() != MenuBarTempDisplayMode::sensorsOnly;
}

qreal SensorStripBox::chipsHeight() const {
    return showsChips() ? chips_->rowHeight() : 0;
}

qreal SensorStripBox::cardPartHeight() const {
    // The 1-pt divider is counted with the card and scaled along with it, for example a card hint
    // of 80 in both mode at progress 0.5 gives 40.5.
    return ((showsDivider() ? 1 : 0) + card_->sizeHint().height()) * cardProgress_;
}

qreal SensorStripBox::contentHeight(qreal) const {
    return chipsHeight() + cardPartHeight();
}

void SensorStripBox::modeChanged() {
    const qreal target = showsCard() ? 1 : 0;
    // The flag is used up by every mode change, animated or not, so it covers one change only.
    const bool animate = animateNext_ && window()->isVisible();
    animateNext_ = false;
    // A new slide starts from the current progress, so a reversal mid-slide continues from where
    // the card is.
    cardAnimation_->stop();
    if (animate && cardProgress_ != target) {
        cardAnimation_->setStartValue(cardProgress_);
        cardAnimation_->setEndValue(target);
        cardAnimation_->start();
    } else {
        cardProgress_ = target;
    }
    refresh();
}

void SensorStripBox::sync() {
    chips_->setVisible(showsChips());
    // The card stays visible while its progress is above zero, so it can slide out.
    card_->setVisible(cardProgress_ > 0 || showsCard());
}

void SensorStripBox::relayout() {
    const qreal chips = chipsHeight();
    chips_->setGeometry(popover::snapped(QRectF(0, 0, width(), chips)));
    // The card keeps its full height below the chips and divider. The box's height, scaled by
    // progress, is what cuts it off during a slide.
    const qreal cardTop = chips + (showsDivider() ? 1 : 0);
    card_->setGeometry(popover::snapped(QRectF(0, cardTop, width(), card_->sizeHint().height())));
    corners_->setGeometry(rect());
    // Raising puts the overlay's corners and border above the chips and card.
    corners_->raise();
}

void SensorStripBox::hideEvent(QHideEvent* event) {
    PopoverSection::hideEvent(event);
    // Nothing slides unseen: the card is where the mode puts it.
    if (cardAnimation_->state() == QAbstractAnimation::Running) {
        cardAnimation_->stop();
        cardProgress_ = showsCard() ? 1 : 0;
        refresh();
    }
}

void SensorStripBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const ColorScheme system = colorSchemeOf(*this);
    paintCachedRoundedRect(painter, QRectF(rect()), kCornerRadius, state_.surface().cardFill(system), {}, 0,
                           {.subPixel = true});
    // The divider is one point high at the chips' bottom, inset 10 pt on each side.
    if (showsDivider() && showsChips())
        painter.fillRect(QRectF(kDividerInset, chipsHeight(), width() - 2 * kDividerInset, 1),
                         state_.surface().dividerColor(system));
}

}  // namespace kelvane
