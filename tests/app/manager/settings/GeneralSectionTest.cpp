// The general card: each control writes its setting (and the state stores
// it), the launch-at-login switch shows what the system holds, the colour
// panel's picks, the language switch re-labelling the tab, and the wheel
// scrolling the tab instead of changing a control.
#include <cerrno>
#include <exception>
#include <fstream>
#include <system_error>

#include <QColorDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include "SettingsTestSupport.hpp"
#include "manager/settings/AccentColorWell.hpp"
#include "manager/settings/AccentSwatchButton.hpp"
#include "manager/settings/GeneralSettingsSection.hpp"
#include "manager/settings/HelperSafetySection.hpp"
#include "manager/settings/SettingsErrorLine.hpp"
#include "theme/KelvLabel.hpp"
#include "manager/settings/SettingsPushButton.hpp"
#include "manager/settings/SurfaceStyleButton.hpp"
#include "state/AutostartLoginItem.hpp"
#include "state/SettingsKeys.hpp"
#include "theme/HexColorCodec.hpp"
#include "theme/KelvMenuPicker.hpp"
#include "theme/KelvSegmentedPicker.hpp"
#include "theme/KelvSlider.hpp"
#include "theme/KelvSwitch.hpp"

namespace kelvane::test {
namespace {

namespace K = SettingsKeys;

struct GeneralSection : SettingsTabFixture {
    GeneralSettingsSection& general() const { return *tab->generalSection(); }
};

// Notches of the wheel over the middle of `widget`, as the pointer gives
// them: the system's event, which goes on to the widgets around it when
// `widget` leaves it.
void wheelOver(QWidget& widget, int notches) {
    const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    QWheelEvent event(at, widget.mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Delivered as the system delivers it: sendEvent() would make it a
    // synthesized event, which Qt never passes on.
    QSpontaneKeyEvent::setSpontaneous(&event);
    QCoreApplication::instance()->notify(&widget, &event);
}

TEST_F(GeneralSection, EachControlWritesItsSettingAndTheStateStoresIt) {
    start();
    struct Case {
        const char* what;
        std::function<void()> act;
        QString key;
        QString value;
    };
    const std::vector<Case> cases = {
        {"menu bar display",
         [&] {
             KelvMenuPicker& picker = *general().menuBarStylePicker();
             click(picker, QPoint(40, picker.height() / 2));
             ASSERT_TRUE(picker.isPopupVisible());
             QWidget* popup = picker.popup();
             click(*popup, popup->mapFromGlobal(picker.itemRect(2).center()));
         },
         K::menuBarStyle, QStringLiteral("iconTempAndRPM")},
        {"popover style", [&] { clickSegment(*general().layoutStylePicker(), 1); }, K::menuBarLayoutStyle,
         QStringLiteral("classic")},
        {"thermal area", [&] { clickSegment(*general().thermalAreaPicker(), 1); }, K::menuBarTempDisplayMode,
         QStringLiteral("probe")},
        {"surface", [&] { click(*general().surfaceButtons()[2]); }, K::surface, QStringLiteral("pure_black")},
        {"surface again", [&] { click(*general().surfaceButtons()[1]); }, K::surface, QStringLiteral("pure_light")},
        {"accent swatch", [&] { click(*general().accentSwatches()[1]); }, K::theme, QStringLiteral("arctic")},
        {"language", [&] { clickSegment(*general().languagePicker(), 0); }, K::language, QStringLiteral("zh-Hans")},
        {"language back", [&] { clickSegment(*general().languagePicker(), 1); }, K::language, QStringLiteral("en")},
    };
    state->setLanguage(AppLanguage::en);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.settings->remove(c.key);
        c.act();
        EXPECT_EQ(stored(rig, c.key), c.value);
    }
    // What the controls show is what the state holds.
    EXPECT_EQ(state->menuBarStyle(), MenuBarStyle::iconTempAndRPM);
    EXPECT_EQ(general().menuBarStylePicker()->currentIndex(), 2);
    EXPECT_EQ(state->menuBarLayoutStyle(), MenuBarLayoutStyle::classic);
    EXPECT_EQ(state->surface(), AppearanceSurface::pureLight);
    EXPECT_TRUE(general().surfaceButtons()[1]->isCurrent());
    EXPECT_FALSE(general().surfaceButtons()[2]->isCurrent());
    EXPECT_EQ(state->theme(), KelvTheme::arctic);
    // A swatch leaves the custom colour as it was.
    EXPECT_EQ(stored(rig, K::customAccentHex), QStringLiteral("#D95780"));
}

TEST_F(GeneralSection, OnlyADisplayModeWithTheProbeRetiresTheProbePrompt) {
    start();
    KelvSegmentedPicker& area = *general().thermalAreaPicker();
    clickSegment(area, 0);
    EXPECT_FALSE(state->hasSeenProbeReadyPrompt());
    clickSegment(area, 2);
    EXPECT_EQ(state->menuBarTempDisplayMode(), MenuBarTempDisplayMode::both);
    EXPECT_TRUE(state->hasSeenProbeReadyPrompt());
    EXPECT_EQ(rig.settings->value(K::hasSeenProbeReadyPrompt).toBool(), true);
    // A change made elsewhere (the popover's prompt) shows here at once.
    state->setMenuBarTempDisplayMode(MenuBarTempDisplayMode::sensorsOnly);
    EXPECT_EQ(area.currentIndex(), 0);
}

TEST_F(GeneralSection, LaunchAtLoginWritesTheAutostartEntry) {
    const auto entry = rig.dir.path() / "config" / "autostart" / (AutostartLoginItem::defaultName() + ".desktop");
    start();
    KelvSwitch& toggle = *general().launchAtLoginSwitch();
    ASSERT_FALSE(toggle.isChecked());
    click(toggle);
    EXPECT_TRUE(state->launchAtLogin());
    EXPECT_TRUE(toggle.isChecked());
    EXPECT_TRUE(std::filesystem::exists(entry));
    click(toggle);
    EXPECT_FALSE(state->launchAtLogin());
    EXPECT_FALSE(toggle.isChecked());
    EXPECT_FALSE(std::filesystem::exists(entry));
}

TEST_F(GeneralSection, ARefusedLoginItemChangeLeavesTheSwitchAsTheSystemHasIt) {
    for (LoginItemService::Status status : {LoginItemService::Status::notRegistered, LoginItemService::Status::enabled}) {
        const bool enabled = status == LoginItemService::Status::enabled;
        SCOPED_TRACE(enabled ? "enabled" : "not registered");
        TearDown();
        start(false, [status](AppStateServices& services) {
            services.loginItem = std::make_shared<RefusingLoginItem>(status);
        });
        KelvSwitch& toggle = *general().launchAtLoginSwitch();
        ASSERT_EQ(toggle.isChecked(), enabled);
        click(toggle);
        EXPECT_EQ(toggle.isChecked(), enabled);
        EXPECT_EQ(state->launchAtLogin(), enabled);
        ASSERT_TRUE(state->lastError());
        EXPECT_EQ(*state->lastError(), QStringLiteral("Launch at login could not be changed: The operation couldn't be "
                                                      "completed. Operation not permitted"));
    }
}

TEST_F(GeneralSection, ARefusedChangeShowsItsMessageUnderTheSwitchThroughPollsUntilDismissed) {
    // The autostart folder cannot be made: a file stands where it would go.
    const auto folder = rig.dir.path() / "config" / "autostart";
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder) << "";
    start(true);
    SettingsErrorLine& shownError = *general().launchAtLoginError();
    EXPECT_FALSE(shownError.isVisible());

