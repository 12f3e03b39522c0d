// Qt's own texts follow the interface language: the colour picker of the
// settings, a dialog Qt draws, speaks Chinese in the Chinese interface and
// English again after a switch back, from the catalogues installed for Qt.
#include <QAbstractButton>
#include <QColorDialog>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QStringList>

#include <gtest/gtest.h>

#include "support/TempDir.hpp"
#include "text/QtTranslations.hpp"

namespace kelvane::test {
namespace {

// Every text the dialog shows on its labels and buttons, once it has been
// told of a change of language.
QStringList shownTexts(const QWidget& dialog) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QStringList texts;
    for (const QLabel* label : dialog.findChildren<QLabel*>()) texts << label->text();
    for (const QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) texts << button->text();
    return texts;
}

QString basicColors() {
    return QCoreApplication::translate("QColorDialog", "&Basic colors");
}

TEST(QtTranslations, TheColourPickerFollowsTheLanguage) {
    ASSERT_TRUE(QFileInfo::exists(QtTranslations::defaultFolder() + QStringLiteral("/qtbase_zh_CN.qm")))
        << "Qt's Chinese catalogue is missing: scripts/setup installs it (qt6-translations-l10n)";
    QColorDialog dialog;
    dialog.setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    ASSERT_TRUE(shownTexts(dialog).contains(QStringLiteral("&Basic colors")));

    QtTranslations translations;
    ASSERT_TRUE(translations.use(AppLanguage::zhHans));
    // Twice: the second catalogue replaces the first rather than stacking on it.
    ASSERT_TRUE(translations.use(AppLanguage::zhHans));
    const QString chinese = basicColors();
    EXPECT_NE(chinese, QStringLiteral("&Basic colors"));
    EXPECT_TRUE(chinese.contains(QChar(0x989C))) << chinese.toStdString();  // 颜 of 颜色
    // The open dialog follows, its other texts too.
    const QStringList shown = shownTexts(dialog);
    EXPECT_TRUE(shown.contains(chinese));
    EXPECT_FALSE(shown.contains(QStringLiteral("&Pick Screen Color")));

    ASSERT_TRUE(translations.use(AppLanguage::en));
    EXPECT_EQ(basicColors(), QStringLiteral("&Basic colors"));
    EXPECT_TRUE(shownTexts(dialog).contains(QStringLiteral("&Pick Screen Color")));
}

TEST(QtTranslations, WithoutCataloguesQtStaysEnglish) {
    const TempDir empty;
    QtTranslations translations(nullptr, QString::fromStdString(empty.path().string()));
    EXPECT_FALSE(translations.use(AppLanguage::zhHans));
    EXPECT_EQ(basicColors(), QStringLiteral("&Basic colors"));
}

TEST(QtTranslations, GoingAwayTakesItsCatalogueAlong) {
    {
        QtTranslations translations;
        ASSERT_TRUE(translations.use(AppLanguage::zhHans));
        ASSERT_NE(basicColors(), QStringLiteral("&Basic colors"));
    }
    EXPECT_EQ(basicColors(), QStringLiteral("&Basic colors"));
}

}  // namespace
}  // namespace kelvane::test
