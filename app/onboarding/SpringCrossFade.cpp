/*
 * Stands two pixmaps in for a host's children by filtering those children's events. While a spring
 * runs, the filter swallows their paints, and it ends everything once a visible child is resized
 * or a child takes input. begin installs the filter and keeps the first picture; setProgress takes
 * the second lazily, once past takeAfter. rest shows the second picture alone, and a queued call
 * after that paint releases it, leaving it as kept_. kept_ lasts until a child paints outside the
 * live children, takes input, or forget() or end() runs. prepareWhenStill drives a single-shot
 * timer that is restarted on ended, released and forgotten.
 */
#include "onboarding/SpringCrossFade.hpp"

#include <algorithm>

#include <QEvent>
#include <QPaintEvent>
#include <QMetaMethod>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "state/AppState.hpp"

namespace kelvane {

namespace {

// A child answering a person, or shown or hidden: it draws itself from then on.
bool takesOver(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::HoverEnter:
        case QEvent::HoverLeave:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Wheel:
        case QEvent::Show:
        case QEvent::Hide:
            return true;
        default:
            return false;
    }
}

// What ends the kept picture: a child drawn, moved or sized where it shows, or taking over.
bool changesChild(const QObject* watched, QEvent::Type type) {
    // The cast holds because filters are installed only on the QWidget children found by
    // findChildren. Moving or resizing a hidden child changes nothing on screen.
    if (type == QEvent::Resize || type == QEvent::Move) return static_cast<const QWidget*>(watched)->isVisible();
    return type == QEvent::Paint || takesOver(type);
}

}  // namespace

SpringCrossFade::SpringCrossFade(QWidget& host) : host_(host) {}

void SpringCrossFade::begin(QPixmap from, std::function<QPixmap()> takeTo, qreal takeAfter) {
    // end() runs first, so an earlier spring or kept picture goes and the filters are not
    // installed twice. A null `from` then leaves the object inactive, because isActive() tests
    // from_.
    end();
    if (from.isNull()) return;
    from_ = std::move(from);
    takeTo_ = std::move(takeTo);
    // A negative takeAfter becomes 0, which takes the second picture on the first progress above
    // 0.
    takeAfter_ = std::max<qreal>(0, takeAfter);
    progress_ = 0;
    watchChildren();
    host_.update();
}

void SpringCrossFade::watchChildren() {
    // findChildren searches recursively, so grandchildren are filtered too. The QPointers in
    // stoodIn_ let unwatchChildren skip any that were deleted.
    for (QWidget* widget : host_.findChildren<QWidget*>()) {
        widget->installEventFilter(this);
        stoodIn_.emplace_back(widget);
    }
}

void SpringCrossFade::unwatchChildren() {
    for (const QPointer<QWidget>& widget : stoodIn_)
        if (widget) widget->removeEventFilter(this);
    stoodIn_.clear();
}

void SpringCrossFade::setProgress(qreal progress) {
    if (!isActive() || resting_) return;
    progress_ = std::clamp<qreal>(progress, 0, 1);
    // The second picture is taken at most once. With takeAfter 0.2, progress 0.15 shows only the
    // first picture, and progress 0.25 takes the second. An empty takeTo_ leaves the taking to the
    // host.
    if (to_.isNull() && progress_ > takeAfter_ && takeTo_) to_ = takePicture(takeTo_);
    host_.update();
}

void SpringCrossFade::end() {
    // The kept picture is dropped, and forgotten emitted, even when no spring runs.
    if (!kept_.isNull()) {
        kept_ = QPixmap();
        emit forgotten();
    }
    // With no spring running, nothing is emitted as ended().
    if (!isActive()) {
        // Only watching the kept picture: the host already draws itself.
        unwatchChildren();
        return;
    }
    unwatchChildren();
    from_ = QPixmap();
    to_ = QPixmap();
    takeTo_ = nullptr;
    resting_ = false;
    host_.update();
    emit ended();
}

