// The onboarding tour on a real X desktop, used the way a first-time user
// meets it: it opens over the screen on the first run, a click on Next
// moves the coach-mark bubble to the next step, and Escape closes it; with
// the daemon stopped, its step offers nothing to install, with the device
// gone it claims no control, and on a Mac without fans it asks for no
// daemon. Everything is
// found on screenshots, as a person finds it by looking.
#include <signal.h>

#include <functional>
#include <optional>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSettings>

#include <gtest/gtest.h>

#include "desktop/DesktopSession.hpp"
#include "support/Stall.hpp"

namespace kelvane::test {
namespace {

const std::string kTour = "Kelvane Spotlight Tour";

// The tour row stands 34 pt from the right edge: the bubble (312 pt) left
// of the panel (334 pt), 20 pt apart.
constexpr int kBubbleLeft = 1440 - 34 - 334 - 20 - 312;
constexpr int kBubbleRight = kBubbleLeft + 312;

QImage shot(DesktopSession& session, const std::string& name) {
    return QImage(QString::fromStdString(session.screenshot(name).string()));
}

// The bubble's card is the one light surface on the dimmed screen: its top
// edge (under its 1.5-pt border) is the first light row down a column
// through it, from the tour window's top.
std::optional<int> bubbleTop(const QImage& screen, int tourTop) {
    const int x = kBubbleLeft + 60;
    for (int y = tourTop; y < screen.height(); ++y)
        if (screen.pixelColor(x, y).lightness() > 200) return y;
    return std::nullopt;
}

// The rose accent (#D95780) as the Next button's fill shows it (the
// bubble's paler border, the accent at 0.65, is not).
bool accentLike(const QColor& c) {
    return c.red() > 170 && c.green() < 125 && c.blue() > 80 && c.blue() < c.red();
}

// The Next button: the accent-filled pill in the bubble's lower right part.
std::optional<QRect> nextButton(const QImage& screen, int top) {
    QRect found;
    for (int y = top + 120; y < std::min(screen.height(), top + 600); ++y)
        for (int x = kBubbleLeft + 200; x < kBubbleRight - 20; ++x)
            if (accentLike(screen.pixelColor(x, y))) found |= QRect(x, y, 1, 1);
    if (found.width() < 30 || found.height() < 12) return std::nullopt;
    return found;
}

// The menu-bar callout, an accent capsule near the top right of the tour
// window starting at `top` (a row above its text), on the first step only.
bool calloutShown(const QImage& screen, int top) {
    int accent = 0;
    for (int x = 1440 / 2; x < 1440; x += 2)
        if (accentLike(screen.pixelColor(x, top + 14))) ++accent;
    return accent > 40;
}

// The install button: a row of the bubble's card filled with the accent
// across most of its width (the badge and Next are short).
bool installButtonShown(const QImage& screen, int top) {
    for (int y = top; y < std::min(screen.height(), top + 400); ++y) {
        int accent = 0;
        for (int x = kBubbleLeft + 16; x < kBubbleRight - 16; ++x)
            if (accentLike(screen.pixelColor(x, y))) ++accent;
        if (accent > 200) return true;
    }
    return false;
}

// How many pixels of the bubble's card carry the system's orange (the
// sign of a daemon that does not answer) or green (the check of one that does).
int bubblePixels(const QImage& screen, int top, bool (*like)(const QColor&)) {
    int count = 0;
    for (int y = top; y < std::min(screen.height(), top + 400); ++y)
        for (int x = kBubbleLeft + 16; x < kBubbleRight - 16; ++x)
            if (like(screen.pixelColor(x, y))) ++count;
    return count;
}
bool orangeLike(const QColor& c) {
    return c.red() > 225 && c.green() > 120 && c.green() < 180 && c.blue() < 60;
}
bool greenLike(const QColor& c) {
    return c.green() > 170 && c.red() < 90 && c.blue() < 120;
}
// The step's box green (a daemon that answers, or none needed), with no orange.
bool greenBox(const QImage& screen, int top) {
    return bubblePixels(screen, top, greenLike) > 20 && bubblePixels(screen, top, orangeLike) == 0;
}

// The last look at the screen: the screenshot and the bubble's top in it.
struct Look {
    QImage screen;
    std::optional<int> top;
};

// Takes screenshots named `name` until the bubble shows and `holds` of it
// (given the screenshot and the bubble's top); `look` keeps the last one.
bool waitForBubble(DesktopSession& session, int tourTop, const std::string& name, Look& look,
                   const std::function<bool(const QImage&, int)>& holds) {
    return DesktopSession::waitFor([&] {
        look.screen = shot(session, name);
        look.top = bubbleTop(look.screen, tourTop);
        return look.top && holds(look.screen, *look.top);
    });
}

// Starts Kelvane on a first run and moves its tour from the first step on
// to the daemon step with a click on Next; the tour window's top, or none
// when the tour or its Next did not come.
std::optional<int> tourAtTheDaemonStep(DesktopSession& session, const std::string& name) {
    const auto tour = session.waitForWindow(kTour);
    if (!tour) return std::nullopt;
    const int tourTop = tour->geometry.y;
    Look look;
    if (!waitForBubble(session, tourTop, name + "-step1", look,
                       [&](const QImage& screen, int) { return calloutShown(screen, tourTop); }))
        return std::nullopt;
    const auto next = nextButton(look.screen, *look.top);
    if (!next) return std::nullopt;
    session.click(next->center().x(), next->center().y());
    return tourTop;
}

TEST(TourOnDesktop, OpensOnTheFirstRunNextMovesTheBubbleAndEscapeClosesIt) {
    KELVANE_DESKTOP_SESSION(session, DesktopSession::Options{});
    Process& kelvane = session.startKelvane();

    const auto tour = session.waitForWindow(kTour);
    ASSERT_TRUE(tour) << kelvane.stderrText();
    // Over the work area: the tray's strip stays clear.
    EXPECT_EQ(tour->geometry, session.workArea());
    const int tourTop = tour->geometry.y;

    // The first step: the row 58 pt down, the bubble 12 pt lower (70), the callout shown.
    std::optional<int> top;
    QImage first;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        first = shot(session, "tour-step1");
        top = bubbleTop(first, tourTop);
        return top && *top >= tourTop + 70 && *top <= tourTop + 72 && calloutShown(first, tourTop);
    })) << "bubble top " << top.value_or(-1) << "\n" << kelvane.stderrText();
    const int firstTop = *top;
    // The backdrop dims the desktop under it.
    EXPECT_LT(first.pixelColor(200, 600).lightness(), 120);

    const auto next = nextButton(first, *top);
    ASSERT_TRUE(next) << "no Next button in the bubble";
    session.click(next->center().x(), next->center().y());

    // The second step: the row rises to 34 pt and the bubble stands 54 pt
    // lower in it, beside the daemon card; the callout has gone.
    QImage second;
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        second = shot(session, "tour-step2");
        top = bubbleTop(second, tourTop);
        return top && *top - firstTop == (34 + 54) - (58 + 12) && !calloutShown(second, tourTop);
    })) << "bubble top " << top.value_or(-1);
    EXPECT_EQ(session.windows(kTour).size(), 1u);

    session.key("Escape");
    EXPECT_TRUE(session.waitForNoWindow(kTour));
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        QSettings settings(QString::fromStdString(session.settingsFile().string()), QSettings::IniFormat);
        return settings.value(QStringLiteral("kelvane.hasCompletedOnboarding.v1")).toBool();
    }));

    const ExitStatus status = session.stopKelvane(SIGTERM);
    EXPECT_TRUE(status.exitedWith(0)) << kelvane.stderrText();
    EXPECT_TRUE(session.fansAutomatic());
}

