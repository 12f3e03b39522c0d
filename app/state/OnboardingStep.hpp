#pragma once

#include <array>
#include <optional>

namespace kelvane {

// The step the first-run tour shows; travels as its integer raw value.
enum class OnboardingStep : int {
    menuBarLocator = 0,
    helperService = 1,
    coolingModes = 2,
    settingsAndFinish = 3,
};

// Every step, in the tour's order.
inline constexpr std::array<OnboardingStep, 4> allOnboardingSteps = {
    OnboardingStep::menuBarLocator, OnboardingStep::helperService, OnboardingStep::coolingModes,
    OnboardingStep::settingsAndFinish};

// 0...3; any other integer gives nothing.
std::optional<OnboardingStep> onboardingStepFromRaw(long long rawValue);
inline int rawValue(OnboardingStep step) { return static_cast<int>(step); }

}  // namespace kelvane
