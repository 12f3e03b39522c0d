#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QString>

#include "text/AppLanguage.hpp"

class QTranslator;

namespace kelvane {

// Qt's own texts (its dialogs: the colour picker's "Basic colors", "Hue:"...)
// in the interface language, from the catalogues installed for Qt where
// there are any. English needs none: Qt's texts are English.
class QtTranslations final : public QObject {
public:
    // Reads the catalogues from `folder`; by default Qt's own translations folder.
    explicit QtTranslations(QObject* parent = nullptr, QString folder = defaultFolder());
    ~QtTranslations() override;

    static QString defaultFolder();

    // Puts Qt's catalogue for `language` in place of the one used before
    // (open windows follow). False when none is installed for it: Qt's texts
    // are then English.
    bool use(AppLanguage language);

private:
    QString folder_;
    std::unique_ptr<QTranslator> installed_;
};

}  // namespace kelvane
