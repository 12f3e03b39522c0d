#pragma once

#include <QEasingCurve>
#include <QObject>

class QVariantAnimation;

namespace kelvane {

// A blend from 0 (off) to 1 (on) that eases to its target over a fixed time:
// hover and press feedback cross-fade with it. The animation is a child named
// `name`, so tests can find it and move it to its end.
class BlendAnimator : public QObject {
    Q_OBJECT

public:
    BlendAnimator(const QString& name, int durationMs, const QEasingCurve& easing, QObject* parent);

    // Starts easing from the current blend towards 1 (on) or 0 (off).
    void setOn(bool on);
    bool isOn() const { return on_; }
    qreal value() const { return value_; }
    QVariantAnimation* animation() const { return animation_; }

signals:
    void valueChanged(qreal value);

private:
    QVariantAnimation* animation_;
    bool on_ = false;
    qreal value_ = 0;
};

}  // namespace kelvane
