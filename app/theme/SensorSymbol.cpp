/*
 * Maps each sensor category to the symbol name its icon is drawn from.
 */
#include "theme/SensorSymbol.hpp"

namespace kelvane {

std::string_view sensorSymbol(SensorCategory category) {
    switch (category) {
        case SensorCategory::cpu: return "cpu";
        case SensorCategory::gpu: return "sparkles.tv";
        case SensorCategory::soc: return "memorychip";
        case SensorCategory::memory: return "rectangle.3.group";
        case SensorCategory::storage: return "internaldrive";
        case SensorCategory::battery: return "battery.75percent";
        case SensorCategory::power: return "bolt.fill";
        case SensorCategory::wireless: return "wifi";
        case SensorCategory::enclosure: return "macbook";
    }
    // A category not matched above falls back to the CPU symbol.
    return "cpu";
}

}  // namespace kelvane
