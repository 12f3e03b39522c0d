/*
 * Keeps at most one translator for Qt's own texts installed. use removes the previous translator
 * first; for Chinese it then loads the simplified-Chinese "qt" catalogue from the folder and
 * installs it. The destructor removes whatever is still installed, because the unique_ptr owns the
 * translator and the application must stop using it before it is freed.
 */
#include "text/QtTranslations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kelvane {

QtTranslations::QtTranslations(QObject* parent, QString folder) : QObject(parent), folder_(std::move(folder)) {}

QtTranslations::~QtTranslations() {
    if (installed_) QCoreApplication::removeTranslator(installed_.get());
}

QString QtTranslations::defaultFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

bool QtTranslations::use(AppLanguage language) {
    if (installed_) {
        QCoreApplication::removeTranslator(installed_.get());
        installed_.reset();
    }
    // English leaves no translator installed and counts as success.
    if (language == AppLanguage::en) return true;
    // "qt_zh_CN" names Qt's catalogues of every module (qtbase_zh_CN...).
    auto translator = std::make_unique<QTranslator>();
    const QLocale locale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    // If the load or the install fails, the earlier translator is already gone, so Qt's texts fall
    // back to English.
    if (!translator->load(locale, QStringLiteral("qt"), QStringLiteral("_"), folder_)) return false;
    if (!QCoreApplication::installTranslator(translator.get())) return false;
    installed_ = std::move(translator);
    return true;
}

}  // namespace kelvane