    click(*general().launchAtLoginSwitch());
    EXPECT_FALSE(state->launchAtLogin());
    ASSERT_TRUE(shownError.isVisible());
    const QString message = shownError.text()->text();
    EXPECT_NE(message.indexOf(QStringLiteral("autostart")), -1) << message.toStdString();
    EXPECT_FALSE(shownError.text()->lines().isEmpty());
    // A poll with the daemon running leaves it where it is.
    rig.poll(*state);
    EXPECT_TRUE(state->helperRunning());
    EXPECT_TRUE(shownError.isVisible());
    EXPECT_EQ(shownError.text()->text(), message);

    click(*shownError.dismissButton());
    EXPECT_FALSE(shownError.isVisible());
    // Refused again, then a change that goes through ends it too.
    click(*general().launchAtLoginSwitch());
    EXPECT_TRUE(shownError.isVisible());
    std::filesystem::remove(folder);
    click(*general().launchAtLoginSwitch());
    EXPECT_TRUE(state->launchAtLogin());
    EXPECT_FALSE(shownError.isVisible());
}

// Errors made in Chinese read in English once the language picker is
// clicked, and in Chinese again after it: the refused switch's line and the
// daemon card's. The system's reason after the words stays as it was given.
TEST_F(GeneralSection, ErrorLinesReadInTheLanguageOfTheMoment) {
    const auto folder = rig.dir.path() / "config" / "autostart";
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder) << "";
    start();
    state->setLanguage(AppLanguage::zhHans);
    click(*general().launchAtLoginSwitch());
    const std::system_error full(ENOSPC, std::generic_category(), "cannot write /tmp/x.plist");
    installer->failInstall(std::make_exception_ptr(full));
    state->installHelperDaemon();
    ASSERT_TRUE(waitUntil([&] { return !state->isInstallingHelper(); }));

