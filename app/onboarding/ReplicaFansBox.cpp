/*
 * Draws the tour replica's fans box and drives its quick constant slider. Each slider move is
 * snapped into draftRPM_ through snappedDraft; editingEnded runs released, which either hands the
 * draft to AppState::updateQuickConstantRPM or, while no daemon runs, sets notApplied_ and puts
 * the draft back. followStoredSpeed pulls the draft back to the stored quick speed whenever the
 * slider is not held, and it runs again after store changes, fan changes and releases.
 * heightForWidth, resizeEvent (which places the slider) and paintEvent all use one layout:
 * fanCount_ rows, then the notice, the label row and the slider.
 */
#include "onboarding/ReplicaFansBox.hpp"

#include <algorithm>
#include <cmath>

#include <QEvent>
#include <QPainter>

#include "onboarding/TourLook.hpp"
#include "state/AppState.hpp"
#include "text/NumberFormat.hpp"
#include "theme/InsetBorder.hpp"
#include "theme/KelvFont.hpp"
#include "theme/KelvSlider.hpp"
#include "theme/KelvText.hpp"
#include "theme/SquirclePath.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

namespace {

constexpr qreal kFansPadding = 9.5;
constexpr qreal kFansCornerRadius = 10;
constexpr qreal kLineSpacing = 3;
constexpr qreal kBarHeight = 5;
// The filled part of a bar never gets narrower than this, so a fan at zero progress still shows a
// stub.
constexpr qreal kMinBarWidth = 6;
// Used both as the fan row's font size and as the width of its symbol.
constexpr qreal kFanPoints = 11;
constexpr qreal kRowSpacing = 6;
constexpr qreal kFansLabelPoints = 10;
constexpr qreal kDraftPoints = 10.5;
constexpr qreal kSliderSpacing = 2;
// The panel's words and style for fans that cannot be read.
const TextStyle kNotice{11, QFont::Normal};

// The kit's slider keeps room for its focus ring around the knob; the knob
// lines up with the box's content edges.
constexpr int kSliderRing = 3;

}  // namespace

ReplicaFansBox::ReplicaFansBox(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), slider_(new KelvSlider(this)) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    slider_->setObjectName(QStringLiteral("replicaQuickSlider"));
    slider_->setControlSize(KelvControlSize::small);
    // Every move is snapped against the safe range as it stands now. With a range of 1200 to 6000,
    // a value of 2437 gives 48.74 steps, rounds to 49 and becomes 2450.
    connect(slider_, &KelvSlider::valueChanged, this, [this](double value) {
        setDraftRPM(snappedDraft(value, state_.safeMinAllowedRPM(), state_.safeMaxAllowedRPM()));
    });
    // A new edit clears the last not-applied reason, so the title goes back to its normal words.
    connect(slider_, &KelvSlider::editingStarted, this, [this] {
        notApplied_ = false;
        update();
    });
    connect(slider_, &KelvSlider::editingEnded, this, &ReplicaFansBox::released);
    connectLookChanges(state_, this, [this] { refresh(); });
    connect(&state_, &AppState::languageChanged, this, &ReplicaFansBox::noticeChanged);
    connect(&state_, &AppState::smcOutOfReachChanged, this, &ReplicaFansBox::noticeChanged);
    connect(&state_, &AppState::fansChanged, this, &ReplicaFansBox::fansChanged);
    connect(&state_, &AppState::quickConstantRPMChanged, this, &ReplicaFansBox::followStoredSpeed);
    // Only a daemon that starts running clears the reason. One that stops leaves it as it is.
    connect(&state_, &AppState::helperRunningChanged, this, [this] {
        if (!notApplied_ || !state_.helperRunning()) return;
        notApplied_ = false;
        update();
    });
    // reasonText picks its words from the silence, so a repaint is needed only while a reason is
    // shown.
    connect(&state_, &AppState::helperSilenceChanged, this, [this] {
        if (notApplied_) update();
    });
    // fanCount_ is set before the first layout. After this, fansChanged updates it and lays out
    // again only when the count differs.
    fanCount_ = static_cast<int>(state_.fans().size());
    refresh();
    // Replaces the 2400 default with the stored quick speed, clamped to the range.
    followStoredSpeed();
}

