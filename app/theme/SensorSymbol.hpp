#pragma once

#include <string_view>

#include "sensors/TemperatureReading.hpp"

namespace kelvane {

// The symbol name shown for a sensor category.
std::string_view sensorSymbol(SensorCategory category);

}  // namespace kelvane
