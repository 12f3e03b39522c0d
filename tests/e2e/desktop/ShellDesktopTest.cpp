// Kelvane on a real X desktop, used the way a person uses it: the tour on
// the first run, the tray icon, its label and its panel, the manager window
// opened through the router, and the panel as a window where there is no
// tray.
#include <signal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <QColor>
#include <QImage>
#include <QRect>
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

// The default rose accent (#D95780), as the tour's callout capsule shows it.
bool accentLike(const QColor& c) {
    return c.red() > 170 && c.green() < 125 && c.blue() > 80 && c.blue() < c.red();
}

// The white shapes (the arrow and the letters) on the tour's callout
// capsule in `screen`: the accent area in the `top` 70 rows of the tour
// window, and in it every 8-connected group of white pixels, as bounding boxes.
std::vector<QRect> calloutShapes(const QImage& screen, int top) {
    QRect capsule;
    for (int y = top; y < top + 70; ++y)
        for (int x = 0; x < screen.width(); ++x)
            if (accentLike(screen.pixelColor(x, y))) capsule |= QRect(x, y, 1, 1);
    std::vector<QRect> shapes;
    if (capsule.isEmpty()) return shapes;
    std::vector<bool> seen(static_cast<std::size_t>(capsule.width() * capsule.height()), false);
    const auto white = [&](QPoint p) { return capsule.contains(p) && screen.pixelColor(p).lightness() > 215; };
    const auto index = [&](QPoint p) {
        return static_cast<std::size_t>((p.y() - capsule.top()) * capsule.width() + p.x() - capsule.left());
    };
    for (int y = capsule.top(); y <= capsule.bottom(); ++y)
        for (int x = capsule.left(); x <= capsule.right(); ++x) {
            if (!white({x, y}) || seen[index({x, y})]) continue;
            QRect shape;
            std::vector<QPoint> todo{{x, y}};
            seen[index({x, y})] = true;
            while (!todo.empty()) {
                const QPoint p = todo.back();
                todo.pop_back();
                shape |= QRect(p, QSize(1, 1));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const QPoint n = p + QPoint(dx, dy);
                        if (white(n) && !seen[index(n)]) {
                            seen[index(n)] = true;
                            todo.push_back(n);
                        }
                    }
            }
            shapes.push_back(shape);
        }
    return shapes;
}

// The panel hangs under `icon` at the top right of a 1440-pixel screen: just
// below it (scaled, the icon's place in points is rounded: a pixel either
// way), reaching under it, and its shadow's reach from the right edge.
void expectUnderTheIcon(const ScreenRect& panel, const ScreenRect& icon, double scale = 1) {
    EXPECT_NEAR(panel.y, icon.bottom() + 4 * scale, scale == 1 ? 0 : 1) << panel;
    EXPECT_LE(panel.x, icon.x) << panel;
    EXPECT_GT(panel.right(), icon.x) << panel;
    EXPECT_GE(1440 - panel.right(), std::lround(DesktopSession::kPanelShadowReach[2] * scale) - 1) << panel;
}

