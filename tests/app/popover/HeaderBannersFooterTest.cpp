// The header (temperature chip, turning fan, the buttons that open the
// manager window), the banners' controls and the footer's status.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include "PopoverTestSupport.hpp"
#include "popover/EmergencyBanner.hpp"
#include "popover/ErrorBanner.hpp"
#include "popover/HeaderIconButton.hpp"
#include "popover/HelperPromptBanner.hpp"
#include "popover/PopoverFooterBar.hpp"
#include "popover/PopoverHeaderBar.hpp"
#include "theme/BlendAnimator.hpp"
#include "theme/ColorScheme.hpp"
#include "theme/KelvCapsulePill.hpp"
#include "theme/KelvSpinner.hpp"
#include "theme/KelvToolTip.hpp"
#include "theme/ResolvedPalette.hpp"
#include "theme/SpinningFanIcon.hpp"
#include "theme/TemperatureColor.hpp"

namespace kelvane::test {
namespace {

// The cases trace the rounding: 47.5 becomes "48°C", 46.4 becomes "46°C", and -0.4 becomes "0°C"
// with no minus sign before the zero.
TEST(PopoverHeader, TheChipRoundsHalvesAwayAndHidesWithoutATemperature) {
    struct Case {
        double celsius;
        const char* text;
    };
    for (const Case& c : {Case{47.5, "48°C"}, Case{46.4, "46°C"}, Case{-0.4, "0°C"}})
        EXPECT_EQ(PopoverHeaderBar::chipText(c.celsius), QString::fromUtf8(c.text));

    // A single "cpu_peak" reading of 47.5 reaches the chip through the rig's hardware, so the
    // label below must match what chipText gave for the same value.
    PanelRig::Options options;
    options.readings = {makeReading("cpu_peak", 47.5)};
    PanelRig panel(options);
    panel.show();
    PopoverHeaderBar& header = *panel.view->header();
    KelvCapsulePill& chip = *header.temperatureChip();
    ASSERT_TRUE(chip.isVisible());
    EXPECT_EQ(chip.label(), QStringLiteral("48°C"));
    // Coloured by the unrounded value: 47.5 lies in the band below 48; its
    // text in the shade that reads on the header's tint.
    const ResolvedPalette palette = panel.state->palette();
    const ColorScheme scheme = colorSchemeOf(chip);
    // The expected tint is the temperature colour at 12% opacity laid over the first stop of the
    // header gradient, and the chip's foreground is whatever textColor picks for that tint.
    const QColor tint = sourceOver(atOpacity(temperatureColor(47.5), 0.12), palette.headerGradient().colors.front());
    EXPECT_EQ(chip.currentLook().foreground, palette.textColor(temperatureColor(47.5), scheme, tint));
    // If 47.5 and 48 shared a colour, the check above could not tell a chip coloured by the
    // rounded value from one coloured by the raw value.
    EXPECT_NE(temperatureColor(47.5), temperatureColor(48));
    EXPECT_EQ(chip.toolTip(), plainToolTip(QStringLiteral("View All Hardware Sensors")));

    // Clicking it shows the sensors tab, also over another open tab.
    panel.state->setSelectedWindowTab(AppState::SettingsTab::curves);
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_EQ(panel.state->selectedWindowTab(), AppState::SettingsTab::sensors);
    // managerOpens counts requests to open the manager window, and one click gives exactly one.
    EXPECT_EQ(panel.managerOpens, 1);

    // A reading that is not a number: no chip; the buttons keep their place.
    const QRect curves = header.curvesButton()->geometry();
    panel.rig.hardware->setReadings({makeReading("cpu_peak", std::numeric_limits<double>::quiet_NaN())});
    // Poll pushes the NaN reading into the state, and settle lets the widgets catch up before
    // visibility is read.
    panel.rig.poll(*panel.state);
    panel.settle();
    EXPECT_FALSE(chip.isVisible());
    EXPECT_EQ(header.curvesButton()->geometry(), curves);
    // An empty reading list also leaves the chip hidden, not only a NaN value.
    panel.rig.hardware->setReadings({});
    panel.rig.poll(*panel.state);
    EXPECT_FALSE(chip.isVisible());
}

TEST(PopoverHeader, ButtonsOpenTheManagerOnTheirTabWithTheirTooltips) {
    PanelRig panel;
    panel.show();
    PopoverHeaderBar& header = *panel.view->header();
    EXPECT_EQ(header.curvesButton()->toolTip(), plainToolTip(QStringLiteral("Edit Curves & Presets")));
    EXPECT_EQ(header.settingsButton()->toolTip(), plainToolTip(QStringLiteral("Settings")));
    QTest::mouseClick(header.settingsButton(), Qt::LeftButton);
    EXPECT_EQ(panel.state->selectedWindowTab(), AppState::SettingsTab::settings);
    QTest::mouseClick(header.curvesButton(), Qt::LeftButton);
    EXPECT_EQ(panel.state->selectedWindowTab(), AppState::SettingsTab::curves);
    // One click on each button gives two opens in all, and each click sets its own tab.
    EXPECT_EQ(panel.managerOpens, 2);

    // Changing the language retranslates tooltips that are already set while the panel stays
    // shown, the chip's included.
    panel.state->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(header.curvesButton()->toolTip(), plainToolTip(QStringLiteral("编辑温控曲线与预设")));
    EXPECT_EQ(header.settingsButton()->toolTip(), plainToolTip(QStringLiteral("偏好设置")));
    EXPECT_EQ(header.temperatureChip()->toolTip(), plainToolTip(QStringLiteral("查看全部硬件传感器")));
}

TEST(PopoverHeader, IconButtonsBlendToTheirHoverLookOverATenthOfASecond) {
    PanelRig panel;
    // The pureBlack surface fixes the resting fill that the next check expects.
    panel.state->setSurface(AppearanceSurface::pureBlack);
    panel.show();
    HeaderIconButton& button = *panel.view->header()->settingsButton();
    const QColor accent = panel.state->accentColor();
    EXPECT_EQ(button.currentLook().fill.colors.front(), srgb(0.085, 0.085, 0.105));
    // A synthetic enter event starts the child animation named "hover", which the lookup below
    // depends on.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&button, &enter);
    QVariantAnimation* hover = button.findChild<QVariantAnimation*>(QStringLiteral("hover"));
    ASSERT_NE(hover, nullptr);
    EXPECT_EQ(hover->duration(), 120);
    // Jumping to the end of the 120 ms run gives the final hover look: a lighter fill, the border
    // at 45% of the accent, and the accent as foreground.
    hover->setCurrentTime(120);
    EXPECT_EQ(button.currentLook().fill.colors.front(), srgb(0.125, 0.125, 0.15));
    EXPECT_EQ(button.currentLook().border, atOpacity(accent, 0.45));
    EXPECT_EQ(button.currentLook().foreground, accent);
}

TEST(PopoverHeader, TheFanTurnsAtLeastAtItsSlowPaceOnlyWhileShown) {
    PanelRig::Options options;
    // With no fans the average actual RPM is 0, yet the icon still reports 1400 and turns at that
    // slowest pace.
    options.fans = {};
    PanelRig panel(options);
    SpinningFanIcon& icon = *panel.view->header()->fanIcon();
    // Before the panel is shown the icon does not turn, and hiding stops it again.
    EXPECT_FALSE(icon.isAnimating());
    panel.show();
    EXPECT_EQ(panel.state->averageActualRPM(), 0);
    EXPECT_EQ(icon.rpm(), 1400);
    EXPECT_TRUE(icon.isAnimating());
    EXPECT_EQ(icon.spinAnimation()->state(), QAbstractAnimation::Running);
    panel.hide();
    EXPECT_FALSE(icon.isAnimating());
    EXPECT_NE(icon.spinAnimation()->state(), QAbstractAnimation::Running);
}

TEST(PopoverBanners, TheDaemonPromptInstallsAndOffersTheTour) {
    PanelRig::Options options;
    // A daemon that is not running makes the helper prompt banner appear as soon as the panel
    // shows.
    options.daemonRunning = false;
    PanelRig panel(options);
    panel.show();
    HelperPromptBanner& banner = *panel.view->helperPromptBanner();
    ASSERT_TRUE(banner.isVisible());
    KelvCapsulePill& install = *banner.installButton();
    EXPECT_EQ(install.label(), QStringLiteral("Install"));
    // The tour link starts onboarding at the helperService step.
    QTest::mouseClick(banner.tourLink(), Qt::LeftButton);
    EXPECT_EQ(panel.state->onboardingStep(), OnboardingStep::helperService);

    panel.state->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(install.label(), QStringLiteral("立即安装"));
    EXPECT_EQ(banner.tourLink()->label(), QStringLiteral("看引导"));
    // English is restored so that the installing label below compares against "Auth…".
    panel.state->setLanguage(AppLanguage::en);

    // While installing: the spinner and "Auth…", clicks ignored; the tour link stays.
    panel.state->setIsInstallingHelper(true);
    EXPECT_EQ(install.label(), QStringLiteral("Auth…"));
    EXPECT_TRUE(install.spinner()->isVisible());
    EXPECT_FALSE(install.isEnabled());
    EXPECT_TRUE(banner.tourLink()->isEnabled());
    panel.state->setIsInstallingHelper(false);
    EXPECT_FALSE(install.spinner()->isVisible());
    EXPECT_TRUE(install.isEnabled());

    // The daemon coming up removes the banner.
    panel.rig.daemon->setUnreachable(false);
    panel.rig.poll(*panel.state);
    panel.settle();
    EXPECT_TRUE(panel.state->helperRunning());
    EXPECT_FALSE(banner.isVisible());
}

TEST(PopoverBanners, ALongErrorIsCutAfterTwoLinesAsPlainText) {
    PanelRig panel;
    panel.show();
    // A markup prefix plus 80 copies of "word " comes to about 400 characters, far more than two
    // lines can hold.
    const QString longText = QStringLiteral("<b>Bold?</b> ") + QString(QStringLiteral("word ")).repeated(80);
    panel.state->setLastError(longText);
    panel.settle();
    ErrorBanner& banner = *panel.view->errorBanner();
    const QStringList lines = banner.shownLines();
    ASSERT_EQ(lines.size(), 2);
    // The tags still appear in the first line, so the text is shown literally and not rendered as
    // rich text.
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("<b>Bold?</b>")));
    EXPECT_TRUE(lines.back().endsWith(QStringLiteral("…")));
    // The dismiss button stays at the trailing edge.
    EXPECT_EQ(banner.dismissButton()->geometry().right(), banner.width() - 10 - 1);
}

