/*
 * Holds a 0-to-1 blend in a child QVariantAnimation; each animation step is stored in value_ and
 * re-emitted as valueChanged.
 */
#include "theme/BlendAnimator.hpp"

#include <QVariantAnimation>

namespace kelvane {

BlendAnimator::BlendAnimator(const QString& name, int durationMs, const QEasingCurve& easing, QObject* parent)
    : QObject(parent), animation_(new QVariantAnimation(this)) {
    animation_->setObjectName(name);
    animation_->setDuration(durationMs);
    animation_->setEasingCurve(easing);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        value_ = value.toReal();
        emit valueChanged(value_);
    });
}

void BlendAnimator::setOn(bool on) {
    if (on == on_) return;
    on_ = on;
    animation_->stop();
    // Starting from value_, not from 0 or 1, lets a reversal part-way through ease back from the
    // blend on screen without a jump.
    animation_->setStartValue(value_);
    animation_->setEndValue(on ? 1.0 : 0.0);
    animation_->start();
}

}  // namespace kelvane
