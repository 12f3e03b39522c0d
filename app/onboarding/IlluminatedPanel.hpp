#pragma once

#include <vector>

#include <QWidget>

#include "onboarding/GlowingSpotlightModifier.hpp"
#include "onboarding/SpringCrossFade.hpp"
#include "onboarding/TourStepPose.hpp"

namespace kelvane {

class AppState;
class ReplicaCoolingModeBlock;
class ReplicaDaemonCard;
class ReplicaHeader;
class ReplicaSensorChips;
class WindowRouter;

// The tour's working replica of the menu-bar panel at the classic width:
// header, daemon card, cooling-mode block and sensor chips, on the surface
// in a rounded frame. Its own code, sharing only the kit and the state's
// actions with the real panel.
//
// The step's pose lights it: sections not explained dim (a veil of the
// panel's own opaque surface over them, which is exactly the section drawn
// at that opacity), the lit one glows, and the outline turns to the accent
// on the first step. Every control takes clicks on every step.
//
// While the step's spring runs only the lighting changes: the panel then
// cross-fades from a picture of itself lit as it was to one lit as it will be
// (repainting every control on each frame costs most of a frame). Each
// picture is the panel drawn whole, so the last frame, drawn from the second
// picture, is exactly the panel itself; that picture starts the next spring
// while no section has drawn itself since. Any input to a section, or any
// change of what the sections show, ends that early and the panel draws
// itself again.
class IlluminatedPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 334;
    static constexpr qreal kCornerRadius = 14;

    IlluminatedPanel(AppState& state, WindowRouter& router, QWidget* parent = nullptr);

    void setPose(const TourStepPose& pose);
    const TourStepPose& pose() const { return pose_; }

    // A spring starts from the pose `from` (the panel's own) towards `to`
    // (not while hidden); it has come `progress` of the way; it ends.
    void beginSpring(const TourStepPose& from, const TourStepPose& to);
    void setSpringProgress(qreal progress);
    void endSpring();
    // The spring has run its course: its last frame is the picture of the
    // panel at the new pose (exactly the panel), and the controls draw
    // themselves again once it is on screen.
    void restSpring();
    // Whether the panel is drawn from the spring's pictures now (not while
    // it rests on the last one, which is the panel itself).
    bool isRasterized() const { return crossFade_.isActive() && !crossFade_.isResting(); }
    // While a step is shown and nothing moves, the spring to the next step
    // is prepared SpringCrossFade::kPrepareDelayMs after: a picture of the
    // panel as it is (if none is kept) and one at the next step's pose, one
    // at a time, kept while no section draws itself and nothing in the state
    // changes; before the second, the next pose's glows, one a part,
    // SpringCrossFade::kPreparePartGapMs apart. Nothing is prepared while the
    // daemon installs (a spinner turns).
    // The poses with a picture prepared now.
    std::vector<TourStepPose> preparedPoses() const;

    ReplicaHeader* header() const { return header_; }
    ReplicaDaemonCard* daemonCard() const { return daemonCard_; }
    ReplicaCoolingModeBlock* coolingBlock() const { return coolingBlock_; }
    ReplicaSensorChips* sensorChips() const { return chips_; }

    // The three glows as drawn now, each with where it lies (panel coordinates) and how much of it shows.
    struct Glow {
        GlowingSpotlightModifier modifier;
        QRectF rect;
        qreal amount = 0;
    };
    std::vector<Glow> glows() const { return glows(pose_); }
    std::vector<Glow> glows(const TourStepPose& pose) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class PanelSpotlightLayer;
    // Veils, rings and the outline, over everything else.
    void paintSpotlight(QPainter& painter) const;
    QRectF sectionRect(const QWidget& section) const;

    AppState& state_;
    ReplicaHeader* header_;
    ReplicaDaemonCard* daemonCard_;
    ReplicaCoolingModeBlock* coolingBlock_;
    ReplicaSensorChips* chips_;
    QWidget* layer_;
    TourStepPose pose_;
    // The panel drawn whole at one of the spring's poses.
    QPixmap picture(const TourStepPose& pose);
    SpringCrossFade crossFade_;
    // The pose of the spring's second picture.
    TourStepPose keptPose_;
    // Takes the next picture ahead of a spring, if one is missing.
    void prepareAhead();
    std::vector<std::pair<TourStepPose, QPixmap>> ahead_;
    // The sections that show the readings (the fans' speeds, the
    // temperatures), which the poll renews every second: new readings mend
    // every picture there (each at its pose), so none is taken again.
    std::vector<QWidget*> liveSections() const;
    bool canMend() const;
    void mendReadings();
    void mendReadings(QPixmap& picture, const TourStepPose& pose);
    // New readings announced, not mended yet.
    bool mendPending_ = false;
    // The running spring's first pose, and its last picture, prepared while
    // all was still, until its first frame takes it.
    TourStepPose springFrom_;
    QPixmap springEnd_;
};

}  // namespace kelvane
