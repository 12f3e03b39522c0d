// Kelvane on a real X desktop, used the way a person uses it: the tour on
// the first run, the tray icon and its panel, the manager window opened
// through the router, and the panel as a window where there is no tray.
#include <signal.h>

#include <QColor>
#include <QImage>
#include <QSettings>

#include <gtest/gtest.h>

#include "desktop/DesktopSession.hpp"

namespace kelvane::test {
namespace {

const std::string kTour = "Kelvane Spotlight Tour";
const std::string kPanel = "Kelvane Panel";

bool settingSaysTrue(const DesktopSession& session, const char* key) {
    QSettings settings(QString::fromStdString(session.settingsFile().string()), QSettings::IniFormat);
    return settings.value(QString::fromLatin1(key)).toBool();
}

TEST(ShellOnDesktop, FirstRunTourThenTheTrayIconOpensThePanel) {
    KELVANE_DESKTOP_SESSION(session, DesktopSession::Options{});
    Process& kelvane = session.startKelvane();

    const auto icon = session.waitForTrayIcon();
    ASSERT_TRUE(icon) << kelvane.stderrText();
    const auto tray = session.trayGeometry();
    ASSERT_TRUE(tray);
    EXPECT_TRUE(tray->contains(*icon)) << *icon << " in " << *tray;

    // A first run: the tour covers the screen (no window manager reserves
    // any part of it) and Escape ends it.
    const auto tour = session.waitForWindow(kTour);
    ASSERT_TRUE(tour) << kelvane.stderrText();
    EXPECT_EQ(tour->geometry, (ScreenRect{0, 0, 1440, 900}));
    // Its background is transparent: under the compositor the desktop shows
    // through wherever the tour's content draws nothing.
    const QImage desktop(QString::fromStdString(session.screenshot("shell-tour").string()));
    ASSERT_FALSE(desktop.isNull());
    EXPECT_NE(desktop.pixelColor(720, 450), QColor(Qt::black));
    session.key("Escape");
    EXPECT_TRUE(session.waitForNoWindow(kTour));
    EXPECT_TRUE(DesktopSession::waitFor([&] { return settingSaysTrue(session, "kelvane.hasCompletedOnboarding.v1"); }));

    // The icon opens the panel just under itself, inside the screen.
    session.clickCentre(*icon);
    const auto panel = session.waitForWindow(kPanel);
    ASSERT_TRUE(panel) << kelvane.stderrText();
    EXPECT_EQ(panel->geometry.y, icon->bottom() + 4) << panel->geometry;
    EXPECT_LE(panel->geometry.x, icon->x);
    EXPECT_GE(panel->geometry.right(), icon->right());
    EXPECT_TRUE((ScreenRect{0, 0, 1440, 900}).contains(panel->geometry)) << panel->geometry;
    EXPECT_EQ(panel->geometry.width, 352);
    const auto shot = session.screenshot("shell-popover");
    EXPECT_GT(std::filesystem::file_size(shot), 0u);

    // The icon again closes it; Escape closes it too.
    session.clickCentre(*icon);
    EXPECT_TRUE(session.waitForNoWindow(kPanel));
    session.clickCentre(*icon);
    ASSERT_TRUE(session.waitForWindow(kPanel));
    session.key("Escape");
    EXPECT_TRUE(session.waitForNoWindow(kPanel));

    const ExitStatus status = session.stopKelvane(SIGTERM);
    EXPECT_TRUE(status.exitedWith(0)) << kelvane.stderrText();
    EXPECT_TRUE(session.fansAutomatic());
}

TEST(ShellOnDesktop, TheRouterOpensOneCentredManagerWindow) {
    KELVANE_DESKTOP_SESSION(session, DesktopSession::Options{});
    session.setSetting(QStringLiteral("kelvane.hasCompletedOnboarding.v1"), true);
    // Asked twice: still one window.
    Process& kelvane = session.startKelvane({"--open-window", "manager", "--open-window", "manager"},
                                            KELVANE_SCRIPTED_APP_PATH);
    const auto manager = session.waitForWindow("Kelvane");
    ASSERT_TRUE(manager) << kelvane.stderrText();
    EXPECT_EQ(manager->geometry, (ScreenRect{380, 150, 680, 600}));
    EXPECT_EQ(session.windows("Kelvane").size(), 1u);
    session.screenshot("shell-manager");
    EXPECT_FALSE(session.windows(kTour).size());
    EXPECT_TRUE(session.stopKelvane(SIGTERM).exitedWith(0)) << kelvane.stderrText();
}

TEST(ShellOnDesktop, WithoutATrayThePanelIsAWindowAtStart) {
    DesktopSession::Options options;
    options.tray = false;
    options.compositor = false;
    options.device = false;
    KELVANE_DESKTOP_SESSION(session, options);
    session.setSetting(QStringLiteral("kelvane.hasCompletedOnboarding.v1"), true);
    Process& kelvane = session.startKelvane();
    const auto panel = session.waitForWindow(kPanel);
    ASSERT_TRUE(panel) << kelvane.stderrText();
    // Centred on the screen, at the panel's own height.
    EXPECT_EQ(panel->geometry.width, 352);
    EXPECT_EQ(panel->geometry.x, 544);
    EXPECT_NEAR(panel->geometry.y, (900 - panel->geometry.height) / 2, 1);
    EXPECT_FALSE(session.trayIconGeometry());
    EXPECT_TRUE(session.stopKelvane(SIGTERM).exitedWith(0)) << kelvane.stderrText();
}

}  // namespace
}  // namespace kelvane::test
