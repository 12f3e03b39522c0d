#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include <QString>

#include "text/L10n.hpp"

namespace kelvane {

// One case of a stored display setting: the raw value it is saved as, and
// its title in the settings' pickers.
struct StoredEnumRow {
    std::string_view raw;
    const char* titleEn;
    const char* titleZh;
};

// The shared behaviour of the enumerations the settings store as raw text.
// `Derived` declares `enum Value` (cases 0...N-1 in order) and `kRows`, one
// row per case in the same order.
template <class Derived, std::size_t N>
class StoredEnum {
public:
    static const std::array<Derived, N>& allCases() {
        static const std::array<Derived, N> cases = makeCases(std::make_index_sequence<N>());
        return cases;
    }

    // Exact raw value: a case name, another letter case or blanks give nothing.
    static std::optional<Derived> fromRawValue(std::string_view raw) {
        for (const Derived& value : allCases())
            if (value.rawValue() == raw) return value;
        return std::nullopt;
    }

    std::string_view rawValue() const { return row().raw; }
    std::string_view id() const { return rawValue(); }
    QString title(const L10n& l10n) const {
        return l10n.t(QString::fromUtf8(row().titleZh), QString::fromUtf8(row().titleEn));
    }

protected:
    constexpr explicit StoredEnum(int index) : index_(static_cast<std::size_t>(index)) {}
    constexpr int index() const { return static_cast<int>(index_); }

private:
    template <std::size_t... I>
    static std::array<Derived, N> makeCases(std::index_sequence<I...>) {
        return {Derived(static_cast<typename Derived::Value>(I))...};
    }

    const StoredEnumRow& row() const {
        static_assert(std::tuple_size_v<decltype(Derived::kRows)> == N, "one row per case");
        return Derived::kRows[index_];
    }

    std::size_t index_;
};

}  // namespace kelvane
