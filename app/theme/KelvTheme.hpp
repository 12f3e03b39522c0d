#pragma once

#include <array>
#include <optional>
#include <string_view>

#include <QColor>
#include <QString>

namespace kelvane {

struct L10n;

// The accent theme; stored as its raw value.
class KelvTheme {
public:
    enum Value { rose, arctic, mint, graphite, custom };

    constexpr KelvTheme(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static const std::array<KelvTheme, 5>& allCases();
    // The four fixed themes, for the settings' swatches.
    static const std::array<KelvTheme, 4>& presetCases();
    // Exact, case-sensitive raw value; anything else gives nothing.
    static std::optional<KelvTheme> fromRawValue(std::string_view raw);

    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    // The theme's fixed colour. For `custom` the rose colour: the custom
    // colour itself is resolved from the stored hex text.
    QColor accent() const;
    QString title(const L10n& l10n) const;

private:
    Value value_;
};

// The rose accent (#D95780): the default and the fallback of every
// unreadable custom colour.
QColor roseAccent();

}  // namespace kelvane
