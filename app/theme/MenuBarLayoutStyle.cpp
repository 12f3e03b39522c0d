/*
 * Gives each MenuBarLayoutStyle its stored raw string and its localized title by indexing a local
 * row table with the case. fromRawValue compares the raw string against every case in allCases and
 * returns nullopt when none matches.
 */
#include "theme/MenuBarLayoutStyle.hpp"

#include "state/L10n.hpp"

namespace kelvane {

namespace {

struct Row {
    std::string_view raw;
    const char* titleEn;
    const char* titleZh;
};

// Rows follow Value order, compactWide then classic, because value_ indexes them.
constexpr Row kRows[] = {
    {"compact_wide", "Wide Compact", "宽排紧凑"},
    {"classic", "Classic", "经典原版"},
};

}  // namespace

const std::array<MenuBarLayoutStyle, 2>& MenuBarLayoutStyle::allCases() {
    static const std::array<MenuBarLayoutStyle, 2> cases = {compactWide, classic};
    return cases;
}

std::optional<MenuBarLayoutStyle> MenuBarLayoutStyle::fromRawValue(std::string_view raw) {
    for (MenuBarLayoutStyle value : allCases())
        if (value.rawValue() == raw) return value;
    return std::nullopt;
}

std::string_view MenuBarLayoutStyle::rawValue() const {
    return kRows[value_].raw;
}

QString MenuBarLayoutStyle::title(const L10n& l10n) const {
    // The Chinese title is passed first and the English second.
    return l10n.t(QString::fromUtf8(kRows[value_].titleZh), QString::fromUtf8(kRows[value_].titleEn));
}

}  // namespace kelvane