    const QString path = QString::fromStdString(folder.string());
    const QString reason = QString::fromLocal8Bit(std::generic_category().message(ENOTDIR));
    const QString written = QString::fromUtf8(full.what());
    const struct {
        AppLanguage language;
        QString loginLine;
        QString serviceLine;
    } shown[] = {
        {AppLanguage::zhHans, QStringLiteral("无法创建文件夹 ") + path + QStringLiteral("：") + reason,
         QStringLiteral("无法安装本地风扇服务：") + written},
        {AppLanguage::en, QStringLiteral("Cannot create the folder ") + path + QStringLiteral(": ") + reason,
         QStringLiteral("The fan service could not be installed: ") + written},
        {AppLanguage::zhHans, QStringLiteral("无法创建文件夹 ") + path + QStringLiteral("：") + reason,
         QStringLiteral("无法安装本地风扇服务：") + written},
    };
    for (const auto& expected : shown) {
        if (expected.language != state->language())
            clickSegment(*general().languagePicker(), expected.language == AppLanguage::zhHans ? 0 : 1);
        ASSERT_EQ(state->language(), expected.language);
        ASSERT_TRUE(general().launchAtLoginError()->isVisible());
        EXPECT_EQ(general().launchAtLoginError()->text()->text(), expected.loginLine);
        ASSERT_TRUE(tab->helperSection()->serviceError()->isVisible());
        EXPECT_EQ(tab->helperSection()->serviceError()->text()->text(), expected.serviceLine);
    }
}

TEST_F(GeneralSection, ThePanelsPicksSaveTheColourAndTheCustomThemeTogether) {
    start();
    state->setTheme(KelvTheme::mint);
    AccentColorWell& well = *general().colorWell();
    click(well);
    QColorDialog* panel = well.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->testOption(QColorDialog::ShowAlphaChannel));
    // The panel opens on the accent in use.
    EXPECT_EQ(HexColorCodec::hex(panel->currentColor()), HexColorCodec::hex(KelvTheme(KelvTheme::mint).accent()));

    // Whenever the state announces a change, the stored pair is either the
    // old one or the new one, never the new colour with the old theme.
    QStringList torn;
    const auto check = [&] {
        const QString theme = stored(rig, K::theme), hex = stored(rig, K::customAccentHex);
        if (theme != QStringLiteral("custom") && hex != QStringLiteral("#D95780")) torn << theme + " " + hex;
    };
    QObject::connect(state.get(), &AppState::themeChanged, check);
    QObject::connect(state.get(), &AppState::customAccentHexChanged, check);
    QSignalSpy themes(state.get(), &AppState::themeChanged);
    QSignalSpy colours(state.get(), &AppState::customAccentHexChanged);

    // A drag in the panel: every step a change, some steps the same colour.
    const std::vector<QColor> drag = {QColor(0x20, 0x60, 0xC0), QColor(0x20, 0x60, 0xC0), QColor(0x22, 0x61, 0xC0),
                                      QColor(0x22, 0x61, 0xC0), QColor(0x40, 0x70, 0xD0)};
    for (const QColor& colour : drag) emit panel->currentColorChanged(colour);

    EXPECT_TRUE(torn.isEmpty()) << torn.join(", ").toStdString();
    EXPECT_EQ(themes.count(), 1);
    EXPECT_EQ(colours.count(), 3);
    EXPECT_EQ(state->theme(), KelvTheme::custom);
    EXPECT_EQ(stored(rig, K::theme), QStringLiteral("custom"));
    EXPECT_EQ(stored(rig, K::customAccentHex), QStringLiteral("#4070D0"));
    // No swatch is lit under the custom theme; the well shows the colour.
    for (AccentSwatchButton* swatch : general().accentSwatches()) EXPECT_FALSE(swatch->isCurrent());
    EXPECT_EQ(HexColorCodec::hex(state->accentColor()), QStringLiteral("#4070D0"));

    // A swatch clicked while the panel is open: the panel follows it
    // without taking that for a pick of the custom colour.
    click(*general().accentSwatches()[0]);
    EXPECT_EQ(state->theme(), KelvTheme::rose);
    EXPECT_EQ(HexColorCodec::hex(panel->currentColor()), QStringLiteral("#D95780"));
    EXPECT_EQ(stored(rig, K::customAccentHex), QStringLiteral("#4070D0"));
    EXPECT_TRUE(general().accentSwatches()[0]->isCurrent());
}

