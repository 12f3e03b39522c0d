#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include <QString>
#include <QVariant>

#include "support/Daemon.hpp"
#include "support/Process.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace kelvane::test {

// Thrown where no X server can be started on this machine; a test skips on
// it (KELVANE_DESKTOP_SESSION below) and fails on anything else.
class DesktopUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A rectangle in X screen coordinates.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    int right() const { return x + width; }
    int bottom() const { return y + height; }
    int centreX() const { return x + width / 2; }
    int centreY() const { return y + height / 2; }
    bool contains(const ScreenRect& other) const {
        return other.x >= x && other.y >= y && other.right() <= right() && other.bottom() <= bottom();
    }
    bool operator==(const ScreenRect&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ScreenRect& rect);

// A shown X window: its id, title and place on the screen.
struct DesktopWindow {
    unsigned long id = 0;
    std::string title;
    ScreenRect geometry;
};

// A desktop of its own for one test, the way a person would have it:
// Xvfb on a free display (with its own authorisation cookie), a window
// manager (openbox: frames, focus, and the work area without the tray's
// strip), a system tray (trayer, at the top right, reserving its strip),
// optionally a compositing manager (xcompmgr),
// the virtual SMC device and the fan daemon, all as processes under a
// temporary KELVANE_ROOT, with a temporary home, XDG folders and runtime
// folder for Kelvane. Everything is stopped when the session goes away:
// Kelvane first, then the daemon, the device and the display.
//
// Helpers find windows by title, click and type through xdotool, take
// screenshots of the whole display with ImageMagick's `import` into the
// build folder, and read the virtual device's fans.
//
// A surface's desktop test, listed with kelvane_desktop_test(...) in this
// folder's CMakeLists.txt:
//     TEST(PopoverOnDesktop, FullBlastForcesTheFans) {
//         KELVANE_DESKTOP_SESSION(session, DesktopSession::Options{});
//         session.setSetting(QStringLiteral("kelvane.hasCompletedOnboarding.v1"), true);
//         session.startKelvane();
//         const auto icon = session.waitForTrayIcon();
//         ASSERT_TRUE(icon);
//         session.clickCentre(*icon);
//         const auto panel = session.waitForWindow("Kelvane Panel");
//         ASSERT_TRUE(panel);
//         session.click(panel->geometry.x + 300, panel->geometry.y + 200);
//         EXPECT_TRUE(DesktopSession::waitFor([&] { return session.fans().at(0).forced; }));
//         session.screenshot("popover-full-blast");
//     }
class DesktopSession {
public:
    struct Options {
        int width = 1440;
        int height = 900;
        bool windowManager = true;
        // Started with the session; startTray() starts one later.
        bool tray = true;
        bool compositor = true;
        // The virtual SMC device and, on it, the fan daemon (needs root).
        bool device = true;
        bool daemon = true;
        std::string profile = "mode-keys";
        // The scale Kelvane draws at (QT_SCALE_FACTOR), as on a scaled screen.
        double scale = 1;
    };

    // Throws DesktopUnavailable where Xvfb cannot start; anything else
    // missing (trayer, xdotool, ...) is an error.
    explicit DesktopSession(Options options);
    DesktopSession();
    ~DesktopSession();
    DesktopSession(const DesktopSession&) = delete;
    DesktopSession& operator=(const DesktopSession&) = delete;

    // ":N"
    const std::string& display() const { return display_; }
    const std::filesystem::path& root() const { return root_.path(); }
    std::filesystem::path home() const { return root() / "home"; }
    // Where Kelvane keeps its settings (QSettings' native file) and history.
    std::filesystem::path settingsFile() const;
    std::filesystem::path historyFile() const;

    // The environment of a program on this desktop: the display and its
    // cookie, KELVANE_ROOT, HOME, the XDG folders and runtime folder, and no
    // session or system bus.
    std::map<std::string, std::string> environment() const;

    // A setting Kelvane reads at its next start.
    void setSetting(const QString& key, const QVariant& value);

    // The display server and the compositor (0 without one), for what they
    // spend drawing what Kelvane shows.
    pid_t displayServerPid() const { return xvfb_ ? xvfb_->pid() : 0; }
    pid_t compositorPid() const { return compositor_ ? compositor_->pid() : 0; }