TEST(ShellOnDesktop, FirstRunTourThenTheTrayIconOpensThePanel) {
    KELVANE_DESKTOP_SESSION(session, DesktopSession::Options{});
    Process& kelvane = session.startKelvane();

    const auto icon = session.waitForTrayIcon();
    ASSERT_TRUE(icon) << kelvane.stderrText();
    const auto tray = session.trayGeometry();
    ASSERT_TRUE(tray);
    EXPECT_TRUE(tray->contains(*icon)) << *icon << " in " << *tray;

    // A first run: the tour covers the work area (the screen less the
    // tray's strip) and Escape ends it.
    const auto tour = session.waitForWindow(kTour);
    ASSERT_TRUE(tour) << kelvane.stderrText();
    EXPECT_EQ(tour->geometry, session.workArea());
    // Its background is transparent: under the compositor the desktop shows
    // through wherever the tour's content draws nothing.
    QImage desktop;
    // The callout's arrow points at the icon from just below it: the white
    // shape on the capsule under the icon's middle, an arrow's size.
    std::optional<QRect> arrow;
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        desktop = QImage(QString::fromStdString(session.screenshot("shell-tour").string()));
        arrow.reset();
        for (const QRect& shape : calloutShapes(desktop, tour->geometry.y))
            if (std::abs(shape.center().x() - icon->centreX()) <= 4 && shape.height() >= 8) arrow = shape;
        return arrow.has_value();
    })) << "no arrow under the icon at x " << icon->centreX();
    ASSERT_FALSE(desktop.isNull());
    if (arrow) {
        EXPECT_GT(arrow->top(), icon->bottom());
        EXPECT_LE(arrow->top() - icon->bottom(), 26) << "the arrow's tip is far below the icon";
    }
    EXPECT_NE(desktop.pixelColor(720, 450), QColor(Qt::black));
    // The icon itself is not dimmed: the tray's strip lies outside the tour.
    const QImage afterTour = [&] {
        session.key("Escape");
        EXPECT_TRUE(session.waitForNoWindow(kTour));
        return QImage(QString::fromStdString(session.screenshot("shell-after-tour").string()));
    }();
    // (Its reading may change meanwhile: compare the slot's background at its corners.)
    for (const QPoint corner : {QPoint(icon->x, icon->y), QPoint(icon->right() - 1, icon->bottom() - 1)})
        EXPECT_EQ(desktop.pixelColor(corner), afterTour.pixelColor(corner));
    EXPECT_TRUE(DesktopSession::waitFor([&] { return settingSaysTrue(session, "kelvane.hasCompletedOnboarding.v1"); }));

    // The icon opens the panel just under itself, inside the screen.
    session.clickCentre(*icon);
    const auto popup = session.waitForWindow(kPanel);
    ASSERT_TRUE(popup) << kelvane.stderrText();
    const ScreenRect panel = session.popoverPanel(*popup);
    expectUnderTheIcon(panel, *icon);
    EXPECT_TRUE(session.workArea().contains(panel)) << panel;
    EXPECT_EQ(panel.width, 352);
    // Drawn as the platform draws its panel: under the compositor its
    // corners are rounded off onto the desktop, which shows there (the
    // panel's surface is light, the desktop dark grey); the edge between
    // them is a hairline darker than the surface.
    // (A window just mapped shows the desktop until its first paint.)
    QImage shown;
    const auto surfaceAt = [&] { return shown.pixelColor(panel.x + 40, panel.bottom() - 60); };
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        shown = QImage(QString::fromStdString(session.screenshot("shell-popover").string()));
        return !shown.isNull() && surfaceAt().lightness() > 200;
    })) << "the panel shows " << (shown.isNull() ? "nothing" : surfaceAt().name().toStdString());
    const QColor surface = surfaceAt();
    const QColor desktopNearby = shown.pixelColor(panel.x - 60, panel.y + 200);
    for (const QPoint corner : {QPoint(panel.x, panel.y), QPoint(panel.right() - 1, panel.y),
                                QPoint(panel.x, panel.bottom() - 1), QPoint(panel.right() - 1, panel.bottom() - 1)}) {
        const QColor pixel = shown.pixelColor(corner);
        EXPECT_LT(std::abs(pixel.lightness() - desktopNearby.lightness()), 24)
            << "corner " << corner.x() << "," << corner.y() << " is " << pixel.name().toStdString()
            << ", the desktop " << desktopNearby.name().toStdString();
        EXPECT_GT(std::abs(pixel.lightness() - surface.lightness()), 60);
    }
    const QColor edge = shown.pixelColor(panel.x, panel.y + 200);
    EXPECT_LT(edge.lightness(), surface.lightness());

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

// The left, right, top and bottom widths of the frame the window manager
// put around `window` (EWMH's _NET_FRAME_EXTENTS); nothing without a frame.
std::optional<std::vector<int>> frameExtents(DesktopSession& session, unsigned long window) {
    const std::string reply = session.runTool({"xprop", "-id", std::to_string(window), "_NET_FRAME_EXTENTS"});
    const auto equals = reply.find('=');
    if (equals == std::string::npos) return std::nullopt;
    std::vector<int> extents;
    std::istringstream numbers(reply.substr(equals + 1));
    std::string number;
    while (std::getline(numbers, number, ',')) extents.push_back(std::stoi(number));
    if (extents.size() != 4) return std::nullopt;
    return extents;
}