// An error made in Chinese (launch at login refused: a file stands where the
// autostart folder goes) reads in English once the language is switched, and
// back; the system's reason after the words stays as the system gave it.
TEST(PopoverBanners, AnErrorReadsInTheLanguageOfTheMoment) {
    PanelRig panel;
    panel.state->setLanguage(AppLanguage::zhHans);
    panel.show();
    // A regular file is placed where the autostart folder should go, so creating the folder fails
    // with ENOTDIR.
    const std::filesystem::path folder = panel.rig.dir.path() / "config" / "autostart";
    std::filesystem::create_directories(folder.parent_path());
    std::ofstream(folder) << "not a folder\n";
    // Turning on launch at login hits that failure while the language is Chinese, and the banner
    // shows the resulting error.
    panel.state->setLaunchAtLogin(true);
    panel.settle();
    ErrorBanner& banner = *panel.view->errorBanner();
    ASSERT_TRUE(banner.isVisible());
    const QString path = QString::fromStdString(folder.string());
    // The reason comes from the standard message for ENOTDIR, decoded as local 8-bit text, so it
    // matches the system's wording whatever the locale.
    const QString reason = QString::fromLocal8Bit(std::generic_category().message(ENOTDIR));
    const QString chinese = QStringLiteral("无法创建文件夹 ") + path + QStringLiteral("：") + reason;
    const QString english = QStringLiteral("Cannot create the folder ") + path + QStringLiteral(": ") + reason;
    EXPECT_EQ(banner.message(), chinese);
    // Switching to English and then back checks that the message is rebuilt each time, with the
    // reason after the words left unchanged.
    for (const auto& [language, words] : {std::pair{AppLanguage::en, english}, std::pair{AppLanguage::zhHans, chinese}}) {
        panel.state->setLanguage(language);
        panel.settle();
        EXPECT_EQ(banner.message(), words);
    }
}