// A non-finite result (NaN or infinite input) falls back to lower. Example: 2475 is 49.5 steps,
// which rounds away to 50 and gives 2500; with upper at 2480 it clamps to 2480, so a clamped draft
// can lie off the 50 grid.
double ReplicaFansBox::snappedDraft(double value, double lower, double upper) {
    const double snapped = NumberFormat::roundedHalfAway(value / kSnapRPM) * kSnapRPM;
    if (!std::isfinite(snapped)) return lower;
    return std::min(std::max(snapped, lower), upper);
}

// The reason exists only after a release that was not applied, until notApplied_ is cleared.
QString ReplicaFansBox::reasonText() const {
    if (!notApplied_) return QString();
    const L10n l10n = state_.l10n();
    // A daemon that runs but is silent needs no enabling: the reason is its silence.
    switch (state_.helperSilence()) {
        case AppState::HelperSilence::busy:
            return l10n.t(QStringLiteral("未生效：本地风扇服务未应答"),
                          QStringLiteral("Not applied: the service does not answer"));
        case AppState::HelperSilence::refused:
            return l10n.t(QStringLiteral("未生效：本地风扇服务拒绝当前用户"),
                          QStringLiteral("Not applied: the service refuses this user"));
        case AppState::HelperSilence::none: break;
    }
    // Reached when the silence is none, so there is no silent daemon to name as the reason.
    return l10n.t(QStringLiteral("未生效：请先开启本地风扇服务"), QStringLiteral("Not applied: enable the fan service first"));
}

// notApplied_ is set before the draft is reset, so the repaint already shows the reason.
void ReplicaFansBox::released() {
    // Without the daemon the tour asks for nothing; the draft goes back to
    // the speed that stands, and the reason shows.
    if (!state_.helperRunning()) {
        notApplied_ = true;
        followStoredSpeed();
        update();
        return;
    }
    // After storing, the draft is read back from the state, so it shows what was actually kept
    // rather than the local value.
    state_.updateQuickConstantRPM(draftRPM_);
    followStoredSpeed();
}

// A held slider is left alone, so a store change does not move the knob during a drag.
void ReplicaFansBox::followStoredSpeed() {
    if (slider_->isHeld()) return;
    const double lower = state_.safeMinAllowedRPM();
    const double upper = state_.safeMaxAllowedRPM();
    const double stored = state_.quickConstantRPM();
    // Example: a stored 7000 with an upper bound of 6000 gives 6000; a stored NaN gives the lower
    // bound.
    setDraftRPM(std::isfinite(stored) ? std::min(std::max(stored, lower), upper) : lower);
}

// truncatedInt may yield no value; then the placeholder is shown instead of a number. Example:
// 2450.9 shows as "2450 RPM".
QString ReplicaFansBox::draftText(double rpm) {
    const auto whole = NumberFormat::truncatedInt(rpm);
    return (whole ? QString::number(*whole) : NumberFormat::kNoValue) + QStringLiteral(" RPM");
}

QString ReplicaFansBox::speedText(double rpm) {
    return NumberFormat::whole(rpm) + QStringLiteral(" RPM");
}

// No snapping or clamping happens here; callers pass a value that is already settled.
void ReplicaFansBox::setDraftRPM(double rpm) {
    draftRPM_ = rpm;
    slider_->setValue(rpm);
    update();
}

// The range moves first, then the slider gets the current draft again. After that,
// followStoredSpeed replaces the draft only if the slider is not held.
void ReplicaFansBox::fansChanged() {
    // The range follows the fans; the draft stays where a held slider has it.
    slider_->setRange(state_.safeMinAllowedRPM(), state_.safeMaxAllowedRPM());
    slider_->setValue(draftRPM_);
    followStoredSpeed();
    const int count = static_cast<int>(state_.fans().size());
    // sliderTop depends on fanCount_, so a different count needs a new layout, not just a repaint.
    if (count != fanCount_) {
        fanCount_ = count;
        noticeChanged();
    }
    update();
}

