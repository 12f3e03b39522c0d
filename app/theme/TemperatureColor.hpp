#pragma once

#include <QColor>

namespace kelvane {

// The one colour rule for temperatures (°C): teal below 48, blue below 68,
// orange below 82, red from 82 and for a value that is not a number.
QColor temperatureColor(double celsius);

// The filled fraction of a temperature bar: (t − 25) / 70 within 0.06...1,
// so a bar is never empty and full from 95 °C; 0.1 for a value that is not finite.
double temperatureProgress(double celsius);

}  // namespace kelvane
