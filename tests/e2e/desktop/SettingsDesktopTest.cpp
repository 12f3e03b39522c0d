// The Settings tab on a real X desktop: the manager window opened on it
// through the router, its surface and language chosen with clicks, the tab
// (and the popover) following, and what was chosen stored.
#include <signal.h>

#include <functional>
#include <map>
#include <sstream>

#include <QColor>
#include <QImage>
#include <QSettings>

#include <gtest/gtest.h>

#include "desktop/DesktopSession.hpp"

namespace kelvane::test {
namespace {

const std::string kManager = "Kelvane";
const std::string kPanel = "Kelvane Panel";

// Where the scripted program reported its named widgets.
using WidgetMap = std::map<std::string, ScreenRect>;

WidgetMap parseReport(const std::string& output) {
    WidgetMap widgets;
    std::istringstream lines(output);
    std::string word, name;
    while (lines >> word) {
        if (word != "widget") continue;
        ScreenRect rect;
        lines >> name >> rect.x >> rect.y >> rect.width >> rect.height;
        widgets[name] = rect;
    }
    return widgets;
}

QString storedText(const DesktopSession& session, const char* key) {
    QSettings settings(QString::fromStdString(session.settingsFile().string()), QSettings::IniFormat);
    return settings.value(QString::fromLatin1(key)).toString();
}

QImage grab(DesktopSession& session, const std::string& name) {
    return QImage(QString::fromStdString(session.screenshot(name).string()));
}

QImage crop(const QImage& screen, const ScreenRect& rect) {
    return screen.copy(rect.x, rect.y, rect.width, rect.height);
}

// How many pixels of two pictures of the same size differ visibly.
int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) return a.width() * a.height();
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            if (std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()), std::abs(p.blue() - q.blue())}) > 40)
                ++count;
        }
    return count;
}

// At most how many pixels the fan turning in the popover's header changes
// between two pictures: its square.
constexpr int kTurningFanPixels = 15 * 15;

// Waits until `painted` holds for the screen and two pictures of `rect` in a
// row differ in fewer than `tolerance` pixels; `screen` is the last picture.
// A window just mapped shows the desktop until its first paint, which a slow
// machine takes seconds to reach.
bool waitUntilStill(DesktopSession& session, const std::string& name, const ScreenRect& rect, int tolerance,
                    const std::function<bool(const QImage&)>& painted, QImage& screen) {
    QImage last;
    return DesktopSession::waitFor([&] {
        screen = grab(session, name);
        const QImage now = crop(screen, rect);
        const bool still = !last.isNull() && differingPixels(last, now) < tolerance;
        last = now;
        return still && painted(screen);
    });
}

bool isDark(const QColor& color) {
    return color.red() < 30 && color.green() < 30 && color.blue() < 35;
}

bool isLight(const QColor& color) {
    return color.red() > 200 && color.green() > 200 && color.blue() > 200;
}

// The settings need no fans: a desktop without the device and the daemon.
DesktopSession::Options withoutDevice() {
    DesktopSession::Options options;
    options.device = false;
    options.daemon = false;
    return options;
}

// Kelvane with its manager window open on the Settings tab, English on the
// glass surface, and where every named widget of the tab is.
struct SettingsOnDesktop : ::testing::Test {
    WidgetMap widgets;
    Process* kelvane = nullptr;
    std::optional<DesktopWindow> manager;

    void start(DesktopSession& desktop) {
        desktop.setSetting(QStringLiteral("kelvane.hasCompletedOnboarding.v1"), true);
        desktop.setSetting(QStringLiteral("kelvane.language.v1"), QStringLiteral("en"));
        desktop.setSetting(QStringLiteral("kelvane.surface.v1"), QStringLiteral("system"));
        kelvane = &desktop.startKelvane(
            {"--select-tab", "settings", "--open-window", "manager", "--report-widgets"}, KELVANE_SCRIPTED_APP_PATH);
        manager = desktop.waitForWindow(kManager);
        ASSERT_TRUE(manager) << kelvane->stderrText();
        ASSERT_TRUE(DesktopSession::waitFor(
            [&] { return kelvane->stdoutText().find("widgets reported") != std::string::npos; }))
            << kelvane->stderrText();
        widgets = parseReport(kelvane->stdoutText());
        for (const char* name : {"generalSection", "surface.pure_black", "surface.system", "language"})
            ASSERT_TRUE(widgets.count(name)) << name << " not shown:\n" << kelvane->stdoutText();
    }

    // A point of the tab's own background: in the padding left of the first card.
    QColor background(const QImage& screen) const {
        const ScreenRect& card = widgets.at("generalSection");
        return screen.pixelColor(card.x - 6, card.y + card.height / 2);
    }

    // Chooses segment `index` of two in the language picker.
    void chooseLanguage(DesktopSession& desktop, int index) {
        const ScreenRect& picker = widgets.at("language");
        desktop.click(picker.x + picker.width * (2 * index + 1) / 4, picker.centreY());
    }
};

