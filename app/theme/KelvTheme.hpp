#pragma once

#include <QColor>

#include "text/StoredEnum.hpp"

namespace kelvane {

// The accent theme; stored as its raw value.
class KelvTheme : public StoredEnum<KelvTheme, 5> {
public:
    enum Value { rose, arctic, mint, graphite, custom };

    static constexpr std::array<StoredEnumRow, 5> kRows = {{
        {"rose", "Kelv Pink", "玫瑰柔粉"},
        {"arctic", "Arctic Blue", "极地冰蓝"},
        {"mint", "Mint Breeze", "薄荷清风"},
        {"graphite", "Graphite", "原生石墨"},
        {"custom", "Custom", "自定义色"},
    }};

    constexpr KelvTheme(Value value) : StoredEnum(value) {}
    constexpr operator Value() const { return static_cast<Value>(index()); }

    // The four fixed themes, for the settings' swatches.
    static const std::array<KelvTheme, 4>& presetCases();

    // The theme's fixed colour. For `custom` the rose colour: the custom
    // colour itself is resolved from the stored hex text.
    QColor accent() const;
};

// The rose accent (#D95780): the default and the fallback of every
// unreadable custom colour.
QColor roseAccent();

}  // namespace kelvane
