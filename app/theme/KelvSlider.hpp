#pragma once

#include <QColor>
#include <QWidget>

#include "theme/KelvControlLook.hpp"

namespace kelvane {

// The platform's slider over real values: a thin track filled with the accent
// up to a round knob. It reports edits as the platform does:
// - a drag (pressing the knob, or the track, which jumps the knob there)
//   emits editingStarted, valueChanged for each new value, and editingEnded
//   on release (or when hidden while held);
// - a change while it is not held (Left, Right, Up, Down, Page Up, Page
//   Down, Home, End with focus, or the wheel with focus) is a whole edit of its
//   own: editingStarted, valueChanged, editingEnded.
// It ignores the wheel unless focused, so a scroll area around it scrolls.
// Values snap to minimum + k × step (when a step is set) and stay within the
// range; setValue() keeps any value as given (a value that is no number
// stands at the minimum), draws it clamped and emits nothing.
class KelvSlider : public QWidget {
    Q_OBJECT

public:
    explicit KelvSlider(QWidget* parent = nullptr);

    void setRange(double minimum, double maximum);
    // 0 (the default) moves continuously.
    void setStep(double step);
    void setValue(double value);
    double value() const { return value_; }
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    double step() const { return step_; }
    // What one key press or wheel notch moves: the step, or a hundredth of
    // the range without one.
    double keyboardStep() const;
    bool isHeld() const { return held_; }

    void setControlSize(KelvControlSize size);
    void setAccent(const QColor& accent);
    // Where the knob's centre runs, and the knob as drawn.
    QRectF trackRect() const;
    QRectF knobRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void editingStarted();
    void valueChanged(double value);
    void editingEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    qreal knobDiameter() const;
    qreal trackThickness() const;
    double snapped(double value) const;
    // Where the knob stands: the value within the range; a value that is no
    // number stands at the minimum.
    double shownValue() const;
    double fractionOf(double value) const;
    double valueAtX(qreal x) const;
    // Moves to `value` (snapped and clamped), emitting valueChanged if it changed.
    bool moveTo(double value);
    // A change made while not held: one whole edit.
    void editOnce(double value);

    double minimum_ = 0;
    double maximum_ = 1;
    double step_ = 0;
    double value_ = 0;
    bool held_ = false;
    qreal grabOffset_ = 0;
    int wheelRemainder_ = 0;
    KelvControlSize size_ = KelvControlSize::regular;
    QColor accent_;
};

}  // namespace kelvane