// The daemon installed and running but stopped (SIGSTOP), as on a machine
// under load: the tour's daemon step says it runs and does not answer, and
// offers no install. Once it answers again, the step says it is active.
TEST(TourOnDesktop, AStoppedDaemonIsOfferedNoInstallOnItsStep) {
    KELVANE_DESKTOP_SESSION(session, DesktopSession::Options{});
    const pid_t daemon = session.daemon().process().pid();
    ASSERT_TRUE(stall(daemon));
    // Going on before Kelvane and the daemon are stopped at the end.
    struct Resume {
        pid_t pid;
        ~Resume() { resume(pid); }
    } resumeAtEnd{daemon};
    Process& kelvane = session.startKelvane();
    const auto tourTop = tourAtTheDaemonStep(session, "tour-stopped-daemon");
    ASSERT_TRUE(tourTop) << "no tour, or no Next on its first step\n" << kelvane.stderrText();

    // The step's box in orange once the poll has heard nothing in time,
    // and no install button, then or later.
    Look look;
    const auto orange = [&](const QImage& screen, int top) {
        return !calloutShown(screen, *tourTop) && bubblePixels(screen, top, orangeLike) > 20;
    };
    EXPECT_TRUE(waitForBubble(session, *tourTop, "tour-stopped-daemon-step2", look, orange)) << kelvane.stderrText();
    ASSERT_TRUE(look.top);
    EXPECT_FALSE(installButtonShown(look.screen, *look.top));

    resume(daemon);
    EXPECT_TRUE(waitForBubble(session, *tourTop, "tour-stopped-daemon-answers", look, greenBox));
    ASSERT_TRUE(look.top);
    EXPECT_FALSE(installButtonShown(look.screen, *look.top));

    session.key("Escape");
    EXPECT_TRUE(session.waitForNoWindow(kTour));
    const ExitStatus status = session.stopKelvane(SIGTERM);
    EXPECT_TRUE(status.exitedWith(0)) << kelvane.stderrText();
    EXPECT_TRUE(session.fansAutomatic());
}

