/*
 * Gives MenuBarTempDisplayMode its raw strings and localized titles from a row table in Value
 * order: sensorsOnly, probeOnly, both. The raw strings are not the case names: sensorsOnly is
 * stored as "sensors" and probeOnly as "probe". fromRawValue therefore accepts only those stored
 * forms, and anything else yields nullopt.
 */
#include "theme/MenuBarTempDisplayMode.hpp"

#include "state/L10n.hpp"

namespace kelvane {

namespace {

struct Row {
    std::string_view raw;
    const char* titleEn;
    const char* titleZh;
};

constexpr Row kRows[] = {
    {"sensors", "Sensors", "核心数值"},
    {"probe", "Probe", "仅看探针"},
    {"both", "Both", "全部显示"},
};

}  // namespace

const std::array<MenuBarTempDisplayMode, 3>& MenuBarTempDisplayMode::allCases() {
    static const std::array<MenuBarTempDisplayMode, 3> cases = {sensorsOnly, probeOnly, both};
    return cases;
}

std::optional<MenuBarTempDisplayMode> MenuBarTempDisplayMode::fromRawValue(std::string_view raw) {
    for (MenuBarTempDisplayMode value : allCases())
        if (value.rawValue() == raw) return value;
    return std::nullopt;
}

std::string_view MenuBarTempDisplayMode::rawValue() const {
    return kRows[value_].raw;
}

QString MenuBarTempDisplayMode::title(const L10n& l10n) const {
    return l10n.t(QString::fromUtf8(kRows[value_].titleZh), QString::fromUtf8(kRows[value_].titleEn));
}

}  // namespace kelvane
