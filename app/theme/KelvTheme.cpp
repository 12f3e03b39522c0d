#include "theme/KelvTheme.hpp"

#include "state/L10n.hpp"
#include "theme/ColorScheme.hpp"

namespace kelvane {

namespace {

struct ThemeRow {
    std::string_view raw;
    double red, green, blue;
    const char* titleEn;
    const char* titleZh;
};

constexpr ThemeRow kRows[] = {
    {"rose", 0.85, 0.34, 0.50, "Kelv Pink", "玫瑰柔粉"},
    {"arctic", 0.17, 0.56, 0.89, "Arctic Blue", "极地冰蓝"},
    {"mint", 0.11, 0.68, 0.56, "Mint Breeze", "薄荷清风"},
    {"graphite", 0.45, 0.47, 0.52, "Graphite", "原生石墨"},
    {"custom", 0.85, 0.34, 0.50, "Custom", "自定义色"},
};

}  // namespace

QColor roseAccent() {
    return srgb(0.85, 0.34, 0.50);
}

const std::array<KelvTheme, 5>& KelvTheme::allCases() {
    static const std::array<KelvTheme, 5> cases = {rose, arctic, mint, graphite, custom};
    return cases;
}

const std::array<KelvTheme, 4>& KelvTheme::presetCases() {
    static const std::array<KelvTheme, 4> cases = {rose, arctic, mint, graphite};
    return cases;
}

std::optional<KelvTheme> KelvTheme::fromRawValue(std::string_view raw) {
    for (KelvTheme theme : allCases())
        if (theme.rawValue() == raw) return theme;
    return std::nullopt;
}

std::string_view KelvTheme::rawValue() const {
    return kRows[value_].raw;
}

QColor KelvTheme::accent() const {
    const ThemeRow& row = kRows[value_];
    return srgb(row.red, row.green, row.blue);
}

QString KelvTheme::title(const L10n& l10n) const {
    return l10n.t(QString::fromUtf8(kRows[value_].titleZh), QString::fromUtf8(kRows[value_].titleEn));
}

}  // namespace kelvane