TEST_F(GeneralSection, TheLanguagePickerRelabelsTheTabAtOnce) {
    start();
    state->setLanguage(AppLanguage::en);
    KelvSegmentedPicker& language = *general().languagePicker();
    clickSegment(language, 0);
    EXPECT_EQ(state->language(), AppLanguage::zhHans);
    EXPECT_EQ(general().launchAtLoginSwitch()->label(), QStringLiteral("开机自动启动 Kelvane"));
    EXPECT_EQ(general().menuBarStylePicker()->itemText(0), QStringLiteral("仅风叶图标"));
    EXPECT_EQ(tab->helperSection()->installButton()->label(), QStringLiteral("一键安装服务"));
    EXPECT_EQ(language.currentIndex(), 0);
    clickSegment(language, 1);
    EXPECT_EQ(general().launchAtLoginSwitch()->label(), QStringLiteral("Launch Kelvane at Login"));
    EXPECT_EQ(general().menuBarStylePicker()->itemText(2), QStringLiteral("Icon + Temp + RPM"));
    EXPECT_EQ(general().thermalAreaPicker()->count(), 3);
}

TEST_F(GeneralSection, TheWheelScrollsTheTabAndMovesNoUnfocusedControl) {
    start();
    // A short window, so the column scrolls.
    tab->resize(SettingsTabView::kSize.width(), 300);
    QScrollBar* bar = tab->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(waitUntil([&] { return bar->maximum() > 0; }));
    EXPECT_TRUE(tab->scrollIndicator()->isVisible());
    state->setFailsafeTempC(90);
    ASSERT_TRUE(waitUntil([&] { return rig.daemon->count(HelperAction::setFailsafeTemp) == 1; }));
    const MenuBarStyle style = state->menuBarStyle();
    const AppLanguage language = state->language();
    rig.daemon->clear();

    KelvSlider& slider = *tab->helperSection()->failsafeSlider();
    // Used with the mouse first: a click or a drag leaves no control taking the wheel.
    KelvMenuPicker& menu = *general().menuBarStylePicker();
    click(menu, QPoint(40, menu.height() / 2));
    ASSERT_TRUE(menu.isPopupVisible());
    click(*menu.popup(), menu.popup()->mapFromGlobal(menu.itemRect(menu.currentIndex()).center()));
    ASSERT_FALSE(menu.isPopupVisible());
    click(slider, slider.knobRect().center().toPoint());
    const std::vector<QWidget*> controls = {general().menuBarStylePicker(), general().layoutStylePicker(),
                                            general().languagePicker(), &slider};
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        ASSERT_FALSE(control->hasFocus());
        bar->setValue(0);
        wheelOver(*control, 1);
        EXPECT_GT(bar->value(), 0) << "the tab did not scroll";
    }
    EXPECT_EQ(state->failsafeTempC(), 90);
    EXPECT_EQ(slider.value(), 90);
    EXPECT_EQ(state->menuBarStyle(), style);
    EXPECT_EQ(state->language(), language);
    EXPECT_EQ(state->menuBarLayoutStyle(), MenuBarLayoutStyle::compactWide);
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(rig.daemon->count(HelperAction::setFailsafeTemp), 0);
}

}  // namespace
}  // namespace kelvane::test
