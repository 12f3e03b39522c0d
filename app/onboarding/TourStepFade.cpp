#include "onboarding/TourStepFade.hpp"

#include <algorithm>

namespace kelvane {

namespace {

// Rises from 0 at `start` to 1 `span` later; a span of nothing is a step.
qreal ramp(qreal progress, qreal start, qreal span) {
    if (progress < start) return 0;
    if (span <= 0) return 1;
    return std::min<qreal>(1, (progress - start) / span);
}

}  // namespace

TourStepFade TourStepFade::forHeights(int fromHeight, int toHeight, int clearance) {
    TourStepFade fade;
    // The footer moves by the change in height times the progress.
    if (fromHeight > toHeight)
        fade.outEnd = std::min<qreal>(kFadeOut, qreal(clearance) / (fromHeight - toHeight));
    fade.inStart = fade.outEnd;
    if (toHeight > fromHeight)
        fade.inStart = std::max<qreal>(fade.outEnd, 1 - qreal(clearance) / (toHeight - fromHeight));
    return fade;
}

qreal TourStepFade::oldStep(qreal progress) const {
    return 1 - ramp(progress, 0, outEnd);
}

qreal TourStepFade::newContent(qreal progress) const {
    return ramp(progress, inStart, std::min(kFadeIn, 1 - inStart));
}

qreal TourStepFade::newFooter(qreal progress) const {
    return ramp(progress, outEnd, kFadeIn);
}

}  // namespace kelvane
