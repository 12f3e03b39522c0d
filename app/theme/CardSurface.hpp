#pragma once

#include <QWidget>

#include "theme/HoverCardHighlight.hpp"

namespace kelvane {

class BlendAnimator;

// A card: its content (child widgets or a subclass's drawing) on the rounded
// highlight, which reacts to selection and, over 0.12 s, to the pointer.
// Clicks anywhere inside the rounded shape count, transparent parts included;
// outside the shape they pass on to the widget below.
class CardSurface : public QWidget {
    Q_OBJECT

public:
    explicit CardSurface(QWidget* parent = nullptr);

    void setHighlight(const HoverCardHighlight& highlight);
    const HoverCardHighlight& highlight() const { return highlight_; }
    bool isHovering() const;
    qreal hoverBlend() const;
    // The appearance the neutral colours of `system` take: the widget's own.
    ColorScheme appearance() const;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool insideShape(QPointF point) const;

    HoverCardHighlight highlight_;
    BlendAnimator* hover_;
    bool pressedInside_ = false;
};

}  // namespace kelvane
