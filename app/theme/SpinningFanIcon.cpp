#include "theme/SpinningFanIcon.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QVariantAnimation>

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
            update();
        });
    }
    setAttribute(Qt::WA_TranslucentBackground);
}

double SpinningFanIcon::period(double rpm) {
    if (!(rpm > 1000)) return 1.55;
    return 1.55 - 1.1 * (std::min(rpm, 6800.0) - 1000) / 5800;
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

void SpinningFanIcon::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPointF centre = QRectF(rect()).center();
    painter.translate(centre);
    painter.rotate(rotationAngle_);
    Symbols::draw(painter, "fanblades.fill", QPointF(0, 0), size_, color_, QFont::DemiBold);
}

void SpinningFanIcon::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    spinUpdate();
}

void SpinningFanIcon::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    settle(kHideStopMs, false);
}

}  // namespace kelvane