void SpringCrossFade::rest() {
    if (!isActive() || resting_) return;
    // Without a second picture there is nothing to rest on, so rest falls back to end().
    if (to_.isNull()) {
        end();
        return;
    }
    resting_ = true;
    kept_ = to_;
    // The new count makes a queued release from any earlier rest do nothing.
    ++rests_;
    host_.update();
}

void SpringCrossFade::forget() {
    // While resting, kept_ is set, so forget() ends a rest as well. A running spring with no kept
    // picture is left alone.
    if (!kept_.isNull()) end();
}

bool SpringCrossFade::fitsHost(const QPixmap& picture) const {
    return !picture.isNull() && picture.deviceIndependentSize() == QSizeF(host_.size()) &&
           picture.devicePixelRatio() == host_.devicePixelRatioF();
}

void SpringCrossFade::forgetOnSignalsOf(const QObject& sender, const std::vector<QMetaMethod>& except) {
    const QMetaObject& ours = *metaObject();
    // forget() is looked up by its signature, so it can be connected through QMetaMethod.
    const QMetaMethod forgetting = ours.method(ours.indexOfSlot("forget()"));
    const QMetaObject& theirs = *sender.metaObject();
    // methodCount() includes inherited methods, so QObject's own signals are connected too unless
    // they are listed in `except`.
    for (int i = 0; i < theirs.methodCount(); ++i) {
        const QMetaMethod signal = theirs.method(i);
        if (signal.methodType() == QMetaMethod::Signal && std::find(except.begin(), except.end(), signal) == except.end())
            connect(&sender, signal, this, forgetting);
    }
}

std::vector<QMetaMethod> SpringCrossFade::stepAndReadingSignals() {
    return {QMetaMethod::fromSignal(&AppState::onboardingStepChanged), QMetaMethod::fromSignal(&AppState::fansChanged),
            QMetaMethod::fromSignal(&AppState::sensorsChanged),
            QMetaMethod::fromSignal(&AppState::peakTempsBySensorIDChanged),
            QMetaMethod::fromSignal(&AppState::historyRevisionChanged),
            QMetaMethod::fromSignal(&AppState::telemetryPublished)};
}

void SpringCrossFade::setLiveChildren(const std::vector<QWidget*>& children) {
    live_.assign(children.begin(), children.end());
}

bool SpringCrossFade::paintsOnlyLive(const QObject* child, const QEvent& event) const {
    if (event.type() != QEvent::Paint || live_.empty()) return false;
    const auto* widget = static_cast<const QWidget*>(child);
    // The paint region is moved into host coordinates, and each visible live child's rectangle is
    // cut from it. A child at (10, 20) painting a 40 × 10 region covers host (10, 20, 40, 10); a
    // live child covering (0, 0, 100, 50) leaves nothing, so the paint keeps the picture.
    QRegion painted = static_cast<const QPaintEvent&>(event).region().translated(widget->mapTo(&host_, QPoint(0, 0)));
    for (const QPointer<QWidget>& live : live_)
        if (live && live->isVisible()) painted -= QRect(live->mapTo(&host_, QPoint(0, 0)), live->size());
    return painted.isEmpty();
}

void SpringCrossFade::prepareWhenStill(std::function<void()> prepare, const AppState& state) {
    prepare_ = std::move(prepare);
    state_ = &state;
    // The timer and its three connections are made once. Later calls only replace prepare_, the
    // state and the installing connection.
    if (!prepareTimer_) {
        prepareTimer_ = new QTimer(this);
        prepareTimer_->setSingleShot(true);
        connect(prepareTimer_, &QTimer::timeout, this, [this] {
            // These conditions are checked when the timer fires, not when it was armed.
            if (host_.isVisible() && !isActive() && !state_->isInstallingHelper()) prepare_();
        });
        for (auto still : {&SpringCrossFade::ended, &SpringCrossFade::released, &SpringCrossFade::forgotten})
            connect(this, still, this, &SpringCrossFade::rearmPrepare);
    }
    disconnect(installing_);
    installing_ = connect(&state, &AppState::isInstallingHelperChanged, this, &SpringCrossFade::rearmPrepare);
    rearmPrepare();
}

