#pragma once

#include "theme/KelvLabelledToggle.hpp"

namespace kelvane {

class BlendAnimator;

// The platform's switch: a capsule track, grey when off and the accent when
// on, with a white knob that slides across in 0.2 s. The label stands before
// it.
class KelvSwitch : public KelvLabelledToggle {
    Q_OBJECT

public:
    static constexpr int kSlideMs = 200;

    explicit KelvSwitch(QWidget* parent = nullptr);

    // 0 off, 1 on, in between while the knob slides.
    qreal knobPosition() const;
    BlendAnimator* slide() const { return slide_; }

protected:
    QSizeF indicatorSize() const override;
    QPainterPath indicatorShape(const QRectF& rect) const override;
    void paintIndicator(QPainter& painter, const QRectF& rect) override;
    void hideEvent(QHideEvent* event) override;

private:
    BlendAnimator* slide_;
};

}  // namespace kelvane
