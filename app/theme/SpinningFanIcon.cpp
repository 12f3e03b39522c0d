#include "theme/SpinningFanIcon.hpp"

#include <algorithm>
#include <cmath>

#include <QBackingStore>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <QWindow>

#include "theme/FanBladeFrames.hpp"
#include "theme/FramePresenter.hpp"
#include "theme/KelvEasing.hpp"
#include "theme/Symbols.hpp"

namespace kelvane {

SpinningFanIcon::SpinningFanIcon(double rpm, const QColor& color, qreal size, bool isAnimating, QWidget* parent)
    : QWidget(parent),
      rpm_(rpm),
      color_(color),
      size_(size),
      isAnimating_(isAnimating),
      spin_(new QVariantAnimation(this)),
      stop_(new QVariantAnimation(this)) {
    spin_->setObjectName(QStringLiteral("spin"));
    stop_->setObjectName(QStringLiteral("stop"));
    for (QVariantAnimation* animation : {spin_, stop_}) {
        connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            rotationAngle_ = value.toDouble();
            paintFrame();
        });
    }
    setAttribute(Qt::WA_TranslucentBackground);
}

double SpinningFanIcon::period(double rpm) {
    if (!(rpm > 1000)) return 1.55;
    return 1.55 - 1.1 * (std::min(rpm, 6800.0) - 1000) / 5800;
}

bool SpinningFanIcon::isTurning() const {
    return spin_->state() == QAbstractAnimation::Running || stop_->state() == QAbstractAnimation::Running;
}

bool SpinningFanIcon::wantsSpin() const {
    return isAnimating_ && rpm_ >= kSpinThresholdRPM;  // NaN counts as below
}

void SpinningFanIcon::setRpm(double rpm) {
    const bool wasFast = rpm_ >= kSpinThresholdRPM;
    rpm_ = rpm;
    if (wasFast != (rpm >= kSpinThresholdRPM) && isVisible()) spinUpdate();
}

void SpinningFanIcon::setColor(const QColor& color) {
    color_ = color;
    update();
}

void SpinningFanIcon::setIsAnimating(bool isAnimating) {
    if (isAnimating == isAnimating_) return;
    isAnimating_ = isAnimating;
    if (isVisible()) spinUpdate();
}

void SpinningFanIcon::spinUpdate() {
    if (!wantsSpin()) {
        settle(kStopMs, true);
        return;
    }
    stop_->stop();
    spin_->stop();
    rotationAngle_ = 0;
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(static_cast<int>(std::lround(period(rpm_) * 1000)));
    spin_->setEasingCurve(KelvEasing::linear());
    spin_->setLoopCount(-1);
    spin_->start();
    update();
}

void SpinningFanIcon::settle(int durationMs, bool easeOut) {
    spin_->stop();
    stop_->stop();
    stop_->setStartValue(rotationAngle_);
    stop_->setEndValue(0.0);
    stop_->setDuration(durationMs);
    stop_->setEasingCurve(easeOut ? KelvEasing::easeOut() : KelvEasing::linear());
    stop_->start();
}

QSize SpinningFanIcon::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_ * Symbols::kEmPerPoint));
    return {side, side};
}

void SpinningFanIcon::paintFrame() {
    if (putFrame()) return;
    if (backdropCurrent_ && !frameOverBackdrop_) {
        // Opaque for this paint: the ancestors under the icon are not painted.
        frameOverBackdrop_ = true;
        setAttribute(Qt::WA_OpaquePaintEvent, true);
    }
    update();
}

