#pragma once

#include <functional>
#include <vector>

#include <QObject>
#include <QPixmap>
#include <QPointer>

class QMetaMethod;
class QPainter;
class QTimer;
class QWidget;

namespace kelvane {

class AppState;

// While a spring changes how a widget looks, two pictures of it stand in for
// its children: one as it looked when the spring started, one as the spring
// will leave it (drawn on the first frame past the start, or past the point
// where the host first shows it, so a start costs one picture a frame),
// cross-faded by the spring's progress. Repainting every control on each
// frame costs most of a frame; drawing two pictures does not.
//
// Any input to a child (mouse, keys, focus, wheel) or a child resized, shown
// or hidden ends it at once: the widget then draws itself live and every
// control answers as usual. The host paints the pictures (isShowing()) and
// tidies up on ended().
//
// A host whose second picture is exactly itself may let the spring rest on
// it (rest()): its last frame is that picture alone, not every control
// painted again, and the children draw themselves again once it is painted,
// with nothing to repaint. The picture is then kept (kept()) for as long as
// it is still the host: until a child paints itself or takes input, or end().
class SpringCrossFade final : public QObject {
    Q_OBJECT

public:
    explicit SpringCrossFade(QWidget& host);

    // How long a host waits, shown and still, before preparing its next
    // spring ahead of it. Longer than the kit's hover, press and slide
    // animations, so the work rarely stalls them.
    static constexpr int kPrepareDelayMs = 400;
    // A host that prepares in parts takes the next this long after the
    // last: a couple of frames for whatever moves meanwhile.
    static constexpr int kPreparePartGapMs = 32;

    // Runs `prepare`, the host's work ahead of its next spring, once the host
    // has been shown and still for kPrepareDelayMs: counted afresh from each
    // end or release of a spring, each loss of the kept picture and each
    // rearmPrepare(). Not while a spring runs or the host is hidden, and not
    // while the daemon installs: its spinner turns, and a picture taken then
    // would go at its next frame and only stall the spin. A later call
    // takes the place of the earlier one.
    void prepareWhenStill(std::function<void()> prepare, const AppState& state);

    // Stands `from` in for the host's children until end(); `takeTo` draws
    // the host as the spring will leave it (with its children painting), on
    // the first frame past `takeAfter` (a host that shows the second picture
    // only later in the spring leaves the first frames to other work). A
    // host may leave `takeTo` empty and take its second picture itself, in
    // parts over several frames (through takePicture()).
    void begin(QPixmap from, std::function<QPixmap()> takeTo, qreal takeAfter = 0);
    // The spring has come `progress` of the way (held within 0...1).
    void setProgress(qreal progress);
    void end();
    // The spring has ended: the host shows the second picture alone until it
    // has painted it (without one, the pictures end as by end()).
    void rest();
    // Whether `picture` has the host's size at its pixel ratio now.
    bool fitsHost(const QPixmap& picture) const;
    // While no spring runs: keeps `picture`, the host as it draws itself now
    // (taken by takePicture()), as if a spring had left it.
    void keep(QPixmap picture);
    // The pictures there are, for the host to mend in place where it knows
    // they no longer show it (see setLiveChildren()); a running spring
    // shows the mended ones.
    enum class Picture { first, second, kept };
    void mend(const std::function<void(QPixmap&, Picture)>& mendOne);
    // Runs `take`, which draws the host into a picture: its children's
    // painting then changes nothing kept.
    QPixmap takePicture(const std::function<QPixmap()>& take);

    bool isActive() const { return !from_.isNull(); }
    // Resting on the second picture after the spring.
    bool isResting() const { return resting_; }
    // The last picture, while it is still exactly the host (resting or kept).
    const QPixmap& kept() const { return kept_; }
    // Whether the host's paint event draws the pictures now (not while the
    // second one is being taken).
    bool isShowing() const { return isActive() && !takingPicture_; }
    const QPixmap& from() const { return from_; }
    const QPixmap& to() const { return to_; }
    qreal progress() const { return progress_; }

    // Both pictures at (0, 0), the second over the first at the progress
    // (for pictures of the same opaque size); resting, the second alone.
    void paint(QPainter& painter);

public slots:
    // What the host shows may have changed: the kept picture goes (and a
    // rest with it), a running spring's pictures stay.
    void forget();
    // Counts the stillness before the host's preparing afresh (the host was
    // shown, or has more to prepare).
    void rearmPrepare();
    // The host has more to prepare at once: the next part after kPreparePartGapMs.
    void prepareNextPart();

public:
    // Every signal of `sender` but those in `except` calls forget(): what it
    // announces may change what a child draws before the child has drawn it.
    void forgetOnSignalsOf(const QObject& sender, const std::vector<QMetaMethod>& except);
    // The step, and what the poll announces every second: the readings (the
    // fans, the temperatures, their peaks, the history) and that it published.
    static std::vector<QMetaMethod> stepAndReadingSignals();
    // Children whose changes the host mends in its pictures itself (mend()):
    // painting within them, theirs or a child's over or under them, keeps
    // the kept picture. Input, a new size or place still end it.
    void setLiveChildren(const std::vector<QWidget*>& children);

signals:
    // The pictures are gone, by end() or by input: the host draws itself again.
    void ended();
    // The rest's picture is on screen and the children draw themselves again.
    void released();
    // The kept picture is gone.
    void forgotten();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The rest's picture is on screen: the children draw themselves again.
    void release();
    void watchChildren();
    void unwatchChildren();
    // Whether `event`, a child's paint, paints only within the live children.
    bool paintsOnlyLive(const QObject* child, const QEvent& event) const;

    QWidget& host_;
    QPixmap from_;
    QPixmap to_;
    std::function<QPixmap()> takeTo_;
    qreal takeAfter_ = 0;
    qreal progress_ = 0;
    std::vector<QPointer<QWidget>> stoodIn_;
    std::vector<QPointer<QWidget>> live_;
    bool takingPicture_ = false;
    bool resting_ = false;
    // Counts the rests: a release meant for an earlier one is let go.
    int rests_ = 0;
    QPixmap kept_;
    QTimer* prepareTimer_ = nullptr;
    std::function<void()> prepare_;
    const AppState* state_ = nullptr;
    QMetaObject::Connection installing_;
};

}  // namespace kelvane
