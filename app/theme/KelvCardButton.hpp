#pragma once

#include <QAbstractButton>

#include "theme/HoverCardHighlight.hpp"

namespace kelvane {

class BlendAnimator;
class KelvPressButtonStyle;

// A card that is also a button: the card highlight (plain, hovered over
// 0.12 s, selected) with the press feedback of KelvPressButtonStyle. Its
// content is child widgets in a layout, or a subclass's drawing after
// paintCard. It takes clicks inside its rounded shape only, and with
// keyboard focus (by Tab) the space bar clicks it. Children should not fill
// their background (Qt leaves the window behind an opaque child unpainted,
// which the shrinking press then uncovers).
class KelvCardButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit KelvCardButton(QWidget* parent = nullptr);

    void setHighlight(const HoverCardHighlight& highlight);
    const HoverCardHighlight& highlight() const { return highlight_; }
    // Cards that keep their look under the pointer turn hovering off.
    void setHoverEnabled(bool enabled);
    bool isHovering() const;
    qreal hoverBlend() const;
    KelvPressButtonStyle* pressStyle() const { return press_; }
    // The appearance the neutral colours of `system` take: the widget's own.
    ColorScheme appearance() const;

protected:
    // Draws the card under the content; a subclass may draw its own surface.
    virtual void paintCard(QPainter& painter, const QRectF& rect, qreal hover);

    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    HoverCardHighlight highlight_;
    BlendAnimator* hover_;
    KelvPressButtonStyle* press_;
    bool hoverEnabled_ = true;
};

}  // namespace kelvane