TEST(ShellOnDesktop, TheManagerWindowIsFramedCentredAndCtrlWHidesIt) {
    KELVANE_DESKTOP_SESSION(session, DesktopSession::Options{});
    session.setSetting(QStringLiteral("kelvane.hasCompletedOnboarding.v1"), true);
    // Asked twice: still one window.
    Process& kelvane = session.startKelvane({"--open-window", "manager", "--open-window", "manager"},
                                            KELVANE_SCRIPTED_APP_PATH);
    const auto manager = session.waitForWindow("Kelvane");
    ASSERT_TRUE(manager) << kelvane.stderrText();
    EXPECT_EQ(session.windows("Kelvane").size(), 1u);
    EXPECT_FALSE(session.windows(kTour).size());

    // A frame with a title bar, to move it by and close it with.
    std::optional<std::vector<int>> frame;
    ASSERT_TRUE(DesktopSession::waitFor([&] { return (frame = frameExtents(session, manager->id)).has_value(); }));
    EXPECT_GE(frame->at(2), 12) << "title bar height";
    // 680 x 600, framed, inside the work area and centred in it (give or take the frame).
    const ScreenRect area = session.workArea();
    const ScreenRect framed{manager->geometry.x - frame->at(0), manager->geometry.y - frame->at(2),
                            manager->geometry.width + frame->at(0) + frame->at(1),
                            manager->geometry.height + frame->at(2) + frame->at(3)};
    EXPECT_EQ(manager->geometry.width, 680);
    EXPECT_EQ(manager->geometry.height, 600);
    EXPECT_TRUE(area.contains(framed)) << framed << " in " << area;
    EXPECT_NEAR(framed.centreX(), area.centreX(), 2);
    EXPECT_NEAR(framed.centreY(), area.centreY(), frame->at(2));
    session.screenshot("shell-manager");

    // Ctrl+W hides it, as its close button does; the application goes on.
    session.key("ctrl+w");
    EXPECT_TRUE(session.waitForNoWindow("Kelvane"));
    EXPECT_TRUE(kelvane.running());
    EXPECT_TRUE(session.stopKelvane(SIGTERM).exitedWith(0)) << kelvane.stderrText();
}

// The EWMH atoms of `window`'s _NET_WM_STATE ("_NET_WM_STATE_HIDDEN" while minimised).
std::string windowState(DesktopSession& session, unsigned long window) {
    return session.runTool({"xprop", "-id", std::to_string(window), "_NET_WM_STATE"});
}

// The window the window manager has active, and the managed windows from
// the bottom of the stack to its top.
std::string rootProperty(DesktopSession& session, const char* name) {
    const std::string reply = session.runTool({"xprop", "-root", name});
    const auto hash = reply.find('#');
    return hash == std::string::npos ? std::string() : reply.substr(hash + 1);
}
std::vector<unsigned long> windowList(const std::string& ids) {
    std::vector<unsigned long> windows;
    std::istringstream numbers(ids);
    std::string number;
    while (std::getline(numbers, number, ',')) windows.push_back(std::stoul(number, nullptr, 16));
    return windows;
}
unsigned long activeWindow(DesktopSession& session) {
    const std::vector<unsigned long> active = windowList(rootProperty(session, "_NET_ACTIVE_WINDOW"));
    return active.empty() ? 0 : active.front();
}
// Whether `window` is shown, not minimised, active, and stacked above `other`.
bool inFront(DesktopSession& session, unsigned long window, unsigned long other) {
    if (session.windows("Kelvane").empty() || windowState(session, window).find("HIDDEN") != std::string::npos)
        return false;
    const std::vector<unsigned long> stack = windowList(rootProperty(session, "_NET_CLIENT_LIST_STACKING"));
    const auto at = [&](unsigned long id) { return std::find(stack.begin(), stack.end(), id) - stack.begin(); };
    return activeWindow(session) == window && at(window) > at(other);
}