void SpringCrossFade::rearmPrepare() {
    // Restarting a running single-shot timer begins its countdown again, so every call counts the
    // delay afresh.
    if (prepareTimer_ && !isActive()) prepareTimer_->start(kPrepareDelayMs);
}

void SpringCrossFade::prepareNextPart() {
    if (prepareTimer_ && !isActive()) prepareTimer_->start(kPreparePartGapMs);
}

void SpringCrossFade::release() {
    if (!resting_) return;
    // The picture on screen is what the children would draw: they take over
    // without a repaint, and it stays kept while they draw nothing new.
    resting_ = false;
    // Clearing from_ makes isActive() false, so the filters, still installed, now guard kept_,
    // which still holds the picture.
    from_ = QPixmap();
    to_ = QPixmap();
    takeTo_ = nullptr;
    emit released();
}

void SpringCrossFade::keep(QPixmap picture) {
    if (isActive() || picture.isNull()) return;
    // Filters are installed only when nothing is kept yet; a kept picture means they are already
    // in place.
    if (kept_.isNull()) watchChildren();
    kept_ = std::move(picture);
}

void SpringCrossFade::mend(const std::function<void(QPixmap&, Picture)>& mendOne) {
    if (!from_.isNull()) mendOne(from_, Picture::first);
    if (!to_.isNull()) mendOne(to_, Picture::second);
    // Resting, the kept picture is the second.
    if (resting_) {
        // The kept picture shares the rest's second picture, so it takes the mended one instead of
        // being mended twice.
        kept_ = to_;
    } else if (!kept_.isNull()) {
        mendOne(kept_, Picture::kept);
    }
    if (isActive()) host_.update();
}

QPixmap SpringCrossFade::takePicture(const std::function<QPixmap()>& take) {
    // Taking it paints (and may lay out) the children as usual.
    const bool taking = takingPicture_;
    takingPicture_ = true;
    QPixmap picture = take();
    takingPicture_ = taking;
    return picture;
}

void SpringCrossFade::paint(QPainter& painter) {
    if (resting_) {
        painter.drawPixmap(QPointF(0, 0), to_);
        // Once this paint is done.
        QMetaObject::invokeMethod(
            this, [this, rest = rests_] {
                // A rest begun after this one changes rests_, so this stale release is skipped.
                if (rest == rests_) release();
            },
            Qt::QueuedConnection);
        return;
    }
    painter.drawPixmap(QPointF(0, 0), from_);
    // Until the second picture exists, only the first is shown.
    if (to_.isNull() || progress_ <= 0) return;
    const qreal opacity = painter.opacity();
    // The painter's own opacity is multiplied, not replaced, and restored afterwards.
    painter.setOpacity(opacity * progress_);
    painter.drawPixmap(QPointF(0, 0), to_);
    painter.setOpacity(opacity);
}

bool SpringCrossFade::eventFilter(QObject* watched, QEvent* event) {
    // While a picture is taken the children must paint into it, so every event passes through.
    if (takingPicture_) return QObject::eventFilter(watched, event);
    if (!isActive()) {
        // A child draws itself or takes input: the kept picture may no longer be it.
        if (!kept_.isNull() && changesChild(watched, event->type()) && !paintsOnlyLive(watched, *event)) end();
        return QObject::eventFilter(watched, event);
    }
    switch (event->type()) {
        // Swallowing the paint keeps a child from drawing over the pictures.
        case QEvent::Paint:
            // The pictures stand in for it.
            return true;
        case QEvent::Resize:
            // A hidden child's size shows nowhere (taking a picture of the
            // window hands such children their pending resizes).
            if (static_cast<QWidget*>(watched)->isVisible()) end();
            break;
        default:
            // The child answers: the host draws itself from now on.
            if (takesOver(event->type())) end();
            break;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kelvane
