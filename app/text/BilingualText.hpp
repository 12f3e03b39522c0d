#pragma once

#include <utility>

#include <QString>

#include "text/AppLanguage.hpp"

namespace kelvane {

// A text kept in both languages until it is shown: one made earlier (an
// error) then reads in the language of the moment, not in the one it was
// made in. A text from outside (the system's reason, the daemon's words) is
// the same in both.
class BilingualText {
public:
    BilingualText() = default;
    // The same words in both languages.
    BilingualText(QString same) : zh_(same), en_(std::move(same)) {}
    BilingualText(QString zh, QString en) : zh_(std::move(zh)), en_(std::move(en)) {}

    // `words(language)` made in each language.
    template <typename Words>
    static BilingualText of(Words&& words) {
        return {words(AppLanguage::zhHans), words(AppLanguage::en)};
    }

    const QString& in(AppLanguage language) const { return language == AppLanguage::zhHans ? zh_ : en_; }

    bool operator==(const BilingualText&) const = default;

private:
    QString zh_;
    QString en_;
};

}  // namespace kelvane
