#pragma once

#include "text/StoredEnum.hpp"

namespace kelvane {

// What the popover's temperature area shows: sensor chips, the thermal probe
// card, or both; stored as its raw value.
class MenuBarTempDisplayMode : public StoredEnum<MenuBarTempDisplayMode, 3> {
public:
    enum Value { sensorsOnly, probeOnly, both };

    static constexpr std::array<StoredEnumRow, 3> kRows = {{
        {"sensors", "Sensors", "核心数值"},
        {"probe", "Probe", "仅看探针"},
        {"both", "Both", "全部显示"},
    }};

    constexpr MenuBarTempDisplayMode(Value value) : StoredEnum(value) {}
    constexpr operator Value() const { return static_cast<Value>(index()); }
};

}  // namespace kelvane
