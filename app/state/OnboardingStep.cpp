/*
 * Turns a stored or sent integer back into an onboarding step, and gives nothing for an integer
 * outside 0 to 3.
 */
#include "state/OnboardingStep.hpp"

namespace kelvane {

std::optional<OnboardingStep> onboardingStepFromRaw(long long rawValue) {
    switch (rawValue) {
        case 0: return OnboardingStep::menuBarLocator;
        case 1: return OnboardingStep::helperService;
        case 2: return OnboardingStep::coolingModes;
        case 3: return OnboardingStep::settingsAndFinish;
        // A negative value or one past the last step lands here, so bad stored data yields no step
        // at all rather than a wrong one.
        default: return std::nullopt;
    }
}

}  // namespace kelvane