// A minimised manager window comes back restored, raised and active when the
// panel's gear opens it, and when Kelvane is started a second time; at each
// scale. Meanwhile another application's window covers the screen and has
// the focus. And the panel keeps its shadow's reach from the screen's edges.
class ManagerComesBack : public ::testing::TestWithParam<double> {};

TEST_P(ManagerComesBack, FromTheGearAndASecondStart) {
    DesktopSession::Options options;
    options.daemon = false;
    options.scale = GetParam();
    KELVANE_DESKTOP_SESSION(session, options);
    session.setSetting(QStringLiteral("kelvane.hasCompletedOnboarding.v1"), true);
    Process& kelvane = session.startKelvane();
    const auto icon = session.waitForTrayIcon();
    ASSERT_TRUE(icon) << kelvane.stderrText();
    const double scale = GetParam();
    const std::string name = "shell-manager-back-" + std::to_string(static_cast<int>(scale * 10));

    // The gear: the header's last button, 26 points square, 13 from the
    // panel's right edge, its top 9.5 points down.
    const auto clickGear = [&] {
        session.clickCentre(*icon);
        const auto popup = session.waitForWindow(kPanel);
        if (!popup) return false;
        const ScreenRect panel = session.popoverPanel(*popup);
        expectUnderTheIcon(panel, *icon, scale);
        EXPECT_TRUE(session.workArea().contains(panel)) << panel;
        EXPECT_GE(options.height - panel.bottom(), std::lround(DesktopSession::kPanelShadowReach[3] * scale) - 1)
            << panel;
        session.click(panel.right() - static_cast<int>(std::lround(26 * scale)),
                      panel.y + static_cast<int>(std::lround(22.5 * scale)));
        return true;
    };
    ASSERT_TRUE(clickGear()) << kelvane.stderrText();
    auto manager = session.waitForWindow("Kelvane");
    ASSERT_TRUE(manager) << kelvane.stderrText();
    EXPECT_TRUE(session.waitForNoWindow(kPanel));

    // Another application's window over the screen, with the focus.
    const ScreenRect area = session.workArea();
    const std::unique_ptr<Process> cover = session.startProgram(
        {"xmessage", "-geometry",
         std::to_string(area.width) + "x" + std::to_string(area.height) + "+0+" + std::to_string(area.y),
         "covering the screen"});
    const auto covering = session.waitForWindow("xmessage");
    ASSERT_TRUE(covering) << cover->stderrText();

    const auto minimise = [&] {
        session.runTool({"xdotool", "windowminimize", std::to_string(manager->id)});
        EXPECT_TRUE(session.waitForNoWindow("Kelvane"));
        EXPECT_NE(windowState(session, manager->id).find("_NET_WM_STATE_HIDDEN"), std::string::npos);
        session.click(covering->geometry.centreX(), covering->geometry.centreY());
        EXPECT_TRUE(DesktopSession::waitFor([&] { return activeWindow(session) == covering->id; }));
    };
    minimise();
    ASSERT_TRUE(clickGear()) << kelvane.stderrText();
    EXPECT_TRUE(DesktopSession::waitFor([&] { return inFront(session, manager->id, covering->id); }))
        << windowState(session, manager->id) << "active " << activeWindow(session);
    session.screenshot(name + "-gear");

    minimise();
    ProcessOptions second;
    second.env = session.environment();
    const auto secondStart = Process::run({DesktopSession::kelvanePath()}, second, std::chrono::seconds(30));
    ASSERT_TRUE(secondStart.status);
    EXPECT_TRUE(secondStart.status->exitedWith(1));
    EXPECT_TRUE(DesktopSession::waitFor([&] { return inFront(session, manager->id, covering->id); }))
        << windowState(session, manager->id) << "active " << activeWindow(session);
    session.screenshot(name + "-second-start");
    EXPECT_TRUE(session.stopKelvane(SIGTERM).exitedWith(0)) << kelvane.stderrText();
}

