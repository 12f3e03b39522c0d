/*
 * Gives each MenuBarStyle case its stored raw string and localized title through a row table
 * indexed by the case, in Value order. fromRawValue checks each case in allCases for an exactly
 * equal raw string and yields nullopt when none matches.
 */
#include "theme/MenuBarStyle.hpp"

#include "state/L10n.hpp"

namespace kelvane {

namespace {

struct Row {
    std::string_view raw;
    const char* titleEn;
    const char* titleZh;
};

constexpr Row kRows[] = {
    {"iconOnly", "Icon Only", "仅风叶图标"},
    {"iconAndTemp", "Icon + Temp", "图标 + 温度"},
    {"iconTempAndRPM", "Icon + Temp + RPM", "图标 + 温度 + 转速"},
};

}  // namespace

const std::array<MenuBarStyle, 3>& MenuBarStyle::allCases() {
    static const std::array<MenuBarStyle, 3> cases = {iconOnly, iconAndTemp, iconTempAndRPM};
    return cases;
}

std::optional<MenuBarStyle> MenuBarStyle::fromRawValue(std::string_view raw) {
    for (MenuBarStyle value : allCases())
        if (value.rawValue() == raw) return value;
    return std::nullopt;
}

std::string_view MenuBarStyle::rawValue() const {
    return kRows[value_].raw;
}

QString MenuBarStyle::title(const L10n& l10n) const {
    return l10n.t(QString::fromUtf8(kRows[value_].titleZh), QString::fromUtf8(kRows[value_].titleEn));
}

}  // namespace kelvane
