#pragma once

#include <QGraphicsEffect>

class QAbstractButton;

namespace kelvane {

class BlendAnimator;

// Press feedback for the custom-drawn buttons: while pressed, the button
// (with everything drawn inside it) shrinks to 0.978 about its centre and
// fades to opacity 0.92, easing out over 0.12 s both ways. Nothing else is
// drawn and the button's own clicks are untouched.
class KelvPressButtonStyle : public QGraphicsEffect {
    Q_OBJECT

public:
    static constexpr qreal kPressedScale = 0.978;
    static constexpr qreal kPressedOpacity = 0.92;
    static constexpr int kDurationMs = 120;

    // Applies the style to `button`, which owns it from then on.
    static KelvPressButtonStyle* apply(QAbstractButton& button);

    qreal scale() const;
    qreal opacity() const;
    BlendAnimator* press() const { return press_; }

protected:
    void draw(QPainter* painter) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit KelvPressButtonStyle(QAbstractButton& button);

    QAbstractButton& button_;
    BlendAnimator* press_;
};

}  // namespace kelvane
