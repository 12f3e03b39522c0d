#pragma once

#include <QColor>
#include <QWidget>

#include "theme/KelvGradient.hpp"

class QVariantAnimation;

namespace kelvane {

class BlendAnimator;

// One fan's slim speed bar: a capsule track, a gradient fill for the fan's
// speed and a round knob at the speed it is set to. It knows nothing of
// RPM: it draws two fractions and reports the fraction under the pointer.
// A press is already a change (a click is a drag of no length: one change,
// then the end); the creator feeds the fraction back through `targetProgress`
// and `isDragging`. A drag that loses its release (the bar hides, its window
// is no longer active) ends in dragCancelled() instead of dragEnded().
class InteractiveFanBar final : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kHeight = 15;
    static constexpr int kFillMs = 300;
    static constexpr int kHoverMs = 120;
    static constexpr qreal kHaloDiameter = 18;

    struct Input {
        double actualProgress = 0;
        double targetProgress = 0;
        bool isManual = false;
        bool isDragging = false;
        bool isSilentIdle = false;
        // Whether the speeds behind the fractions could be read: a speed
        // that could not gets no fill (actual) or no knob (target), unless
        // a drag gives the bar its own.
        bool actualKnown = true;
        bool targetKnown = true;
        QColor accent;
        KelvGradient accentGradient;
        QColor trackFill;

        bool operator==(const Input&) const = default;
    };

    // What the bar draws at width `width` for `input`, `hover` of the way
    // (0...1) into its hovered look.
    struct Shape {
        qreal thickness = 6;
        qreal knobDiameter = 9;
        qreal fillWidth = 0;
        qreal knobCentreX = 0;
        bool knobVisible = true;
        qreal trackOpacityScale = 1;
        qreal knobBorderOpacity = 0.45;
    };
    static Shape shapeFor(const Input& input, qreal hover, qreal width);
    // The fraction under x in a bar `width` wide (1 pt or less counts as 1), within 0...1.
    static double fractionAt(double x, double width);

    explicit InteractiveFanBar(QWidget* parent = nullptr);

    void setInput(const Input& input);
    const Input& input() const { return input_; }
    bool isHovering() const;
    bool isPressed() const { return pressed_; }
    // The fill width drawn now (it eases towards its target over 0.3 s).
    qreal shownFillWidth() const { return shownFill_; }
    QVariantAnimation* fillAnimation() const { return fillAnimation_; }

    QSize sizeHint() const override;

signals:
    void dragChanged(double fraction);
    void dragEnded(double fraction);
    void dragCancelled();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void cancelDrag();
    // Moves the fill towards its width for the current input: at once while
    // dragging or unseen, else over 0.3 s.
    void followFill(bool animate);

    Input input_;
    BlendAnimator* hover_;
    QVariantAnimation* fillAnimation_;
    qreal shownFill_ = 0;
    bool pressed_ = false;
};

}  // namespace kelvane
