/*
 * Paints the tour's header row: a rounded accent badge with the step text at the left, and four
 * progress capsules packed against the right edge. The widget keeps its own step and capsule
 * widths, both set by the bubble, and repaints only when one of them actually changes. The
 * capsules can be hidden, or left out of paints without a repaint, so the bubble can draw them
 * itself through paintCapsules() over its pictures.
 */
#include "onboarding/CoachMarkHeader.hpp"

#include <cmath>

#include <QPainter>

#include "onboarding/TourLook.hpp"
#include "onboarding/TourStepPose.hpp"
#include "onboarding/TourStepTexts.hpp"
#include "state/AppState.hpp"
#include "theme/HoverCardHighlight.hpp"
#include "theme/KelvFont.hpp"
#include "theme/SquirclePath.hpp"

namespace kelvane {

namespace {

constexpr qreal kBadgePoints = 10;
constexpr qreal kBadgePaddingH = 8;
constexpr qreal kBadgePaddingV = 3;
constexpr qreal kCapsuleHeight = 4.5;
constexpr qreal kCapsuleSpacing = 5;
constexpr qreal kOtherCapsuleOpacity = 0.18;

qreal badgeTextHeight() {
    return KelvFont::lineHeight(kBadgePoints);
}

}  // namespace

CoachMarkHeader::CoachMarkHeader(AppState& state, QWidget* parent)
    : QWidget(parent), state_(state), step_(state.onboardingStep()) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The widths start from the pose of the state's current step, so the first paint matches that
    // step before any spring sets them.
    widths_ = TourStepPose::forStep(step_).capsuleWidths;
    connectLookChanges(state_, this, [this] { update(); });
}

void CoachMarkHeader::setStep(OnboardingStep step) {
    if (step == step_) return;
    step_ = step;
    update();
}

void CoachMarkHeader::setCapsulesShown(bool shown) {
    if (shown == capsulesShown_) return;
    capsulesShown_ = shown;
    update();
}

void CoachMarkHeader::setCapsuleWidths(const std::array<qreal, 4>& widths) {
    if (widths == widths_) return;
    widths_ = widths;
    update();
}

QRectF CoachMarkHeader::badgeRect() const {
    const QString text = stepBadgeText(step_, state_.l10n());
    // The badge is as wide as the measured heavy rounded text plus padding, and centred vertically
    // in the row.
    const qreal width = KelvFont::advance(text, kBadgePoints, KelvFont::heavy, KelvFont::Design::rounded) + 2 * kBadgePaddingH;
    const qreal height = badgeTextHeight() + 2 * kBadgePaddingV;
    return {0, (this->height() - height) / 2, width, height};
}

QRectF CoachMarkHeader::capsuleRect(int index) const {
    qreal right = width();
    // Capsules are packed from the right edge. Index 3 ends at width(); index 2 ends at width() −
    // (widths[3] + 5); and so on leftwards.
    for (int i = static_cast<int>(widths_.size()) - 1; i > index; --i) right -= widths_[static_cast<std::size_t>(i)] + kCapsuleSpacing;
    const qreal w = widths_[static_cast<std::size_t>(index)];
    return {right - w, (height() - kCapsuleHeight) / 2, w, kCapsuleHeight};
}

QSize CoachMarkHeader::sizeHint() const {
    // The row is exactly as tall as the badge, rounded up to whole pixels.
    return {268, static_cast<int>(std::ceil(badgeTextHeight() + 2 * kBadgePaddingV))};
}

void CoachMarkHeader::paintEvent(QPaintEvent*) {
    const TourLook look = TourLook::of(state_, *this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF badge = badgeRect();
    painter.fillPath(capsule(badge), look.accent());
    painter.setPen(Qt::white);
    KelvFont::drawText(painter, badge, Qt::AlignCenter, stepBadgeText(step_, look.l10n), kBadgePoints,
                       KelvFont::heavy, KelvFont::Design::rounded);
    // Both flags must allow it: one repaints when changed, the other silently suppresses the
    // capsules for a picture.
    if (capsulesShown_ && !capsulesLeftOut_) paintCapsules(painter);
}

void CoachMarkHeader::paintCapsules(QPainter& painter) const {
    const TourLook look = TourLook::of(state_, *this);
    // save() and restore() keep the render hint from leaking, because the bubble calls this on its
    // own painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor other = atOpacity(look.primary(), kOtherCapsuleOpacity);
    const qreal span = TourStepPose::kCurrentCapsuleWidth - TourStepPose::kCapsuleWidth;
    for (int i = 0; i < static_cast<int>(widths_.size()); ++i) {
        const QRectF bar = capsuleRect(i);
        // Mid-spring a capsule is as much the accent as it is long.
        const qreal current = std::clamp((bar.width() - TourStepPose::kCapsuleWidth) / span, 0.0, 1.0);
        painter.fillPath(capsule(bar), blendColors(other, look.accent(), current));
    }
    painter.restore();
}

}  // namespace kelvane