INSTANTIATE_TEST_SUITE_P(AtEachScale, ManagerComesBack, ::testing::Values(1.0, 1.5, 2.0),
                         [](const ::testing::TestParamInfo<double>& scale) {
                             return "Scale" + std::to_string(static_cast<int>(scale.param * 10));
                         });

// Points inside the panel where only its surface shows: its side paddings
// around half way down (a framed window's reported top may be off by its
// title bar).
std::vector<QPoint> surfacePoints(const ScreenRect& panel) {
    std::vector<QPoint> points;
    for (const int x : {panel.x + 6, panel.right() - 7})
        for (const int y : {panel.centreY() - 40, panel.centreY() + 40}) points.emplace_back(x, y);
    return points;
}

bool sameColour(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Waits until the screen shows `panel` painted: its surface points in
// `surface`, their colours in the panel shown first. A panel left unpainted
// shows the desktop there. The last screenshot is kept as `name`.
::testing::AssertionResult panelPainted(DesktopSession& session, const ScreenRect& panel,
                                        const std::vector<QColor>& surface, const std::string& name,
                                        QImage* shown = nullptr) {
    QImage screen;
    const std::vector<QPoint> points = surfacePoints(panel);
    const bool painted = DesktopSession::waitFor(
        [&] {
            screen = QImage(QString::fromStdString(session.screenshot(name).string()));
            for (std::size_t i = 0; i < points.size(); ++i)
                if (screen.isNull() || !sameColour(screen.pixelColor(points[i]), surface[i], 6)) return false;
            return true;
        },
        std::chrono::seconds(10));
    if (shown) *shown = screen;
    if (painted) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << name << ": the panel at " << panel << " shows";
    for (std::size_t i = 0; i < points.size(); ++i)
        failure << " " << (screen.isNull() ? "nothing" : screen.pixelColor(points[i]).name().toStdString())
                << " (its surface " << surface[i].name().toStdString() << ")";
    return failure;
}

// The race at login: Kelvane starts before the tray. Its panel is a
// window until the tray comes; then the icon docks, the window goes, and the
// icon's click opens the panel under it, painted on every opening, with its
// shadow over the desktop. When the tray goes the window comes back painted
// where it stood, and when the tray returns the panel opens painted again.
TEST(ShellOnDesktop, ATrayThatComesLaterGetsTheIconAndItsPanel) {
    DesktopSession::Options options;
    options.tray = false;
    KELVANE_DESKTOP_SESSION(session, options);
    session.setSetting(QStringLiteral("kelvane.hasCompletedOnboarding.v1"), true);
    Process& kelvane = session.startKelvane();
    auto window = session.waitForWindow(kPanel);
    ASSERT_TRUE(window) << kelvane.stderrText();
    // Kelvane settled as at login: the daemon answers (the panel's prompt has
    // gone and the window has its lasting height), before the tray comes.
    ASSERT_TRUE(DesktopSession::waitFor(
        [&] { return kelvane.stderrText().find("The helper daemon answers.") != std::string::npos; }))
        << kelvane.stderrText();
    // The panel's surface where it is shown, painted, and the desktop beside it.
    std::vector<QColor> surface;
    QColor desktop;
    ASSERT_TRUE(DesktopSession::waitFor([&] {
        const auto shownWindow = session.waitForWindow(kPanel);
        if (!shownWindow) return false;
        window = shownWindow;
        const QImage screen(QString::fromStdString(session.screenshot("shell-late-tray-window").string()));
        if (screen.isNull()) return false;
        surface.clear();
        for (const QPoint point : surfacePoints(window->geometry)) surface.push_back(screen.pixelColor(point));
        desktop = screen.pixelColor(window->geometry.x - 60, window->geometry.centreY());
        // Painted: its surface is light on the dark grey desktop.
        return std::all_of(surface.begin(), surface.end(),
                           [&](const QColor& c) { return c.lightness() > desktop.lightness() + 60; });
    })) << "the window at start is not painted";

    session.startTray();
    auto icon = session.waitForTrayIcon();
    ASSERT_TRUE(icon) << kelvane.stderrText();
    EXPECT_TRUE(session.waitForNoWindow(kPanel));
    for (const char* opening : {"shell-late-tray-first-open", "shell-late-tray-second-open"}) {
        session.clickCentre(*icon);
        const auto popup = session.waitForWindow(kPanel);
        ASSERT_TRUE(popup) << opening << ": " << kelvane.stderrText();
        const ScreenRect panel = session.popoverPanel(*popup);
        expectUnderTheIcon(panel, *icon);
        QImage shown;
        EXPECT_TRUE(panelPainted(session, panel, surface, opening, &shown));
        // The room for the shadow beside the panel shows the desktop, faintly shaded.
        const QColor room = shown.pixelColor(popup->geometry.x + 2, panel.centreY());
        EXPECT_LT(std::abs(room.lightness() - desktop.lightness()), 24)
            << opening << ": the shadow's room is " << room.name().toStdString() << ", the desktop "
            << desktop.name().toStdString();
        session.key("Escape");
        EXPECT_TRUE(session.waitForNoWindow(kPanel));
    }

    // The tray goes while the panel is open: the window comes back where it stood.
    session.clickCentre(*icon);
    ASSERT_TRUE(session.waitForWindow(kPanel));
    session.stopTray();
    const auto back = session.waitForWindow(kPanel, [&](const DesktopWindow& shown) {
        return shown.geometry.x == window->geometry.x && shown.geometry.y == window->geometry.y;
    });
    ASSERT_TRUE(back) << "the window did not come back at " << window->geometry;
    EXPECT_TRUE(panelPainted(session, back->geometry, surface, "shell-late-tray-gone"));

    // And returns: the first opening is painted.
    session.startTray();
    icon = session.waitForTrayIcon();
    ASSERT_TRUE(icon) << kelvane.stderrText();
    EXPECT_TRUE(session.waitForNoWindow(kPanel));
    session.clickCentre(*icon);
    const auto again = session.waitForWindow(kPanel);
    ASSERT_TRUE(again) << kelvane.stderrText();
    EXPECT_TRUE(panelPainted(session, session.popoverPanel(*again), surface, "shell-late-tray-back"));
    EXPECT_TRUE(session.stopKelvane(SIGTERM).exitedWith(0)) << kelvane.stderrText();
}

// The darkest pixel of `area` in `screen`: the icon's ink, drawn in the
// tray's dark text colour, or what a faded symbol leaves of it.
int darkest(const QImage& screen, const QRect& area) {
    int lightness = 255;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            lightness = std::min(lightness, screen.pixelColor(x, y).lightness());
    return lightness;
}

// The tooltip under the icon: the bounding box of the near-white pixels in
// the strip below it (the desktop and the tray are darker).
QRect tooltipBox(const QImage& screen, const ScreenRect& icon) {
    QRect box;
    for (int y = icon.bottom() + 1; y < std::min(screen.height(), icon.bottom() + 140); ++y)
        for (int x = std::max(0, icon.x - 600); x < screen.width(); ++x)
            if (screen.pixelColor(x, y).lightness() > 240) box |= QRect(x, y, 1, 1);
    return box;
}

// With the device gone the default label shows that the reading is
// missing (the fan symbol faded above dashes where the temperature stood)
// and its tooltip says why on a line of its own; with the device back the
// symbol is whole and the tooltip one line again.
TEST(ShellOnDesktop, TheTrayIconShowsAMissingReadingAndItsTooltipSaysWhy) {
    KELVANE_DESKTOP_SESSION(session, DesktopSession::Options{});
    session.setSetting(QStringLiteral("kelvane.hasCompletedOnboarding.v1"), true);
    Process& kelvane = session.startKelvane();
    const auto icon = session.waitForTrayIcon();
    ASSERT_TRUE(icon) << kelvane.stderrText();
    // The default style: the symbol in the upper half, the reading under it.
    const QRect symbol(icon->x, icon->y, icon->width, icon->height / 2);
    const QRect reading(icon->x, icon->y + icon->height / 2, icon->width, icon->height - icon->height / 2);
    // The pointer comes from elsewhere, once no tooltip shows, and rests on
    // the icon until its tooltip shows; a few times, as a hand tries again,
    // never twice at the same point (a tooltip is not shown again there).
    int rest = 0;
    const auto hovered = [&](const std::string& name, QImage& screen) {
        const auto tooltipShown = [&] {
            screen = QImage(QString::fromStdString(session.screenshot(name).string()));
            return tooltipBox(screen, *icon).height() > 8;
        };
        for (int attempt = 0; attempt < 4; ++attempt) {
            session.moveMouse(720, 450);
            DesktopSession::waitFor([&] { return !tooltipShown(); }, std::chrono::seconds(5));
            session.moveMouse(icon->centreX() - 3 + rest++ % 7, icon->centreY());
            if (DesktopSession::waitFor(tooltipShown, std::chrono::seconds(8))) return true;
        }
        return false;
    };
    QImage screen;
    ASSERT_TRUE(hovered("shell-label-calm", screen)) << "no tooltip under the icon";
    EXPECT_LT(darkest(screen, symbol), 80);
    const int oneLine = tooltipBox(screen, *icon).height();

    ASSERT_TRUE(session.device().stop().exitedWith(0));
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        screen = QImage(QString::fromStdString(session.screenshot("shell-label-no-smc").string()));
        return darkest(screen, symbol) > 100;
    })) << "the symbol is not faded: " << darkest(screen, symbol);
    EXPECT_LT(darkest(screen, reading), 80) << "no dashes where the reading stood";
    ASSERT_TRUE(hovered("shell-label-no-smc-tooltip", screen)) << "no tooltip under the icon";
    EXPECT_GE(tooltipBox(screen, *icon).height(), oneLine + 12) << "the tooltip says nothing more";

    VirtualDevice again(session.root());
    EXPECT_TRUE(DesktopSession::waitFor([&] {
        screen = QImage(QString::fromStdString(session.screenshot("shell-label-back").string()));
        return darkest(screen, symbol) < 80;
    }));
    EXPECT_TRUE(session.stopKelvane(SIGTERM).exitedWith(0)) << kelvane.stderrText();
    EXPECT_TRUE(session.fansAutomatic());
}