QRect SpinningFanIcon::shownArea() const {
    QRect shown = rect();
    QPoint offset(0, 0);  // the icon's origin in the widget looked at
    for (const QWidget* widget = this; !widget->isWindow(); widget = widget->parentWidget()) {
        const QWidget* parent = widget->parentWidget();
        offset += widget->pos();
        // Drawn through an effect or a mask: painted as Qt paints it.
        if (widget->graphicsEffect() || !widget->mask().isEmpty()) return {};
        shown &= parent->rect().translated(-offset);
        const QRect area = shown.translated(offset);
        bool above = false;
        for (const QObject* object : parent->children()) {
            if (object == widget) {
                above = true;
            } else if (above && object->isWidgetType()) {
                const auto* sibling = static_cast<const QWidget*>(object);
                if (sibling->isWindow() || !sibling->isVisible()) continue;
                const QRegion mask = sibling->mask();
                if (mask.isEmpty() ? sibling->geometry().intersects(area)
                                   : mask.translated(sibling->pos()).intersects(area))
                    return {};
            }
        }
    }
    return shown;
}

bool SpinningFanIcon::putFrame() {
    FramePresenter* presenter = FramePresenter::of(*this);
    if (!presenter || !isTurning() || rotationAngle_ == 0 || !backdropCurrent_ || frameOverBackdrop_ ||
        backdrop_.isNull() || !isVisible() || !updatesEnabled())
        return false;
    QWidget* top = window();
    QWindow* handle = top->windowHandle();
    if (nativeParentWidget() != top || !handle) return false;
    // Where the last paint with the ancestors put the icon, in whole device pixels.
    const qreal ratio = top->devicePixelRatioF();
    const QPointF origin = QPointF(mapTo(top, QPoint(0, 0))) * ratio;
    const QRect deviceRect = QRectF(origin, QSizeF(size()) * ratio).toAlignedRect();
    const QRect windowRect = QRectF(QPointF(0, 0), QSizeF(top->size()) * ratio).toAlignedRect();
    if (deviceRect != backdropRect_ || origin != QPointF(deviceRect.topLeft()) || !windowRect.contains(deviceRect))
        return false;
    // What the ancestors' clip leaves of the icon, in the frame's pixels.
    const QRect shown = shownArea();
    const QRect part = QRectF(QPointF(shown.topLeft()) * ratio, QSizeF(shown.size()) * ratio).toAlignedRect() &
                       QRect(QPoint(0, 0), deviceRect.size());
    if (part.isEmpty()) return false;
    const FanBladeFrames::Frame blades =
        FanBladeFrames::frame(size_, color_, ratio, origin + QRectF(rect()).center() * ratio, rotationAngle_);
    if (blades.picture.isNull()) return false;

    // The paint's own pixels: the copy, the blades' picture over it.
    QImage frame = backdrop_;
    {
        QPainter painter(&frame);
        painter.drawImage(blades.topLeft - deviceRect.topLeft(), blades.picture);
    }
    if (part != frame.rect()) frame = frame.copy(part);
    if (!presenter->present(*handle, frame, deviceRect.topLeft() + part.topLeft())) return false;
    storeLags_ = true;
    ++framesPut_;
    return true;
}

void SpinningFanIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Where the icon's pixels lie in the window's backing store, when this
    // paint goes there (not when the icon is grabbed or rendered elsewhere).
    QBackingStore* store = backingStore();
    const bool intoWindow = store && painter.paintEngine() && painter.paintEngine()->paintDevice() == store->paintDevice();
    const QRect deviceRect = painter.deviceTransform().mapRect(QRectF(rect())).toAlignedRect();
    if (intoWindow) storeLags_ = false;
    if (frameOverBackdrop_) {
        frameOverBackdrop_ = false;
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        if (!backdrop_.isNull() && deviceRect == backdropRect_) {
            painter.save();
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(QRectF(rect()), backdrop_);
            painter.restore();
            ++framesOverBackdrop_;
        }
        // An ancestor changed under the icon since the copy (this frame shows
        // the copy): paint with the ancestors again.
        if (!backdropCurrent_ || deviceRect != backdropRect_) update();
    } else if (intoWindow && store->paintDevice()->devType() == QInternal::Image) {
        // The ancestors have just drawn what lies under the icon.
        backdrop_ = static_cast<QImage*>(store->paintDevice())->copy(deviceRect);
        if (backdrop_.format() != QImage::Format_ARGB32_Premultiplied)
            backdrop_ = backdrop_.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        backdrop_.setDevicePixelRatio(1);
        backdropRect_ = deviceRect;
        backdropCurrent_ = true;
        watchAncestors();
    }
    const QPointF centre = QRectF(rect()).center();
    // A turning frame in the window lays down a picture of the blades at the
    // nearest whole degree; a still or held angle, a grab and a rendering
    // draw the exact angle.
    const QTransform device = painter.deviceTransform();
    if (intoWindow && isTurning() && rotationAngle_ != 0 && device.type() <= QTransform::TxScale &&
        device.m11() == device.m22() && device.dx() == std::floor(device.dx()) &&
        device.dy() == std::floor(device.dy())) {
        const qreal ratio = device.m11();
        const FanBladeFrames::Frame frame =
            FanBladeFrames::frame(size_, color_, ratio, device.map(centre), rotationAngle_);
        if (!frame.picture.isNull()) {
            // Device pixel for device pixel (the kept picture is not copied to set its ratio).
            const QPointF at = QPointF(frame.topLeft - QPoint(qRound(device.dx()), qRound(device.dy()))) / ratio;
            painter.drawImage(QRectF(at, QSizeF(frame.picture.size()) / ratio), frame.picture,
                              QRectF(frame.picture.rect()));
            ++framesFromPictures_;
            return;
        }
    }
    painter.translate(centre);
    FanBladeFrames::drawBlades(painter, size_, color_, rotationAngle_);
}

void SpinningFanIcon::watchAncestors() {
    // The window's native window is made anew at times: watch the current one.
    QWindow* handle = window()->windowHandle();
    if (handle != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = handle;
        if (handle) handle->installEventFilter(this);
    }
    QList<QPointer<QWidget>> ancestors;
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->isWindow() ? nullptr : ancestor->parentWidget())
        ancestors.append(ancestor);
    if (ancestors == watched_) return;
    for (const QPointer<QWidget>& old : watched_)
        if (old) old->removeEventFilter(this);
    watched_ = ancestors;
    for (const QPointer<QWidget>& ancestor : watched_) ancestor->installEventFilter(this);
}

bool SpinningFanIcon::eventFilter(QObject* watched, QEvent* event) {
    // The window is about to show pixels from its backing store (an expose),
    // or an ancestor moved and its pixels with it: the icon's frame is there
    // first, painted in the same pass.
    if (storeLags_ && ((watched == watchedWindow_ && event->type() == QEvent::Expose) ||
                       (watched != watchedWindow_ && event->type() == QEvent::Move))) {
        storeLags_ = false;
        update();
    }
    if (watched == watchedWindow_) return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::Move) backdropCurrent_ = false;
    if (event->type() == QEvent::Paint && backdropCurrent_) {
        // The region leaves the icon out while it is opaque; a region around
        // it still tells a change under it.
        auto* ancestor = static_cast<QWidget*>(watched);
        const QRect area = static_cast<QPaintEvent*>(event)->region().boundingRect();
        const QRect mine(mapTo(ancestor, QPoint(0, 0)), size());
        if (area.intersects(mine)) backdropCurrent_ = false;
    }
    return QWidget::eventFilter(watched, event);
}

void SpinningFanIcon::forgetBackdrop() {
    backdrop_ = QImage();
    backdropRect_ = QRect();
    backdropCurrent_ = false;
}

void SpinningFanIcon::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    forgetBackdrop();
}

void SpinningFanIcon::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    forgetBackdrop();
}

void SpinningFanIcon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    forgetBackdrop();
    spinUpdate();
}

void SpinningFanIcon::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    forgetBackdrop();
    settle(kHideStopMs, false);
}

}  // namespace kelvane
