#pragma once

#include <QString>

#include "state/OnboardingStep.hpp"
#include "text/L10n.hpp"

namespace kelvane {

class AppState;

// The coach-mark bubble's title of `step`.
QString stepTitle(OnboardingStep step, const L10n& l10n);
// The bubble's body of `step` (the state's current one by default), quoting
// the state's live values (fan and reading counts, the failsafe limit); the
// daemon step's follows whether an Install button is shown.
QString stepBody(const AppState& state);
QString stepBody(const AppState& state, OnboardingStep step);
// "STEP 2 OF 4" / "步骤 2 / 4".
QString stepBadgeText(OnboardingStep step, const L10n& l10n);
// The failsafe limit with its fraction dropped ("92" for 92.9); "--" when it is no number.
QString failsafeLimitText(double celsius);

}  // namespace kelvane
