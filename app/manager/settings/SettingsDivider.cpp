/*
 * Draws a one-point bar filled with the surface's divider colour. Horizontal dividers stretch
 * across their row, while vertical ones keep the length given at construction, and each repaints
 * when the look changes.
 */
#include "manager/settings/SettingsDivider.hpp"

#include <QPainter>

#include "state/AppState.hpp"

namespace kelvane {

SettingsDivider::SettingsDivider(AppState& state, Qt::Orientation orientation, int length, QWidget* parent)
    : QWidget(parent), state_(state), orientation_(orientation), length_(length) {
    if (orientation_ == Qt::Horizontal) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // It only paints, so clicks fall through to whatever lies under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(&state_, &AppState::lookChanged, this, qOverload<>(&QWidget::update));
}

QSize SettingsDivider::sizeHint() const {
    const int thickness = static_cast<int>(kThickness);
    return orientation_ == Qt::Horizontal ? QSize(length_, thickness) : QSize(thickness, length_);
}

void SettingsDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), state_.surface().dividerColor(colorSchemeOf(*this)));
}

}  // namespace kelvane
