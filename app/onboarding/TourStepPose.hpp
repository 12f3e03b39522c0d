#pragma once

#include <array>

#include <QtGlobal>

#include "state/OnboardingStep.hpp"

namespace kelvane {

// The opacity of the replica section that belongs to `section` while the
// tour shows `current`: everything is lit on the first step, afterwards only
// the current step's section.
double sectionOpacity(OnboardingStep current, OnboardingStep section);

// Where the tour's pieces stand and how lit they are on one step. The
// spring moves the presented pose from the one it had towards the new
// step's, so a step change never jumps, even in the middle of another.
struct TourStepPose {
    // Tour row and bubble, in points from the window's top edge.
    static constexpr qreal kRowTopFirstStep = 58;
    static constexpr qreal kRowTop = 34;
    static constexpr std::array<qreal, 4> kBubbleTopPadding = {12, 54, 148, 4};
    // Progress capsules of the bubble's header.
    static constexpr qreal kCurrentCapsuleWidth = 20;
    static constexpr qreal kCapsuleWidth = 8;
    // The sensor chips stay dimmed on every step but the first.
    static constexpr qreal kDimmedChipsOpacity = 0.32;

    qreal callout = 0;     // the menu-bar callout: 0 gone above the top edge, 1 in place
    qreal rowTop = 0;
    qreal bubbleTop = 0;   // the bubble's own top padding within the row
    std::array<qreal, 4> capsuleWidths{};
    // Opacities of the replica's header, daemon card, cooling-mode block and chips.
    qreal headerOpacity = 1;
    qreal daemonOpacity = 1;
    qreal coolingOpacity = 1;
    qreal chipsOpacity = 1;
    // How much of each glow is drawn (header buttons, daemon card, cooling-mode block).
    qreal headerGlow = 0;
    qreal daemonGlow = 0;
    qreal coolingGlow = 0;
    // The panel's outline and shadow: 1 the accent of the first step, 0 the plain one.
    qreal outlineAccent = 0;

    static TourStepPose forStep(OnboardingStep step);
    // `from` moved `t` of the way to `to`; `t` may overshoot 1 a little
    // (the spring), opacities and glows stay within 0...1.
    static TourStepPose mix(const TourStepPose& from, const TourStepPose& to, qreal t);

    bool operator==(const TourStepPose&) const = default;
};

}  // namespace kelvane