    // Starts Kelvane (or another build of it, such as a scripted one) on
    // this desktop, with the launchctl stand-in on its PATH; one at a time.
    Process& startKelvane(std::vector<std::string> arguments = {}, const std::string& program = kelvanePath());
    Process* kelvane() const { return kelvane_.get(); }
    // Signals Kelvane and waits for it to end.
    ExitStatus stopKelvane(int signal = 15, std::chrono::seconds timeout = std::chrono::seconds(30));
    static std::string kelvanePath();

    VirtualDevice& device();
    Daemon& daemon();
    struct DeviceFan {
        double actual = 0;
        double target = 0;
        int mode = 0;
        bool forced = false;
    };
    std::vector<DeviceFan> fans();
    // Every fan in automatic, none forced.
    bool fansAutomatic();

    // Shown windows whose title is exactly `title`.
    std::vector<DesktopWindow> windows(const std::string& title);
    // Waits (generously) for a shown window with that title, for which
    // `accept` holds when given; nothing when none came.
    std::optional<DesktopWindow> waitForWindow(const std::string& title,
                                               const std::function<bool(const DesktopWindow&)>& accept = {},
                                               std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // The popover panel inside its popup window: where a compositor runs
    // the window is translucent and larger, with room for the panel's
    // shadow (kPanelShadowRoom: left, top, right, bottom, in points; times
    // the scale in pixels).
    static constexpr int kPanelShadowRoom[4] = {28, 22, 28, 34};
    // How far the shadow shows around the panel: with a compositor the panel
    // keeps this from the screen's edges (points, in the same order).
    static constexpr int kPanelShadowReach[4] = {14, 8, 14, 20};
    ScreenRect popoverPanel(const DesktopWindow& popup) const;
    // Waits until no window with that title is shown.
    bool waitForNoWindow(const std::string& title, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Starts the system tray (trayer, 24 px high at the top right, its strip
    // reserved) and waits for its panel; one at a time.
    void startTray();
    // Stops the system tray, as when a panel is restarted.
    void stopTray();
    // The tray's height, and the work area a window manager leaves with it.
    static constexpr int kTrayHeight = 24;
    ScreenRect workArea() const;

    // The tray's panel, and Kelvane's icon in it, when shown.
    std::optional<ScreenRect> trayGeometry();
    std::optional<ScreenRect> trayIconGeometry();
    std::optional<ScreenRect> waitForTrayIcon(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Input through the X test extension, as a person's mouse and keyboard.
    void click(int x, int y, int button = 1);
    void clickCentre(const ScreenRect& rect, int button = 1) { click(rect.centreX(), rect.centreY(), button); }
    void moveMouse(int x, int y);
    // Key names as xdotool takes them ("Escape", "ctrl+q").
    void key(const std::string& keys);

    // The whole display as "<build>/screenshots/<name>.png"; returns its path.
    std::filesystem::path screenshot(const std::string& name);

    // Runs an X tool on this display and returns its standard output;
    // throws when it fails.
    std::string runTool(std::vector<std::string> argv);
    // Starts another X program on this display (its name found on PATH), as
    // another application a person has open; it ends with the Process.
    std::unique_ptr<Process> startProgram(std::vector<std::string> argv);

    // Polls `done` until it holds or `timeout` passes; returns `done()`.
    static bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    void startDisplay();
    void stopAll();
    std::optional<ScreenRect> geometryOf(unsigned long window);
    std::vector<unsigned long> search(std::vector<std::string> criteria);

    Options options_;
    TempDir root_;
    std::filesystem::path authority_;
    std::string display_;
    std::unique_ptr<Process> xvfb_;
    std::unique_ptr<Process> windowManager_;
    std::unique_ptr<Process> tray_;
    std::unique_ptr<Process> compositor_;
    std::unique_ptr<VirtualDevice> device_;
    std::unique_ptr<Daemon> daemon_;
    std::unique_ptr<Process> kelvane_;
};

}  // namespace kelvane::test

// Declares `name`, a DesktopSession with `options`, or skips the test with
// the reason where no X server can start here.
#define KELVANE_DESKTOP_SESSION(name, options)                                         \
    std::unique_ptr<::kelvane::test::DesktopSession> name##Holder;                       \
    try {                                                                              \
        name##Holder = std::make_unique<::kelvane::test::DesktopSession>(options);       \
    } catch (const ::kelvane::test::DesktopUnavailable& unavailable) {                  \
        GTEST_SKIP() << "no X server for the desktop test: " << unavailable.what();     \
    }                                                                                  \
    ::kelvane::test::DesktopSession& name = *name##Holder