// updateGeometry reports the new heightForWidth. Calling resizeEvent directly moves the slider
// even when the widget's own size does not change. resizeEvent ignores its argument, so passing
// null is fine there.
void ReplicaFansBox::noticeChanged() {
    updateGeometry();
    resizeEvent(nullptr);
    update();
}

QString ReplicaFansBox::noticeText() const {
    return state_.fansUnreadable() ? state_.l10n().fansUnreadable() : QString();
}

// Runs on look changes: the accent and the safe range are applied to the slider again.
void ReplicaFansBox::refresh() {
    slider_->setAccent(state_.accentColor());
    slider_->setRange(state_.safeMinAllowedRPM(), state_.safeMaxAllowedRPM());
    slider_->setValue(draftRPM_);
    update();
}

// All colours come from TourLook at paint time, so a palette change only needs a repaint.
void ReplicaFansBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

// One fan row is the text band, a 3-point gap, and the 5-point bar under it.
qreal ReplicaFansBox::lineHeight() const {
    const qreal text = std::max({kFanPoints, KelvFont::lineHeight(kFanPoints),
                                 KelvFont::lineHeight(kFanPoints)});
    return text + kLineSpacing + kBarHeight;
}

qreal ReplicaFansBox::labelRowHeight() const {
    return std::max(KelvFont::lineHeight(kFansLabelPoints), KelvFont::lineHeight(kDraftPoints));
}

// The wrap width is kept at least 1 for very narrow boxes, and one row spacing is added under the
// text.
qreal ReplicaFansBox::noticeHeight(qreal width) const {
    const QString notice = noticeText();
    if (notice.isEmpty()) return 0;
    return KelvText::height(notice, std::max<qreal>(1, width - 2 * kFansPadding), kNotice) + kRowSpacing;
}

// Top padding, then each fan row with its spacing, the notice, the label row, and a 2-point gap.
qreal ReplicaFansBox::sliderTop(qreal width) const {
    return kFansPadding + fanCount_ * (lineHeight() + kRowSpacing) + noticeHeight(width) + labelRowHeight() +
           kSliderSpacing;
}

// The bar fills the bottom of row `index` across the full content width.
QRectF ReplicaFansBox::barRect(int index) const {
    const qreal top = kFansPadding + index * (lineHeight() + kRowSpacing) + lineHeight() - kBarHeight;
    return {kFansPadding, top, std::max<qreal>(0, width() - 2 * kFansPadding), kBarHeight};
}

// Rounded up so that a fractional layout never cuts off the bottom padding.
int ReplicaFansBox::heightForWidth(int width) const {
    return static_cast<int>(std::ceil(sliderTop(width) + slider_->sizeHint().height() + kFansPadding));
}

QSize ReplicaFansBox::sizeHint() const {
    return {298, heightForWidth(298)};
}

// The slider is widened by the ring on each side so its knob travel meets the content edges. At
// width 298: x = 10 - 3 = 7, width = 279 + 6 = 285.
void ReplicaFansBox::resizeEvent(QResizeEvent*) {
    slider_->setGeometry(
        static_cast<int>(std::lround(kFansPadding)) - kSliderRing, static_cast<int>(std::lround(sliderTop(width()))),
        static_cast<int>(std::lround(width() - 2 * kFansPadding)) + 2 * kSliderRing, slider_->sizeHint().height());
}