// The strip claimed the fans at full speed whenever the failsafe was active;
// it does so only while the daemon's reply shows them held there, and else
// says why not, in the person's language.
TEST(PopoverBanners, TheEmergencyStripSaysFullSpeedOnlyWhileTheFansAreHeld) {
    PanelRig panel;
    panel.show();
    // These failure texts are passed through the daemon reply and must appear verbatim after each
    // language's prefix.
    const std::string why = "Failed to write SMC key 'F0md' (rc=-2, smc=0x86).";
    const std::string outOfReach = "Unable to open AppleSMC IOKit service.";
    const std::string unread = "Fan 1 cannot be read: Failed to read SMC key 'F1Tg' (rc=-2, smc=0x86).";
    const FanSnapshot held = makeFan(0, 1200, 5800, FanMode::manual, 5800);
    const FanSnapshot locked = makeFan(1, 1200, 5800, FanMode::systemLocked, 1200);
    // Each case pairs a failure text and a fan list with the expected strip text in both
    // languages.
    struct Case {
        const char* name;
        std::optional<std::string> failure;
        std::vector<FanSnapshot> fans;
        QString en;
        QString zh;
    } cases[] = {
        {"held", std::nullopt, {held, held}, QStringLiteral("Thermal failsafe active — fans boosted to max"),
         QStringLiteral("触发高温熔断保护，风扇已自动全速降温")},
        {"cannot force", why, {locked, locked},
         QStringLiteral("Thermal failsafe active — could not force fans to max: ") + QString::fromStdString(why),
         QStringLiteral("触发高温熔断保护，但无法将风扇设为全速：") + QString::fromStdString(why)},
        {"a fan that cannot be read", unread, {held, locked},
         QStringLiteral("Thermal failsafe active — cannot tell if every fan is at max: ") + QString::fromStdString(unread),
         QStringLiteral("触发高温熔断保护，但无法确认风扇是否全速：") + QString::fromStdString(unread)},
        {"on their way", std::nullopt, {held, locked}, QStringLiteral("Thermal failsafe active — fans not at max yet"),
         QStringLiteral("触发高温熔断保护，风扇尚未达到全速")},
        // No fans in the reply: the daemon cannot reach them, which says
        // nothing of whether they still run at full speed.
        {"out of reach", outOfReach, {},
         QStringLiteral("Thermal failsafe active — the daemon cannot reach the fans: ") +
             QString::fromStdString(outOfReach),
         QStringLiteral("触发高温熔断保护，但后台服务无法访问风扇：") + QString::fromStdString(outOfReach)},
    };
    EmergencyBanner& banner = *panel.view->emergencyBanner();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The responder captures c by reference and is replaced on every pass, so each poll
        // returns this case's fans and failure.
        panel.rig.daemon->setResponder([&](const HelperRequest&) -> std::optional<HelperResponse> {
            return HelperResponse(true, std::nullopt, c.fans, true, 92.0, c.failure);
        });
        panel.rig.poll(*panel.state);
        panel.settle();
        // The strip stays visible in every case, the empty fan list included.
        ASSERT_TRUE(banner.isVisible());
        EXPECT_EQ(banner.text(), c.en);
        panel.state->setLanguage(AppLanguage::zhHans);
        EXPECT_EQ(banner.text(), c.zh);
        panel.state->setLanguage(AppLanguage::en);
        // The strip grows with its text rather than cut the reason off.
        EXPECT_GE(banner.height() + 1, banner.contentHeight(banner.width()));
    }
}

