/*
 * Builds the pose each tour step shows and blends two poses for the spring animation. forStep sets
 * every field from the step alone: positions from fixed tables, the current step's capsule wide,
 * each replica section lit only when it is the step's own or the first step is shown, and the
 * glows and outline accent switched fully on or off. mix interpolates field by field; the callout,
 * opacities and glows are clamped to 0...1 and capsule widths kept at 0 or more, while rowTop and
 * bubbleTop follow an overshooting t unclamped.
 */
#include "onboarding/TourStepPose.hpp"

#include <algorithm>

namespace kelvane {

namespace {

constexpr double kDimmedSectionOpacity = 0.28;

// Exact at both ends.
qreal lerp(qreal from, qreal to, qreal t) {
    // Written as from*(1-t)+to*t rather than from+(to-from)*t, so t=0 gives `from` and t=1 gives
    // `to` exactly, and a finished mix reproduces the target pose bit for bit.
    return from * (1 - t) + to * t;
}

qreal unit(qreal value) {
    // Catches the spring's overshoot: lerp(0.28, 1, 1.05) is 1.036, which becomes 1.
    return std::clamp<qreal>(value, 0, 1);
}

qreal lit(bool on) {
    return on ? 1 : 0;
}

}  // namespace

double sectionOpacity(OnboardingStep current, OnboardingStep section) {
    // On the first step no section is dimmed, whichever one is asked about.
    if (current == OnboardingStep::menuBarLocator) return 1;
    return current == section ? 1 : kDimmedSectionOpacity;
}

TourStepPose TourStepPose::forStep(OnboardingStep step) {
    const bool first = step == OnboardingStep::menuBarLocator;
    TourStepPose pose;
    pose.callout = lit(first);
    pose.rowTop = first ? kRowTopFirstStep : kRowTop;
    // Indexed by the step's raw value, so the step must have a raw value from 0 to 3, one for each
    // of the table's four entries.
    pose.bubbleTop = kBubbleTopPadding[static_cast<std::size_t>(rawValue(step))];
    // Capsule i is wide only when i equals the step's raw value; on raw step 2 the widths are 8,
    // 8, 20, 8.
    for (std::size_t i = 0; i < pose.capsuleWidths.size(); ++i)
        pose.capsuleWidths[i] = static_cast<int>(i) == rawValue(step) ? kCurrentCapsuleWidth : kCapsuleWidth;
    // The header belongs to the settings step, the daemon card to the helper step and the cooling
    // block to the modes step.
    pose.headerOpacity = sectionOpacity(step, OnboardingStep::settingsAndFinish);
    pose.daemonOpacity = sectionOpacity(step, OnboardingStep::helperService);
    pose.coolingOpacity = sectionOpacity(step, OnboardingStep::coolingModes);
    pose.chipsOpacity = first ? 1 : kDimmedChipsOpacity;
    pose.headerGlow = lit(step == OnboardingStep::settingsAndFinish);
    pose.daemonGlow = lit(step == OnboardingStep::helperService);
    pose.coolingGlow = lit(step == OnboardingStep::coolingModes);
    pose.outlineAccent = lit(first);
    return pose;
}

TourStepPose TourStepPose::mix(const TourStepPose& from, const TourStepPose& to, qreal t) {
    TourStepPose pose;
    pose.callout = unit(lerp(from.callout, to.callout, t));
    // Positions are not clamped, so the row and the bubble overshoot along with the spring.
    pose.rowTop = lerp(from.rowTop, to.rowTop, t);
    pose.bubbleTop = lerp(from.bubbleTop, to.bubbleTop, t);
    for (std::size_t i = 0; i < pose.capsuleWidths.size(); ++i)
        pose.capsuleWidths[i] = std::max<qreal>(0, lerp(from.capsuleWidths[i], to.capsuleWidths[i], t));
    pose.headerOpacity = unit(lerp(from.headerOpacity, to.headerOpacity, t));
    pose.daemonOpacity = unit(lerp(from.daemonOpacity, to.daemonOpacity, t));
    pose.coolingOpacity = unit(lerp(from.coolingOpacity, to.coolingOpacity, t));
    pose.chipsOpacity = unit(lerp(from.chipsOpacity, to.chipsOpacity, t));
    pose.headerGlow = unit(lerp(from.headerGlow, to.headerGlow, t));
    pose.daemonGlow = unit(lerp(from.daemonGlow, to.daemonGlow, t));
    pose.coolingGlow = unit(lerp(from.coolingGlow, to.coolingGlow, t));
    pose.outlineAccent = unit(lerp(from.outlineAccent, to.outlineAccent, t));
    return pose;
}

}  // namespace kelvane