// The device stopped under a daemon that runs on: the daemon step no longer
// claims control (no green, no "armed"), says so in orange and offers no
// install; with the device back it is green again.
TEST(TourOnDesktop, TheDaemonStepClaimsNoControlWhileTheDeviceIsGone) {
    KELVANE_DESKTOP_SESSION(session, DesktopSession::Options{});
    Process& kelvane = session.startKelvane();
    const auto tourTop = tourAtTheDaemonStep(session, "tour-no-smc");
    ASSERT_TRUE(tourTop) << "no tour, or no Next on its first step\n" << kelvane.stderrText();
    Look look;
    ASSERT_TRUE(waitForBubble(session, *tourTop, "tour-no-smc-step2", look, greenBox)) << kelvane.stderrText();

    ASSERT_TRUE(session.device().stop().exitedWith(0));
    const auto orange = [](const QImage& screen, int top) {
        return bubblePixels(screen, top, orangeLike) > 20 && bubblePixels(screen, top, greenLike) == 0;
    };
    EXPECT_TRUE(waitForBubble(session, *tourTop, "tour-no-smc-device-gone", look, orange)) << kelvane.stderrText();
    ASSERT_TRUE(look.top);
    EXPECT_FALSE(installButtonShown(look.screen, *look.top));

    VirtualDevice again(session.root());
    EXPECT_TRUE(waitForBubble(session, *tourTop, "tour-no-smc-device-back", look, greenBox));

    session.key("Escape");
    EXPECT_TRUE(session.waitForNoWindow(kTour));
    const ExitStatus status = session.stopKelvane(SIGTERM);
    EXPECT_TRUE(status.exitedWith(0)) << kelvane.stderrText();
    EXPECT_TRUE(session.fansAutomatic());
}

// A Mac without fans and no daemon installed: the daemon step offers no
// install, for a daemon would have nothing to set or force here, and shows
// the step done, in green.
TEST(TourOnDesktop, OnAMacWithoutFansTheDaemonStepOffersNoInstall) {
    DesktopSession::Options options;
    options.profile = "fanless";
    options.daemon = false;
    KELVANE_DESKTOP_SESSION(session, options);
    ASSERT_TRUE(session.fans().empty()) << "the device's profile has fans";
    Process& kelvane = session.startKelvane();
    const auto tourTop = tourAtTheDaemonStep(session, "tour-fanless");
    ASSERT_TRUE(tourTop) << "no tour, or no Next on its first step\n" << kelvane.stderrText();

    Look look;
    const auto green = [&](const QImage& screen, int top) {
        return !calloutShown(screen, *tourTop) && greenBox(screen, top);
    };
    EXPECT_TRUE(waitForBubble(session, *tourTop, "tour-fanless-step2", look, green)) << kelvane.stderrText();
    ASSERT_TRUE(look.top);
    EXPECT_FALSE(installButtonShown(look.screen, *look.top));

    session.key("Escape");
    EXPECT_TRUE(session.waitForNoWindow(kTour));
    const ExitStatus status = session.stopKelvane(SIGTERM);
    EXPECT_TRUE(status.exitedWith(0)) << kelvane.stderrText();
}

}  // namespace
}  // namespace kelvane::test
