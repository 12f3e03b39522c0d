#pragma once

#include <QScrollArea>

namespace kelvane {

class BlendAnimator;

// The platform's vertical scroll view: no frame, no background of its own
// (the surface shows through), the content as wide as the view, and a thin
// scroll indicator laid over the content's right edge instead of a bar that
// takes room. The indicator shows while the content is taller than the view;
// it widens under the pointer and can be dragged, and a click on its track
// pages. The wheel scrolls as usual.
class KelvScrollArea : public QScrollArea {
    Q_OBJECT

public:
    static constexpr qreal kIndicatorWidth = 11;

    explicit KelvScrollArea(QWidget* parent = nullptr);

    // Puts `content` in the area (QScrollArea::setWidget), leaving its
    // background unfilled so the surface shows through.
    void setContent(QWidget* content);

    // The indicator, shown while there is something to scroll.
    QWidget* indicator() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    class Indicator;
    void placeIndicator();

    Indicator* indicator_;
};

}  // namespace kelvane
