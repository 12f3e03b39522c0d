// The popover panel on a real X desktop with the virtual device and the
// daemon: the tray icon opens it, a click on a preset tile and a click and a
// drag on a fan bar reach the device's fans, split control sets one fan and
// starts the other from the quick speed, and Quit hands them back; on a Mac
// that keeps its fans, a refused preset is chosen but not applied.
#include <signal.h>

#include <cmath>
#include <functional>

#include <QColor>
#include <QImage>
#include <QRect>

#include <gtest/gtest.h>

#include "desktop/DesktopSession.hpp"

namespace kelvane::test {
namespace {

const std::string kPanel = "Kelvane Panel";

// The wide panel, calm (the daemon answers, no banner), as it lays out: the
// header (47.6 pt), the column's top padding (11), the cooling modes (a
// 14.04-pt header, 6.5, a row of five 59.6-pt tiles), 12, then the fan
// section (a 16-pt header, 7, the card's 9-pt padding, then the compact
// cells: a 13.2-pt line, 5.5, the 15-pt bar), and below them the sensors
// strip, as tall as its box on whole points. Every size is fixed, so the
// panel's height tells that it is this layout.
constexpr int kCalmWideHeight = 383;
constexpr double kTilesTop = 47.6 + 11 + 14.04 + 6.5;
constexpr double kTileHeight = 59.6;
constexpr double kTileWidth = (352 - 28 - 4 * 6) / 5.0;
constexpr double kBarCentreY = kTilesTop + kTileHeight + 12 + 16 + 7 + 9 + 13.2 + 5.5 + 7.5;
// The left fan's cell: the card's inner width split in two around a 1-pt divider.
constexpr double kCellLeft = 14 + 11;
constexpr double kCellWidth = (352 - 28 - 22 - 24 - 1) / 2.0;

// Inside the split toggle at the fan section header's right end (its
// label, "Sync" or "Split", with its symbol and padding, is about 45 pt wide).
constexpr double kToggleFromRight = 14 + 20;
constexpr double kToggleCentreY = kTilesTop + kTileHeight + 12 + 8;

// The centre of Quit: the footer's 13-pt padding and the button's 5-pt
// padding around "Quit", on the footer's 35.2-pt row.
constexpr int kQuitFromRight = 13 + 16;
constexpr int kQuitFromBottom = 18;

struct Point {
    int x, y;
};

Point tileCentre(const DesktopWindow& panel, int index) {
    return {panel.geometry.x + static_cast<int>(std::lround(14 + index * (kTileWidth + 6) + kTileWidth / 2)),
            panel.geometry.y + static_cast<int>(std::lround(kTilesTop + kTileHeight / 2))};
}

Point onLeftBar(const DesktopWindow& panel, double fraction) {
    return {panel.geometry.x + static_cast<int>(std::lround(kCellLeft + fraction * kCellWidth)),
            panel.geometry.y + static_cast<int>(std::lround(kBarCentreY))};
}

// Both fans forced near `rpm` (the device profile's fans run 1200...6000 and 1300...6200).
bool fansNear(DesktopSession& session, double rpm, double tolerance) {
    const auto fans = session.fans();
    if (fans.size() != 2) return false;
    for (const auto& fan : fans)
        if (!fan.forced || std::abs(fan.target - rpm) > tolerance) return false;
    return true;
}

// Opens the panel from `icon` once it shows calm (the daemon answers: no
// prompt, no banner), and gives it with the panel's own place (inside its
// window's shadow room, where the clicks go); none when it never did.
std::optional<DesktopWindow> openCalmPanel(DesktopSession& session, const ScreenRect& icon) {
    std::optional<DesktopWindow> panel;
    const bool calm = DesktopSession::waitFor([&] {
        if (!session.windows(kPanel).empty()) session.key("Escape");
        session.waitForNoWindow(kPanel);
        session.clickCentre(icon);
        panel = session.waitForWindow(kPanel);
        if (panel) panel->geometry = session.popoverPanel(*panel);
        return panel && panel->geometry.height == kCalmWideHeight;
    }, std::chrono::seconds(60));
    return calm ? panel : std::nullopt;
}

std::string describeFans(DesktopSession& session) {
    std::string text = "device fans:";
    for (const auto& fan : session.fans())
        text += " {target " + std::to_string(fan.target) + ", actual " + std::to_string(fan.actual) + ", mode " +
                std::to_string(fan.mode) + (fan.forced ? ", forced}" : "}");
    return text;
}

TEST(PopoverOnDesktop, PresetTileAndFanBarDriveTheDevicesFans) {
    KELVANE_DESKTOP_SESSION(session, DesktopSession::Options{});
    session.setSetting(QStringLiteral("kelvane.hasCompletedOnboarding.v1"), true);
    Process& kelvane = session.startKelvane();
    const auto icon = session.waitForTrayIcon();
    ASSERT_TRUE(icon) << kelvane.stderrText();
    EXPECT_TRUE(session.fansAutomatic());

    // Open the panel once the daemon answers (the daemon prompt is gone).
    const std::optional<DesktopWindow> panel = openCalmPanel(session, *icon);
    ASSERT_TRUE(panel) << kelvane.stderrText();
    EXPECT_EQ(panel->geometry.width, 352);
    session.screenshot("popover-open");

    // Full Blast, the fifth tile: every fan forced to its maximum.
    const Point fullBlast = tileCentre(*panel, 4);
    session.click(fullBlast.x, fullBlast.y);
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        const auto fans = session.fans();
        return fans.size() == 2 && fans[0].forced && fans[0].target == 6000 && fans[1].forced &&
               fans[1].target == 6200;
    })) << kelvane.stderrText();
    session.screenshot("popover-full-blast");

    // A click on the left fan's bar at three quarters: one shared speed,
    // 1200 + 0.75 × 5000 = 4950, within a pixel's worth of 50-RPM steps.
    const Point click = onLeftBar(*panel, 0.75);
    session.click(click.x, click.y);
    EXPECT_TRUE(DesktopSession::waitFor([&] { return fansNear(session, 4950, 50); })) << describeFans(session);

    // A drag from a quarter to near the start, released there.
    const Point from = onLeftBar(*panel, 0.25);
    const Point to = onLeftBar(*panel, 0.1);
    session.runTool({"xdotool", "mousemove", std::to_string(from.x), std::to_string(from.y), "mousedown", "1"});
    session.runTool({"xdotool", "mousemove", std::to_string(to.x), std::to_string(to.y)});
    session.screenshot("popover-dragging");
    session.runTool({"xdotool", "mouseup", "1"});
    EXPECT_TRUE(DesktopSession::waitFor([&] { return fansNear(session, 1700, 50); })) << kelvane.stderrText();

    // Automatic, the first tile: the fans go back to the system.
    const double quickSpeed = session.fans().at(1).target;
    const Point automatic = tileCentre(*panel, 0);
    session.click(automatic.x, automatic.y);
    EXPECT_TRUE(DesktopSession::waitFor([&] { return session.fansAutomatic(); })) << kelvane.stderrText();

    // Split on, then a click on the left fan's bar at three quarters: the
    // left fan takes 1200 + 0.75 × 4800 in its own range, the right one the
    // quick speed last chosen (not the one of the start).
    const auto toggle = [&] {
        session.click(panel->geometry.right() - static_cast<int>(kToggleFromRight),
                      panel->geometry.y + static_cast<int>(std::lround(kToggleCentreY)));
    };
    toggle();
    session.screenshot("popover-split");
    session.click(click.x, click.y);
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        const auto fans = session.fans();
        return fans.size() == 2 && fans[0].forced && std::abs(fans[0].target - 4800) <= 50 && fans[1].forced &&
               fans[1].target == quickSpeed;
    })) << "right fan expected at " << quickSpeed << "; " << describeFans(session);
    toggle();

    // Quit, at the footer's right end, ends the application and hands the
    // fans back: take them over once more first.
    session.click(click.x, click.y);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return fansNear(session, 4950, 50); })) << kelvane.stderrText();
    session.click(panel->geometry.right() - kQuitFromRight, panel->geometry.bottom() - kQuitFromBottom);
    const auto status = kelvane.wait(std::chrono::seconds(30));
    ASSERT_TRUE(status) << "Quit did not end Kelvane\n" << kelvane.stderrText();
    EXPECT_TRUE(status->exitedWith(0)) << kelvane.stderrText();
    EXPECT_TRUE(session.fansAutomatic());
}

