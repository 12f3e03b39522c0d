/*
 * Maps the two interface languages to their raw values and display names, and works out the
 * default language from the environment. preferredLanguages gathers locale tags from LANGUAGE,
 * then from the first set variable among LC_ALL, LC_MESSAGES and LANG, and otherwise from Qt's
 * system UI languages. fromPreferredLanguages looks only at the first tag, and systemDefault
 * chains the two.
 */
#include "text/AppLanguage.hpp"

#include <cstdlib>

#include <QLocale>
#include <QStringList>

namespace kelvane {

const std::array<AppLanguage, 2>& AppLanguage::allCases() {
    static const std::array<AppLanguage, 2> cases = {zhHans, en};
    return cases;
}

std::optional<AppLanguage> AppLanguage::fromRawValue(std::string_view raw) {
    for (AppLanguage language : allCases())
        if (language.rawValue() == raw) return language;
    return std::nullopt;
}

std::string_view AppLanguage::rawValue() const {
    return value_ == zhHans ? "zh-Hans" : "en";
}

QString AppLanguage::displayName() const {
    return value_ == zhHans ? QStringLiteral("简体中文") : QStringLiteral("English");
}

AppLanguage AppLanguage::fromPreferredLanguages(const std::vector<std::string>& preferred) {
    const std::string first = preferred.empty() ? "en" : preferred.front();
    // Only the prefix is checked: "zh_TW.UTF-8" gives zhHans, and "en_US" or "fr" gives en.
    return first.starts_with("zh") ? zhHans : en;
}

namespace {

// "C" and "POSIX" name no language; a session with them has not chosen one.
bool namesLanguage(std::string_view locale) {
    // The "C." prefix rejects forms such as "C.UTF-8"; the empty test drops the blank entries that
    // "::" leaves in LANGUAGE.
    return !locale.empty() && locale != "C" && locale != "POSIX" && !locale.starts_with("C.");
}

}  // namespace

std::vector<std::string> AppLanguage::preferredLanguages(
    const std::function<const char*(const char*)>& getenv) {
    std::vector<std::string> result;
    if (const char* list = getenv("LANGUAGE")) {
        std::string_view rest(list);
        // For example, LANGUAGE="C:fr:zh_CN" gives {"fr", "zh_CN"}, and the last entry is taken
        // even without a trailing colon.
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            const std::string_view entry = rest.substr(0, colon);
            if (namesLanguage(entry)) result.emplace_back(entry);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
        // A LANGUAGE that names no language at all falls through to the locale variables.
        if (!result.empty()) return result;
    }
    // The first of these that is set decides, as it does for the C library;
    // "C" or "POSIX" there means no language was chosen.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = getenv(name);
        if (!value || !*value) continue;
        // A variable that is set but holds "C" or "POSIX" still ends the search, with an empty
        // result and no use of Qt's languages. That empty result later becomes English.
        if (namesLanguage(value)) result.emplace_back(value);
        return result;
    }
    // This is reached only when none of the three variables is set to a non-empty value.
    for (const QString& tag : QLocale::system().uiLanguages())
        if (namesLanguage(tag.toStdString())) result.push_back(tag.toStdString());
    return result;
}

std::vector<std::string> AppLanguage::preferredLanguages() {
    return preferredLanguages([](const char* name) -> const char* { return std::getenv(name); });
}

AppLanguage AppLanguage::systemDefault() {
    return fromPreferredLanguages(preferredLanguages());
}

}  // namespace kelvane
