#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

class QVariantAnimation;
class QWindow;

namespace kelvane {

// The fan-blade symbol that turns while the fans run: one turn per 1.55 s up
// to 1000 RPM, falling linearly to 0.45 s at 6800 RPM and above. It turns
// only while shown, animating, and at 100 RPM or more; otherwise the blades
// ease back to rest. A speed change on the same side of 100 RPM keeps the
// period the spin started with.
//
// Each frame of the turn repaints only the icon's own pixels: a paint that
// its ancestors took part in keeps a copy of what they drew under it, and
// the frames after it draw that copy and the blades, the icon standing in as
// opaque. Any paint of an ancestor over the icon's place, a move or a resize
// makes the copy old, and the next frame is painted with the ancestors again.
// The turning blades are laid down from FanBladeFrames' pictures.
//
// Where the application has handed the icon's window a FramePresenter and
// nothing covers the icon, a frame over the copy is not painted at all: the
// presenter shows its pixels in the window at once. The window's backing
// store then still holds the last painted frame, so the icon paints itself
// there before the window shows those pixels from it (an expose, an ancestor
// moved), and when it comes to rest.
class SpinningFanIcon : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kDefaultSize = 14;
    static constexpr double kSpinThresholdRPM = 100;
    static constexpr int kStopMs = 250;
    static constexpr int kHideStopMs = 50;

    explicit SpinningFanIcon(double rpm = 0, const QColor& color = Qt::black, qreal size = kDefaultSize,
                             bool isAnimating = true, QWidget* parent = nullptr);

    // Seconds per turn at `rpm`.
    static double period(double rpm);

    void setRpm(double rpm);
    void setColor(const QColor& color);
    void setIsAnimating(bool isAnimating);
    double rpm() const { return rpm_; }
    bool isAnimating() const { return isAnimating_; }
    qreal symbolSize() const { return size_; }
    // Degrees, clockwise.
    double rotationAngle() const { return rotationAngle_; }
    // The forever-repeating turn (named "spin") and the easing back to rest ("stop").
    QVariantAnimation* spinAnimation() const { return spin_; }
    QVariantAnimation* stopAnimation() const { return stop_; }

    QSize sizeHint() const override;

    // How many of the icon's paints were its own frames over the kept
    // backdrop (the ancestors not painted).
    int framesOverBackdrop() const { return framesOverBackdrop_; }
    // How many of its paints laid down a kept picture of the blades.
    int framesFromPictures() const { return framesFromPictures_; }
    // How many frames the presenter showed, without a paint.
    int framesPut() const { return framesPut_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool wantsSpin() const;
    // The spin or the stop runs.
    bool isTurning() const;
    void spinUpdate();
    void settle(int durationMs, bool easeOut);
    // Repaints for a new angle: over the backdrop when one is kept.
    void paintFrame();
    // Has the presenter show the frame of the new angle over the backdrop;
    // false where it cannot (it is painted).
    bool putFrame();
    // The part of the icon its ancestors leave shown (its coordinates);
    // empty when another widget (a sibling of the icon or of an ancestor,
    // stacked above) lies over part of it, or an effect or mask draws it.
    QRect shownArea() const;
    void watchAncestors();
    void forgetBackdrop();

    double rpm_;
    QColor color_;
    qreal size_;
    bool isAnimating_;
    double rotationAngle_ = 0;
    QVariantAnimation* spin_;
    QVariantAnimation* stop_;
    // What the ancestors drew under the icon, in the window's device pixels.
    QImage backdrop_;
    QRect backdropRect_;
    bool backdropCurrent_ = false;
    bool frameOverBackdrop_ = false;
    // A frame was shown since the icon last painted into the backing store.
    bool storeLags_ = false;
    int framesOverBackdrop_ = 0;
    int framesFromPictures_ = 0;
    int framesPut_ = 0;
    QList<QPointer<QWidget>> watched_;
    QPointer<QWindow> watchedWindow_;
};

}  // namespace kelvane