// The fan section's badge: a strip through its middle, from the header's
// start past the longest badge, on the header's row.
QRect badgeStrip(const DesktopWindow& panel) {
    const int centreY = panel.geometry.y + static_cast<int>(std::lround(kToggleCentreY));
    return QRect(panel.geometry.x + 14, centreY - 3, 150, 7);
}

// The rose accent (#D95780) as a lit badge or tile shows it.
bool roseLike(const QColor& c) {
    return c.red() > 150 && c.red() > c.green() + 60 && c.red() > c.blue() + 20;
}

// A Mac whose mode keys take no writes: Full Blast chosen from its tile is
// refused, the fans stay with the system, the refusal says so in a
// person's words, and the badge is no lit mode but the neutral "Not Applied".
TEST(PopoverOnDesktop, ALockedMacsRefusedPresetIsChosenButNotApplied) {
    DesktopSession::Options options;
    options.profile = "locked-no-ftst";
    KELVANE_DESKTOP_SESSION(session, options);
    session.setSetting(QStringLiteral("kelvane.hasCompletedOnboarding.v1"), true);
    Process& kelvane = session.startKelvane();
    const auto icon = session.waitForTrayIcon();
    ASSERT_TRUE(icon) << kelvane.stderrText();
    const std::optional<DesktopWindow> panel = openCalmPanel(session, *icon);
    ASSERT_TRUE(panel) << kelvane.stderrText();

    const Point fullBlast = tileCentre(*panel, 4);
    session.click(fullBlast.x, fullBlast.y);
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        return kelvane.stderrText().find("Error shown: The fans cannot be set by hand on this Mac: they stay under "
                                         "the system's control. The fan service reports: Could not set fan ") !=
               std::string::npos;
    })) << kelvane.stderrText();
    // Its tile is lit (chosen); the badge, a grey capsule beside the
    // section's grey title, is not.
    const QRect strip = badgeStrip(*panel);
    const QRect tile(fullBlast.x - 20, fullBlast.y - 20, 40, 40);
    const auto count = [](const QImage& image, const QRect& area, const std::function<bool(const QColor&)>& is) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += is(image.pixelColor(x, y)) ? 1 : 0;
        return n;
    };
    QImage shown;
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        shown = QImage(QString::fromStdString(session.screenshot("popover-locked-full-blast").string()));
        return count(shown, strip, roseLike) == 0 &&
               count(shown, strip, [](const QColor& c) { return c.lightness() < 200; }) > 40 &&
               count(shown, tile, roseLike) > 100;
    })) << "rose in the badge strip: " << count(shown, strip, roseLike)
        << ", on the tile: " << count(shown, tile, roseLike);
    // The fans stay with the system, also once Kelvane has gone.
    for (const auto& fan : session.fans()) EXPECT_FALSE(fan.forced) << describeFans(session);
    EXPECT_TRUE(session.stopKelvane(SIGTERM).exitedWith(0)) << kelvane.stderrText();
    for (const auto& fan : session.fans()) EXPECT_FALSE(fan.forced) << describeFans(session);
}

}  // namespace
}  // namespace kelvane::test
