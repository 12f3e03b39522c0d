#pragma once

#include <functional>

#include <QRect>
#include <QRegion>
#include <QSizeF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "onboarding/TourStepPose.hpp"
#include "state/OnboardingStep.hpp"

namespace kelvane {

class AppState;
class BlendAnimator;
class CoachMarkBubble;
class IlluminatedPanel;
class KelvCapsulePill;
class ReplicaFansBox;
class WindowRouter;

// The tour: it fills the overlay window over one screen's available area
// and draws, back to front, the dimmed backdrop (which catches clicks and
// does nothing with them), the menu-bar callout on the first step, the tour
// row anchored to the top right (the coach-mark bubble beside the working
// replica of the panel) and the exit control in the bottom-left corner.
//
// Where the menu-bar item's place on screen is known (a tray's icon), the
// callout's arrow points at it from just below, and the item stays clear of
// the dimming when the window covers it; elsewhere the callout stands at the
// top right.
//
// It shows the state's step and follows it: every change moves the pose
// (row, bubble, callout, lighting, progress) and the bubble's height and
// content with one spring. Every control
// that ends the tour calls AppState::completeOnboarding(), which deletes
// this view later; none touches the view after that call.
class OnboardingWizardView final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kBackdropOpacity = 0.62;
    static constexpr int kRowRight = 34;
    static constexpr int kRowSpacing = 20;
    static constexpr int kCalloutTop = 10;
    static constexpr int kCalloutRight = 96;
    static constexpr int kExitMargin = 26;
    static constexpr double kInitialSliderDraftRPM = 2400;

    OnboardingWizardView(AppState& state, WindowRouter& router, QWidget* parent = nullptr);

    CoachMarkBubble* bubble() const { return bubble_; }
    IlluminatedPanel* panel() const { return panel_; }
    KelvCapsulePill* exitButton() const { return exit_; }
    // The step's spring: its animation (named "stepSpring") runs from 0 to 1
    // on each step change, with the spring's easing.
    BlendAnimator* spring() const { return spring_; }
    // The pose drawn now.
    const TourStepPose& pose() const { return pose_; }

    // The replica's quick constant slider value.
    double sliderDraftRPM() const;

    // Where the menu-bar item is on screen (global coordinates), asked when
    // the view shows and every kItemCheckMs while the callout is up (a tray
    // can dock the item late); an empty rectangle where it is not known.
    using ItemLocator = std::function<QRect()>;
    static constexpr int kItemCheckMs = 1000;
    void setMenuBarItemLocator(ItemLocator locator);
    // The item in the view's coordinates, or empty.
    QRect menuBarItemRect() const { return itemRect_; }

    // The callout as drawn now (in the view's coordinates) and its opacity.
    QRectF calloutRect() const;
    // The tip of the callout's arrow, in the view's coordinates.
    QPointF calloutArrowTip() const;
    QString calloutText() const;
    // What the bubble, the panel and the callout cover with their shadows:
    // a step change, or a new size of the bubble or the panel, repaints only
    // this, where it was and where it goes.
    QRegion shadowedRegion() const;
    QString exitText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stepChanged();
    void springMoved();
    void applyPose();
    void layOutChildren();
    void refresh();
    void locateItem();
    QSizeF calloutSize() const;
    // The callout at rest (fully shown): its capsule, the centre of its
    // arrow, and whether the arrow stands at the trailing end (an item too
    // near the right edge for the leading one).
    struct CalloutPlacement {
        QRectF capsule;
        qreal arrowX = 0;
        bool arrowTrailing = false;
    };
    CalloutPlacement restingCallout() const;
    // How far the item reaches into the view from its top: the tour's row
    // and callout start below it.
    qreal topInset() const;
    // The panel's shadow in both its colours (a step change fades one into
    // the other), made while all is still rather than on a spring's frame.
    void prepareShadows();

    AppState& state_;
    CoachMarkBubble* bubble_;
    IlluminatedPanel* panel_;
    KelvCapsulePill* exit_;
    BlendAnimator* spring_;
    OnboardingStep target_;
    TourStepPose pose_;
    TourStepPose from_;
    bool appeared_ = false;
    ItemLocator itemLocator_;
    QRect itemRect_;
    QTimer* itemCheck_ = nullptr;
    QTimer* shadowsAhead_ = nullptr;
    // The shadowed region as last laid out.
    QRegion shadowed_;
    // The callout's size, measured for this text (empty: to measure).
    mutable QString calloutSizeText_;
    mutable QSizeF calloutSize_;
};

}  // namespace kelvane