void ReplicaFansBox::paintEvent(QPaintEvent*) {
    const TourLook look = TourLook::of(state_, *this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    painter.fillPath(continuousRoundedRect(bounds, kFansCornerRadius), look.cardFill());
    strokeInside(painter, bounds, kFansCornerRadius, look.cardBorder(), 0.8);

    const FanList& fans = state_.fans();
    const int total = static_cast<int>(fans.size());
    const qreal contentWidth = std::max<qreal>(0, bounds.width() - 2 * kFansPadding);
    const qreal textHeight = lineHeight() - kLineSpacing - kBarHeight;
    const KelvGradient fill = look.palette.accentGradient();
    // Bounded by both counts, so it never reads past the list and never draws rows the layout has
    // no room for.
    for (int i = 0; i < total && i < fanCount_; ++i) {
        const FanSnapshot& fan = fans[static_cast<std::size_t>(i)];
        const qreal top = kFansPadding + i * (lineHeight() + kRowSpacing);
        const qreal centreY = top + textHeight / 2;
        Symbols::draw(painter, "fanblades.fill", QPointF(kFansPadding + kFanPoints / 2, centreY), kFanPoints,
                      look.accent());
        const QString speed = speedText(fan.actualRPM);
        const qreal speedWidth = KelvFont::advance(speed, kFanPoints, QFont::Bold, KelvFont::Design::monospaced);
        const qreal nameX = kFansPadding + kFanPoints + 6;
        // The name gets the space left between the symbol and the right-aligned speed, with a
        // 6-point gap.
        const qreal nameWidth = std::max<qreal>(0, bounds.width() - kFansPadding - speedWidth - 6 - nameX);
        painter.setPen(look.primary());
        KelvFont::drawText(painter, QRectF(nameX, top, nameWidth, textHeight), Qt::AlignLeft | Qt::AlignVCenter,
                           KelvFont::elided(look.l10n.fanName(fan.id, total), nameWidth, kFanPoints, QFont::Medium),
                           kFanPoints, QFont::Medium);
        KelvFont::drawText(painter, QRectF(bounds.width() - kFansPadding - speedWidth, top, speedWidth, textHeight),
                           Qt::AlignRight | Qt::AlignVCenter, speed, kFanPoints, QFont::Bold,
                           KelvFont::Design::monospaced);

        const QRectF bar = barRect(i);
        painter.fillPath(capsule(bar), look.trackFill());
        const QRectF done(bar.left(), bar.top(), std::max(kMinBarWidth, contentWidth * fan.normalizedProgress()),
                          kBarHeight);
        painter.fillPath(capsule(done), fill.over(done));
    }

    // The notice is drawn from the top padding, at the height noticeHeight gives.
    if (const QString notice = noticeText(); !notice.isEmpty()) {
        painter.setPen(look.secondary());
        KelvText::draw(painter, QRectF(kFansPadding, kFansPadding, contentWidth, noticeHeight(bounds.width())),
                       notice, kNotice, 0, Qt::AlignHCenter);
    }

    // Worked back from sliderTop, so the label row always sits directly above the slider.
    const qreal labelTop = sliderTop(bounds.width()) - kSliderSpacing - labelRowHeight();
    const QRectF labelRow(kFansPadding, labelTop, contentWidth, labelRowHeight());
    const QString draft = draftText(draftRPM_);
    const qreal draftWidth = KelvFont::advance(draft, kDraftPoints, QFont::DemiBold, KelvFont::Design::monospaced);
    // A not-applied reason takes the title's place, in orange and medium weight.
    const QString reason = reasonText();
    const QString title = reason.isEmpty()
                              ? look.l10n.t(QStringLiteral("快捷常转目标"), QStringLiteral("Quick Constant Target"))
                              : reason;
    const QFont::Weight titleWeight = reason.isEmpty() ? QFont::Normal : QFont::Medium;
    painter.setPen(reason.isEmpty() ? look.secondary()
                                    : look.palette.textColor(systemOrange(look.scheme), look.scheme));
    // The title is cut short to leave room for the draft figure plus one row spacing.
    KelvFont::drawText(painter, labelRow, Qt::AlignLeft | Qt::AlignVCenter,
                       KelvFont::elided(title, std::max<qreal>(0, contentWidth - draftWidth - kRowSpacing),
                                        kFansLabelPoints, titleWeight),
                       kFansLabelPoints, titleWeight);
    painter.setPen(look.palette.textColor(look.accent(), look.scheme));
    KelvFont::drawText(painter, labelRow, Qt::AlignRight | Qt::AlignVCenter, draft, kDraftPoints, QFont::DemiBold,
                       KelvFont::Design::monospaced);
}

}  // namespace kelvane
