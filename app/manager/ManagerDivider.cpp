/*
 * Paints a line one point thick that fills its whole rect with the surface's divider colour. The
 * constructor fixes the thin side and lets the other side expand. Each lookChanged from AppState
 * repaints it, so the colour follows the look.
 */
#include "manager/ManagerDivider.hpp"

#include <QPainter>

#include "state/AppState.hpp"

namespace kelvane {

ManagerDivider::ManagerDivider(AppState& state, Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), state_(state), orientation_(orientation) {
    if (orientation == Qt::Horizontal) {
        setFixedHeight(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(1);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
    connect(&state_, &AppState::lookChanged, this, qOverload<>(&QWidget::update));
}

QSize ManagerDivider::sizeHint() const {
    return {1, 1};
}

void ManagerDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), state_.surface().dividerColor(colorSchemeOf(*this)));
}

}  // namespace kelvane
