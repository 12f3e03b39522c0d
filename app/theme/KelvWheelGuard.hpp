#pragma once

class QWidget;

namespace kelvane {

// Makes `control` ignore the mouse wheel unless it has keyboard focus: the
// wheel then scrolls what holds it (a scroll area) instead of changing its
// value, and no longer gives it focus. Any control can take it (sliders,
// combo boxes, spin boxes); the kit's slider and menu picker have it.
void ignoreWheelUnlessFocused(QWidget& control);

}  // namespace kelvane
