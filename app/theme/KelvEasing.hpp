#pragma once

#include <QEasingCurve>

namespace kelvane::KelvEasing {

// The timing curves the views animate with, as cubic Béziers.
QEasingCurve easeInOut();  // (0.42, 0) (0.58, 1)
QEasingCurve easeOut();    // (0, 0) (0.58, 1)
QEasingCurve linear();

}  // namespace kelvane::KelvEasing
