// The application gives Qt's own texts (its dialogs) the language of the
// setting from the start, and follows each change of it.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "ShellTestSupport.hpp"
#include "StateTestSupport.hpp"
#include "shell/KelvaneApp.hpp"
#include "state/SettingsKeys.hpp"

namespace kelvane::test {
namespace {

QString basicColors() {
    return QCoreApplication::translate("QColorDialog", "&Basic colors");
}

TEST(KelvaneAppTexts, QtsOwnTextsFollowTheLanguageSetting) {
    const QString english = QStringLiteral("&Basic colors");
    StateRig rig;
    rig.settings->setValue(SettingsKeys::language, QStringLiteral("zh-Hans"));
    {
        KelvaneApp app(appOptions(rig, true));
        ASSERT_EQ(app.state().language(), AppLanguage::zhHans);
        EXPECT_NE(basicColors(), english);
        app.state().setLanguage(AppLanguage::en);
        EXPECT_EQ(basicColors(), english);
        app.state().setLanguage(AppLanguage::zhHans);
        EXPECT_NE(basicColors(), english);
    }
    // Gone with the application.
    EXPECT_EQ(basicColors(), english);
}

}  // namespace
}  // namespace kelvane::test
