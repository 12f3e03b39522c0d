#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

namespace kelvane {

// The interface language; stored as its raw value ("zh-Hans", "en").
class AppLanguage {
public:
    enum Value { zhHans, en };

    constexpr AppLanguage(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static const std::array<AppLanguage, 2>& allCases();
    // Exactly "zh-Hans" or "en"; anything else gives nothing.
    static std::optional<AppLanguage> fromRawValue(std::string_view raw);

    std::string_view rawValue() const;
    std::string_view id() const { return rawValue(); }
    QString displayName() const;

    // Chinese when the first preferred language begins with "zh" (simplified
    // or traditional), English otherwise and for an empty list.
    static AppLanguage fromPreferredLanguages(const std::vector<std::string>& preferred);
    // The user's preferred languages, most preferred first: the entries of
    // LANGUAGE, else the first of LC_ALL, LC_MESSAGES and LANG that names a
    // real locale, else the platform's UI languages. `getenv` is injectable.
    static std::vector<std::string> preferredLanguages(
        const std::function<const char*(const char*)>& getenv);
    static std::vector<std::string> preferredLanguages();
    // The start value of the language setting.
    static AppLanguage systemDefault();

private:
    Value value_;
};

}  // namespace kelvane