TEST_F(SettingsOnDesktop, TheSurfaceAndTheLanguageChangeWithClicks) {
    KELVANE_DESKTOP_SESSION(desktop, withoutDevice());
    start(desktop);
    if (HasFatalFailure()) return;
    const ScreenRect card = widgets.at("generalSection");

    // The tab once painted: light, and two pictures in a row alike.
    QImage glass;
    EXPECT_TRUE(waitUntilStill(
        desktop, "settings-glass-en", card, 1, [&](const QImage& screen) { return isLight(background(screen)); },
        glass))
        << background(glass).name().toStdString();
    const QImage english = crop(glass, card);

    // Pure black: stored, and the tab turns dark at once.
    desktop.clickCentre(widgets.at("surface.pure_black"));
    EXPECT_TRUE(DesktopSession::waitFor([&] { return storedText(desktop, "kelvane.surface.v1") == "pure_black"; }));
    QImage black;
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        black = grab(desktop, "settings-black-en");
        return isDark(background(black));
    })) << background(black).name().toStdString();

    // Glass again (the surface buttons move with the language's titles:
    // chosen before the language changes).
    desktop.clickCentre(widgets.at("surface.system"));
    EXPECT_TRUE(DesktopSession::waitFor([&] { return storedText(desktop, "kelvane.surface.v1") == "system"; }));

    // Chinese: stored, and every row of the card says something else.
    chooseLanguage(desktop, 0);
    EXPECT_TRUE(DesktopSession::waitFor([&] { return storedText(desktop, "kelvane.language.v1") == "zh-Hans"; }));
    QImage chinese;
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        const QImage screen = grab(desktop, "settings-glass-zh");
        chinese = crop(screen, card);
        return isLight(background(screen)) && differingPixels(english, chinese) > 1000;
    })) << differingPixels(english, chinese) << " pixels differ";

    // English again: the card reads as it did.
    chooseLanguage(desktop, 1);
    EXPECT_TRUE(DesktopSession::waitFor([&] { return storedText(desktop, "kelvane.language.v1") == "en"; }));
    QImage again;
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        again = crop(grab(desktop, "settings-glass-en-again"), card);
        return differingPixels(english, again) < 50;
    })) << differingPixels(english, again) << " pixels differ";

    EXPECT_TRUE(desktop.stopKelvane(SIGTERM).exitedWith(0)) << kelvane->stderrText();
}

// The popover follows what the tab chose: its surface and its language.
TEST_F(SettingsOnDesktop, ThePopoverFollowsTheSurfaceAndLanguageChosenInTheTab) {
    KELVANE_DESKTOP_SESSION(desktop, withoutDevice());
    start(desktop);
    if (HasFatalFailure()) return;
    const auto icon = desktop.waitForTrayIcon();
    ASSERT_TRUE(icon) << kelvane->stderrText();

    // The panel's own background, just inside its left edge.
    const auto edge = [](const QImage& panel) { return panel.pixelColor(2, panel.height() / 2); };
    // The popover's picture, opened from the tray and closed again: taken
    // once the panel is painted (light or dark, not the grey desktop) and
    // two pictures in a row alike but for the header's turning fan.
    const auto popover = [&](const std::string& name) {
        desktop.clickCentre(*icon);
        const auto panel = desktop.waitForWindow(kPanel);
        EXPECT_TRUE(panel) << kelvane->stderrText();
        if (!panel) return QImage();
        const ScreenRect rect = desktop.popoverPanel(*panel);
        const auto painted = [&](const QImage& screen) {
            const QColor colour = edge(crop(screen, rect));
            return isLight(colour) || isDark(colour);
        };
        QImage screen;
        EXPECT_TRUE(waitUntilStill(desktop, name, rect, kTurningFanPixels, painted, screen))
            << name << ": " << edge(crop(screen, rect)).name().toStdString();
        desktop.key("Escape");
        EXPECT_TRUE(desktop.waitForNoWindow(kPanel));
        return crop(screen, rect);
    };

    const QImage english = popover("popover-glass-en");
    ASSERT_FALSE(english.isNull());
    EXPECT_TRUE(isLight(edge(english)));

    desktop.clickCentre(widgets.at("surface.pure_black"));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return storedText(desktop, "kelvane.surface.v1") == "pure_black"; }));
    const QImage black = popover("popover-black-en");
    EXPECT_TRUE(isDark(edge(black)));
    desktop.clickCentre(widgets.at("surface.system"));
    ASSERT_TRUE(DesktopSession::waitFor([&] { return storedText(desktop, "kelvane.surface.v1") == "system"; }));

    chooseLanguage(desktop, 0);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return storedText(desktop, "kelvane.language.v1") == "zh-Hans"; }));
    const QImage chinese = popover("popover-glass-zh");
    chooseLanguage(desktop, 1);
    ASSERT_TRUE(DesktopSession::waitFor([&] { return storedText(desktop, "kelvane.language.v1") == "en"; }));
    const QImage again = popover("popover-glass-en-again");
    // The language changes far more of the panel than the time between two
    // pictures does.
    EXPECT_GT(differingPixels(english, chinese), 4 * differingPixels(english, again) + 500);

    EXPECT_TRUE(desktop.stopKelvane(SIGTERM).exitedWith(0)) << kelvane->stderrText();
}

}  // namespace
}  // namespace kelvane::test
