#pragma once

#include <QtGlobal>

namespace kelvane {

// How the bubble's two steps share the way of a step change (the spring's
// progress, 0 to 1): the old step fades out before the new one fades in, so
// no two texts are ever drawn over each other. The footer rides on the
// moving bottom edge; the old content is gone before the footer, moving up,
// reaches it, and the new content shows only once the footer, moving down,
// has cleared it: no content is ever drawn cut by the footer.
struct TourStepFade {
    // The longest the old step takes to go, and the new one to come.
    static constexpr qreal kFadeOut = 0.3;
    static constexpr qreal kFadeIn = 0.35;

    qreal outEnd = kFadeOut;  // the old step is gone here
    qreal inStart = kFadeOut;  // the new content starts to show here

    // A change from a bubble `fromHeight` high to one `toHeight` high, whose
    // content ends `clearance` above its footer.
    static TourStepFade forHeights(int fromHeight, int toHeight, int clearance);

    // The opacities of the old step (content and footer alike), of the new
    // step's content and of its footer, which comes as soon as the old one is gone.
    qreal oldStep(qreal progress) const;
    qreal newContent(qreal progress) const;
    qreal newFooter(qreal progress) const;
};

}  // namespace kelvane