// A second start opens the running one's panel under its icon, and still
// ends with its message and status 1.
TEST(ShellOnDesktop, ASecondStartOpensTheRunningOnesPanel) {
    KELVANE_DESKTOP_SESSION(session, DesktopSession::Options{});
    session.setSetting(QStringLiteral("kelvane.hasCompletedOnboarding.v1"), true);
    Process& kelvane = session.startKelvane();
    const auto icon = session.waitForTrayIcon();
    ASSERT_TRUE(icon) << kelvane.stderrText();
    EXPECT_TRUE(session.windows(kPanel).empty());

    ProcessOptions options;
    options.env = session.environment();
    const auto second = Process::run({DesktopSession::kelvanePath()}, options, std::chrono::seconds(30));
    ASSERT_TRUE(second.status);
    EXPECT_TRUE(second.status->exitedWith(1));
    EXPECT_EQ(second.err, "Kelvane is already running.\n");

    const auto popup = session.waitForWindow(kPanel);
    ASSERT_TRUE(popup) << kelvane.stderrText();
    const ScreenRect panel = session.popoverPanel(*popup);
    EXPECT_EQ(panel.y, icon->bottom() + 4) << panel;
    EXPECT_TRUE(kelvane.running());
    session.screenshot("shell-second-start");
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
    // Centred on the screen, at the panel's own height (the window
    // manager's frame may shift it by its border).
    EXPECT_EQ(panel->geometry.width, 352);
    EXPECT_NEAR(panel->geometry.x, 544, 2);
    EXPECT_NEAR(panel->geometry.y, (900 - panel->geometry.height) / 2, 24);
    EXPECT_FALSE(session.trayIconGeometry());
    EXPECT_TRUE(session.stopKelvane(SIGTERM).exitedWith(0)) << kelvane.stderrText();
}

}  // namespace
}  // namespace kelvane::test
