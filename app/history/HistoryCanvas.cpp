/*
 * Keeps a chart's hover index and content opacity, repainting only when either changes; the
 * pointer leaving the widget clears the hover.
 */
#include "history/HistoryCanvas.hpp"

namespace kelvane {

HistoryCanvas::HistoryCanvas(QWidget* parent) : QWidget(parent) {
    // Qt then delivers mouse moves even with no button held.
    setMouseTracking(true);
}

void HistoryCanvas::setContentOpacity(qreal opacity) {
    if (opacity == contentOpacity_) return;
    contentOpacity_ = opacity;
    update();
}

void HistoryCanvas::setHoverIndex(std::optional<int> index) {
    if (index == hoverIndex_) return;
    hoverIndex_ = index;
    update();
}

void HistoryCanvas::leaveEvent(QEvent* event) {
    setHoverIndex(std::nullopt);
    QWidget::leaveEvent(event);
}

}  // namespace kelvane