TEST(PopoverFooter, StatusDotTextAndTooltipFollowTheDaemon) {
    PanelRig panel;
    // A failsafe of 92.9 shows as "92°C" in the tooltip, whereas the chip's rounding would have
    // given 93.
    panel.state->setFailsafeTempC(92.9);
    panel.show();
    PopoverFooterBar& footer = *panel.view->footer();
    EXPECT_EQ(footer.statusText(), QStringLiteral("Helper Active"));
    EXPECT_EQ(footer.statusArea()->toolTip(), plainToolTip(QStringLiteral("Helper active · 92°C failsafe armed")));
    EXPECT_EQ(footer.quitButton()->label(), QStringLiteral("Quit"));
    panel.state->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(footer.statusText(), QStringLiteral("服务运行中"));
    EXPECT_EQ(footer.quitButton()->label(), QStringLiteral("退出"));
    panel.state->setLanguage(AppLanguage::en);
    // On a Mac without fans the daemon arms nothing.
    const FanList fans = panel.state->fans();
    // An empty fan list switches the tooltip to the no-fans text, and restoring the list brings
    // the armed text back.
    panel.state->setFans({});
    EXPECT_EQ(footer.statusArea()->toolTip(), plainToolTip(QStringLiteral("Helper active · this Mac has no fans")));
    panel.state->setFans(fans);
    EXPECT_EQ(footer.statusArea()->toolTip(), plainToolTip(QStringLiteral("Helper active · 92°C failsafe armed")));

    // An unreachable daemon, once polled, clears helperRunning and switches both the status text
    // and the tooltip to monitor-only.
    panel.rig.daemon->setUnreachable(true);
    panel.rig.poll(*panel.state);
    EXPECT_FALSE(panel.state->helperRunning());
    EXPECT_EQ(footer.statusText(), QStringLiteral("Monitor Only"));
    EXPECT_EQ(footer.statusArea()->toolTip(), plainToolTip(QStringLiteral("Monitor-only mode")));
    // A daemon that is there but silent is not called missing; the tooltip
    // follows the silence alone, with the daemon still not running.
    panel.state->setLanguage(AppLanguage::zhHans);
    EXPECT_EQ(footer.statusArea()->toolTip(), plainToolTip(QStringLiteral("未安装本地调速服务，当前仅监控温度")));
    // The busy silence alone changes the Chinese tooltip, while helperRunning stays false.
    panel.state->setHelperSilence(AppState::HelperSilence::busy);
    EXPECT_EQ(footer.statusArea()->toolTip(), plainToolTip(QStringLiteral("本地风扇服务在运行，但当前仅监控温度")));
    // Silence and language are reset so that the dot colour is checked for the plain unreachable
    // state.
    panel.state->setHelperSilence(AppState::HelperSilence::none);
    panel.state->setLanguage(AppLanguage::en);
    // The dot: orange now, at the status row's start.
    const QImage image = footer.grab().toImage();
    // The dot is sampled 16 px from the left at mid-height, and the point is scaled by the grab's
    // device pixel ratio for high-density screens.
    const QPoint dot(13 + 3, footer.height() / 2);
    const QColor seen = image.pixelColor(dot * image.devicePixelRatio());
    const QColor orange = systemOrange(colorSchemeOf(footer));
    // A tolerance of 8 per channel absorbs antialiasing and colour conversion in the grabbed
    // image.
    EXPECT_NEAR(seen.red(), orange.red(), 8);
    EXPECT_NEAR(seen.green(), orange.green(), 8);
    EXPECT_NEAR(seen.blue(), orange.blue(), 8);
}

}  // namespace
}  // namespace kelvane::test
