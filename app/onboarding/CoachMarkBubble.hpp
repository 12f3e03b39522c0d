#pragma once

#include <vector>

#include <QWidget>

#include "onboarding/SpringCrossFade.hpp"
#include "onboarding/TourStepFade.hpp"
#include "state/OnboardingStep.hpp"

namespace kelvane {

class AppState;
class CoachMarkDaemonBlock;
class CoachMarkHeader;
class CoachMarkNavigation;
class KelvCheckBox;
class KelvLabel;
class TourLanguageRow;

// The tour's explanatory card beside the replica: header (step badge and
// progress), the step's title and body, the step's own control (language,
// daemon installation, launch at login with why a change was refused; none
// on the cooling step), a divider and the navigation row, with a pointer on
// its right edge at the lit section. Everything it shows is read from the
// state as it is drawn.
//
// Its own shadow and the pointer's glow reach beyond it: the tour view
// draws them underneath (cardRect(), pointerRect()).
//
// A step change follows the tour's spring: the height moves from the old
// step's to the new one's while a picture of the bubble as it was fades out
// and then one of the new step fades in (TourStepFade; the header's capsules
// drawn live over them). The children take the new step's places at once; only
// the footer (divider and navigation) rides on the moving bottom edge, so
// every control lies where it is drawn. Any input to a child, or a change of
// what the new step shows, ends the pictures: the bubble then takes the new
// step's height and draws itself live.
class CoachMarkBubble final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 312;
    static constexpr qreal kCornerRadius = 14;
    static constexpr qreal kPointerTop = 26;
    static constexpr qreal kPointerPoints = 16;

    explicit CoachMarkBubble(AppState& state, QWidget* parent = nullptr);

    CoachMarkHeader* header() const { return header_; }
    KelvLabel* titleLabel() const { return title_; }
    KelvLabel* bodyLabel() const { return body_; }
    TourLanguageRow* languageRow() const { return languageRow_; }
    CoachMarkDaemonBlock* daemonBlock() const { return daemonBlock_; }
    KelvCheckBox* launchAtLoginToggle() const { return launchAtLogin_; }
    // Under the toggle on the last step: why the last change was refused.
    KelvLabel* launchAtLoginError() const { return launchAtLoginError_; }
    CoachMarkNavigation* navigation() const { return navigation_; }

    // The card, and the pointer beside it, in the bubble's coordinates.
    QRectF cardRect() const;
    QRectF pointerRect() const;

    // The step's spring has come `value` of the way (it may overshoot 1
    // a little); it ends.
    void setSpringProgress(qreal value);
    void endSpring();
    // Whether the bubble is drawn from the step change's pictures now.
    bool isRasterized() const { return crossFade_.isActive(); }
    // The height to give it now: its layout's, or mid-way between the two
    // steps' while the pictures stand in.
    int presentedHeight() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    // While a step is shown and nothing moves, SpringCrossFade::kPrepareDelayMs
    // after (as the replica's pictures), the next step change is prepared,
    // one part at a time: a picture of the bubble as it is, kept while no
    // child draws itself or takes input and nothing in the state changes (the
    // change's first picture), then the next step's title and body laid out
    // and their glyphs drawn once, off screen. Nothing is prepared while the
    // daemon installs (a spinner turns).
    // Whether the picture of the bubble as it is is kept now.
    bool hasKeptPicture() const { return !isRasterized() && crossFade_.fitsHost(crossFade_.kept()); }

signals:
    void presentedHeightChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void stepChanged();
    void showStep(OnboardingStep step);
    void refresh();
    void refreshTexts();
    void springEnded();
    // A horizontal band of a step's picture, and its top in the bubble.
    struct PictureBand {
        int top = 0;
        QPixmap picture;
    };
    // One step's picture (in bands) on the card at `height`, over the card's
    // own fill: what lies above its footer (at `footerTop` in the picture),
    // and the footer on the bottom edge, each at its own opacity.
    static void paintStepPicture(QPainter& painter, const std::vector<PictureBand>& bands, int footerTop, int height,
                                 const QRect& inside, qreal contentOpacity, qreal footerOpacity);
    // The bands of the new step's picture still to take: two, cut on whole pixels.
    std::vector<QRect> bandsOfNewStep() const;
    // Takes the next band of the new step's picture, or all that are left.
    void takeNewStep(bool whole);
    QPixmap pictureOfNewStep(const QRect& band);
    // The bubble as it looks now, without the capsules (drawn live over pictures).
    QPixmap pictureAsShown();
    void placeFooter(int height);
    void paintPictures(QPainter& painter) const;
    void prepareNextStep();

    AppState& state_;
    CoachMarkHeader* header_;
    KelvLabel* title_;
    KelvLabel* body_;
    TourLanguageRow* languageRow_;
    CoachMarkDaemonBlock* daemonBlock_;
    KelvCheckBox* launchAtLogin_;
    KelvLabel* launchAtLoginError_;
    QWidget* divider_;
    CoachMarkNavigation* navigation_;
    OnboardingStep shownStep_;
    // The step change: the pictures, each picture's height and footer top
    // (the divider's y), where the footer stands at the new step's height,
    // the spring's value.
    SpringCrossFade crossFade_;
    int fromHeight_ = 0;
    int fromFooterTop_ = 0;
    int toHeight_ = 0;
    int dividerTop_ = 0;
    int navigationTop_ = 0;
    TourStepFade fade_;
    qreal springValue_ = 0;
    // The new step's picture: a band a frame from the second frame past the
    // start, and whatever is left once the new step first shows.
    std::vector<PictureBand> newStep_;
    std::vector<QRect> bandsToTake_;
    int framesPast_ = 0;
    bool grabbing_ = false;
};

}  // namespace kelvane
