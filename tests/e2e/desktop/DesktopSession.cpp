/*
 * Sets up a throwaway X desktop for end-to-end tests and runs Kelvane in it. The X server comes
 * first, under a private cookie, and may be followed by a window manager, a tray panel, a
 * compositor, a virtual device and a daemon. The desktop programs and Kelvane all take their
 * variables from one environment() map. Window questions go through xdotool: search finds ids,
 * geometryOf reads their rectangles, and windows and the tray helpers combine the two, usually
 * polled by waitFor every 20 ms until a deadline. stopAll stops everything in reverse order of
 * starting.
 */
#include "desktop/DesktopSession.hpp"

#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <QSettings>

#include <nlohmann/json.hpp>

#ifndef KELVANE_APP_PATH
#error "KELVANE_APP_PATH must name the Kelvane program"
#endif
#ifndef KELVANE_LAUNCHCTL_DIR
#error "KELVANE_LAUNCHCTL_DIR must name the launchctl stand-in's folder"
#endif
#ifndef KELVANE_SCREENSHOT_DIR
#error "KELVANE_SCREENSHOT_DIR must name the folder for screenshots"
#endif

namespace kelvane::test {

namespace {

// The program's path on PATH, as a shell would find it.
std::optional<std::string> findProgram(const std::string& name) {
    // An unset PATH falls back to "/usr/bin:/bin". Empty entries are skipped rather than read as
    // the current folder. The first folder holding a file this process may execute wins, so PATH
    // "/opt/x::/usr/bin" tries /opt/x/name and then /usr/bin/name.
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        const std::filesystem::path candidate = std::filesystem::path(folder) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
    }
    return std::nullopt;
}

// Like findProgram, but a missing program throws. Xvfb alone goes through findProgram instead, so
// that its absence raises DesktopUnavailable.
std::string requireProgram(const std::string& name) {
    if (auto found = findProgram(name)) return *found;
    throw std::runtime_error(name + " is not installed (scripts/setup installs it)");
}

// Reads 16 random bytes and writes each as two lowercase hex digits, high nibble first: byte 0xA3
// gives "a3", for 32 characters in all. A short read leaves the stream failed and throws, rather
// than using the zero-filled bytes.
std::string randomCookie() {
    std::ifstream random("/dev/urandom", std::ios::binary);
    unsigned char bytes[16] = {};
    random.read(reinterpret_cast<char*>(bytes), sizeof bytes);
    if (!random) throw std::runtime_error("cannot read /dev/urandom");
    static const char* digits = "0123456789abcdef";
    std::string cookie;
    for (unsigned char byte : bytes) {
        cookie += digits[byte >> 4];
        cookie += digits[byte & 15];
    }
    return cookie;
}

// Puts a backslash before each regex metacharacter so that xdotool's --name pattern matches a
// title literally: "Fans (2)" becomes "Fans \(2\)".
std::string regexLiteral(const std::string& text) {
    std::string escaped;
    for (char c : text) {
        if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// SIGTERM, a bounded wait, then SIGKILL.
void stopProcess(std::unique_ptr<Process>& process, std::chrono::seconds timeout = std::chrono::seconds(10)) {
    // A null pointer is a no-op, and a process that has already ended is only released. The
    // pointer is reset in every case, so stopAll may call this again on the same member.
    if (!process) return;
    if (process->running()) {
        process->signal(SIGTERM);
        if (!process->wait(timeout)) process->kill();
    }
    process.reset();
}

}  // namespace

// Uses X geometry notation, WIDTHxHEIGHT+X+Y; a 800 by 600 rectangle at (0, 24) prints as
// 800x600+0+24.
std::ostream& operator<<(std::ostream& out, const ScreenRect& rect) {
    return out << rect.width << "x" << rect.height << "+" << rect.x << "+" << rect.y;
}

std::string DesktopSession::kelvanePath() { return KELVANE_APP_PATH; }

DesktopSession::DesktopSession(Options options) : options_(std::move(options)) {
    std::filesystem::create_directories(home() / "config");
    std::filesystem::create_directories(home() / "share");
    std::filesystem::create_directories(home() / "runtime");
    // Owner-only access, because this folder becomes XDG_RUNTIME_DIR in environment().
    std::filesystem::permissions(home() / "runtime", std::filesystem::perms::owner_all);
    // The display must exist before anything else starts, because the window manager, tray and
    // compositor all take DISPLAY and XAUTHORITY from environment().
    try {
        startDisplay();
        if (options_.windowManager) {
            ProcessOptions env;
            env.env = environment();
            windowManager_ = std::make_unique<Process>(
                std::vector<std::string>{requireProgram("openbox"), "--sm-disable"}, env);
            // Ready once it announces its desktops on the root window.
            const bool ready = waitFor([&] {
                // An exited openbox also ends the wait at once instead of polling until the
                // time-out; the running() check afterwards reports that case as a failure with its
                // stderr.
                if (!windowManager_->running()) return true;
                ProcessOptions quiet;
                quiet.env = environment();
                const auto result = Process::run({requireProgram("xdotool"), "get_num_desktops"}, quiet);
                return result.status && result.status->exitedWith(0);
            });
            if (!ready || !windowManager_->running())
                throw std::runtime_error("openbox did not start: " + windowManager_->stderrText());
        }
        if (options_.tray) startTray();
        if (options_.compositor) {
            ProcessOptions env;
            env.env = environment();
            compositor_ = std::make_unique<Process>(std::vector<std::string>{requireProgram("xcompmgr")}, env);
        }
        // The daemon is started only when there is a device, and both sit under root().
        if (options_.device) {
            device_ = std::make_unique<VirtualDevice>(root(), options_.profile);
            if (options_.daemon) daemon_ = std::make_unique<Daemon>(root());
        }
    } catch (...) {
        // The destructor does not run when a constructor throws, so whatever did start is stopped
        // here before the exception goes on.
        stopAll();
        throw;
    }
}

DesktopSession::DesktopSession() : DesktopSession(Options{}) {}

DesktopSession::~DesktopSession() { stopAll(); }

void DesktopSession::startDisplay() {
    const auto xvfb = findProgram("Xvfb");
    if (!xvfb) throw DesktopUnavailable("Xvfb is not installed");
    const std::string xauth = requireProgram("xauth");
    // A cookie of our own: no other user of this machine reaches the display.
    authority_ = root() / "Xauthority";
    // One cookie serves both the server and its clients.
    const std::string cookie = randomCookie();
    auto addCookie = [&](const std::string& display) {
        const auto result = Process::run({xauth, "-q", "-f", authority_.string(), "add", display, ".", cookie});
        if (!result.status || !result.status->exitedWith(0))
            throw std::runtime_error("xauth failed: " + result.err);
    };
    // The server takes any cookie in the file; clients look one up by display.
    addCookie(":0");
    // Built as WIDTHxHEIGHTx24; a 1280 by 800 session gives "1280x800x24".
    const std::string screen =
        std::to_string(options_.width) + "x" + std::to_string(options_.height) + "x24";
    // -displayfd: the server takes the first free display and writes its number on standard output.
    xvfb_ = std::make_unique<Process>(std::vector<std::string>{*xvfb, "-displayfd", "1", "-screen", "0", screen,
                                                               "-nolisten", "tcp", "-auth", authority_.string(),
                                                               "-noreset"});
    // Waits for the first full line, which holds the display number, or for Xvfb to exit.
    const bool announced = waitFor([&] {
        return xvfb_->stdoutText().find('\n') != std::string::npos || !xvfb_->running();
    });
    // Stdout "3\n" gives number "3" and display ":3". No newline yet gives the whole text, which
    // the checks below reject unless Xvfb announced and still runs.
    const std::string number = xvfb_->stdoutText().substr(0, xvfb_->stdoutText().find('\n'));
    if (!announced || !xvfb_->running() || number.empty()) {
        const std::string reason = xvfb_->stderrText();
        stopProcess(xvfb_);
        throw DesktopUnavailable("Xvfb did not start: " + reason);
    }
    display_ = ":" + number;
    // With the number known, the same cookie is filed under the real display name, which clients
    // look up.
    addCookie(display_);
}

void DesktopSession::startTray() {
    // Only one tray at a time; a tray that has exited may be started again, replacing its Process.
    if (tray_ && tray_->running()) throw std::logic_error("the tray is already running in this session");
    ProcessOptions env;
    env.env = environment();
    tray_ = std::make_unique<Process>(
        std::vector<std::string>{requireProgram("trayer"), "--edge", "top", "--align", "right", "--widthtype",
                                 "request", "--height", std::to_string(kTrayHeight), "--SetDockType", "true",
                                 "--SetPartialStrut", "true", "--transparent", "false"},
        env);
    // The panel counts as shown once trayGeometry finds it. An exit also ends the wait, and
    // running() is checked again to treat that as failure.
    if (!waitFor([&] { return trayGeometry().has_value() || !tray_->running(); }) || !tray_->running())
        throw std::runtime_error("trayer did not show its panel: " + tray_->stderrText());
}

void DesktopSession::stopTray() { stopProcess(tray_); }

ScreenRect DesktopSession::workArea() const {
    // Space at the top is reserved only when there is both a tray and a window manager to honour
    // its strut. A 1280 by 800 screen gives {0, kTrayHeight, 1280, 800 - kTrayHeight}.
    const int top = options_.windowManager && tray_ ? kTrayHeight : 0;
    return ScreenRect{0, top, options_.width, options_.height - top};
}

void DesktopSession::stopAll() {
    // Kelvane stops first, while the daemon and device it talks to still run. The X server stops
    // last, since the other programs connect to it.
    if (kelvane_) stopKelvane();
    daemon_.reset();
    device_.reset();
    stopProcess(compositor_);
    stopProcess(tray_);
    stopProcess(windowManager_);
    stopProcess(xvfb_);
}

std::filesystem::path DesktopSession::settingsFile() const {
    return home() / "config" / "app.vantrel.kelvane.conf";
}

std::filesystem::path DesktopSession::historyFile() const {
    return home() / "share" / "Kelvane" / "thermal-history-v1.json";
}

std::map<std::string, std::string> DesktopSession::environment() const {
    // The desktop programs and Kelvane get this map, so they share one display, cookie and root,
    // and a home inside the session.
    const std::string noBus = "unix:path=" + (root() / "no-bus").string();
    return {
        {"DISPLAY", display_},
        {"XAUTHORITY", authority_.string()},
        {"KELVANE_ROOT", root().string()},
        {"HOME", home().string()},
        {"XDG_CONFIG_HOME", (home() / "config").string()},
        {"XDG_DATA_HOME", (home() / "share").string()},
        {"XDG_CACHE_HOME", (home() / "cache").string()},
        {"XDG_RUNTIME_DIR", (home() / "runtime").string()},
        {"QT_QPA_PLATFORM", "xcb"},
        // No session bus: the tray icon is an XEmbed icon in trayer, not a
        // status notifier item; no system bus: no wake notifications.
        {"DBUS_SESSION_BUS_ADDRESS", noBus},
        {"DBUS_SYSTEM_BUS_ADDRESS", noBus},
    };
}

void DesktopSession::setSetting(const QString& key, const QVariant& value) {
    // The same INI file that settingsFile() names. The QSettings destructor writes the value out
    // when this scope ends.
    QSettings settings(QString::fromStdString(settingsFile().string()), QSettings::IniFormat);
    settings.setValue(key, value);
}

Process& DesktopSession::startKelvane(std::vector<std::string> arguments, const std::string& program) {
    // One Kelvane per session, though a new one may start after the previous one has ended.
    if (kelvane_ && kelvane_->running()) throw std::logic_error("Kelvane is already running in this session");
    ProcessOptions options;
    options.env = environment();
    // Drops inherited variables that would change the platform or the scale. A scale other than 1
    // is passed as text, so 1.5 becomes QT_SCALE_FACTOR "1.5".
    options.unsetEnv = {"WAYLAND_DISPLAY", "QT_SCALE_FACTOR", "QT_SCREEN_SCALE_FACTORS", "QT_AUTO_SCREEN_SCALE_FACTOR"};
    if (options_.scale != 1) {
        std::ostringstream scale;
        scale << options_.scale;
        options.env["QT_SCALE_FACTOR"] = scale.str();
    }
    // As scripts/run starts it: the launchctl stand-in first on its PATH,
    // for the installer's scripts.
    const char* path = std::getenv("PATH");
    options.env["PATH"] = std::string(KELVANE_LAUNCHCTL_DIR) + ":" + (path ? path : "/usr/bin:/bin");
    // The program becomes argv[0], ahead of the caller's arguments.
    arguments.insert(arguments.begin(), program);
    kelvane_ = std::make_unique<Process>(std::move(arguments), std::move(options));
    return *kelvane_;
}

ExitStatus DesktopSession::stopKelvane(int signal, std::chrono::seconds timeout) {
    if (!kelvane_) throw std::logic_error("Kelvane was not started");
    // Sends the signal and waits up to the time-out, then kills. The status returned comes from
    // whichever of the two ended it.
    kelvane_->signal(signal);
    if (auto status = kelvane_->wait(timeout)) return *status;
    return kelvane_->kill();
}

VirtualDevice& DesktopSession::device() {
    if (!device_) throw std::logic_error("this session has no virtual device");
    return *device_;
}

Daemon& DesktopSession::daemon() {
    if (!daemon_) throw std::logic_error("this session has no daemon");
    return *daemon_;
}

std::vector<DesktopSession::DeviceFan> DesktopSession::fans() {
    std::vector<DeviceFan> result;
    // Held here: a range-for over a member of the temporary reply would read it after its end.
    const nlohmann::json status = device().ctl("status");
    for (const auto& fan : status.at("fans")) {
        result.push_back({fan.at("actual").get<double>(), fan.at("target").get<double>(), fan.at("mode").get<int>(),
                          fan.at("forced").get<bool>()});
    }
    return result;
}

bool DesktopSession::fansAutomatic() {
    // Automatic means no fan is forced and every mode is 0; a device with no fans counts as
    // automatic.
    for (const DeviceFan& fan : fans())
        if (fan.forced || fan.mode != 0) return false;
    return true;
}

std::string DesktopSession::runTool(std::vector<std::string> argv) {
    if (argv.empty()) throw std::invalid_argument("runTool: no program");
    // The tool name is resolved on PATH. A time-out of 30 s, a non-zero exit or no status at all
    // throws with stderr; otherwise stdout is returned.
    argv.front() = requireProgram(argv.front());
    ProcessOptions options;
    options.env = environment();
    const auto result = Process::run(argv, options, std::chrono::seconds(30));
    if (!result.status || !result.status->exitedWith(0))
        throw std::runtime_error(argv.front() + " failed: " + result.err);
    return result.out;
}

std::unique_ptr<Process> DesktopSession::startProgram(std::vector<std::string> argv) {
    if (argv.empty()) throw std::invalid_argument("startProgram: no program");
    // Same environment as runTool, but left running, and the caller owns the process.
    argv.front() = requireProgram(argv.front());
    ProcessOptions options;
    options.env = environment();
    return std::make_unique<Process>(std::move(argv), std::move(options));
}

std::vector<unsigned long> DesktopSession::search(std::vector<std::string> criteria) {
    // The criteria follow "xdotool search". The output is one decimal id per line, read until the
    // first token that is not a number.
    criteria.insert(criteria.begin(), {requireProgram("xdotool"), "search"});
    ProcessOptions options;
    options.env = environment();
    const auto result = Process::run(criteria, options, std::chrono::seconds(30));
    // xdotool exits with 1 when nothing matches.
    if (!result.status || (!result.status->exitedWith(0) && !result.status->exitedWith(1)))
        throw std::runtime_error("xdotool search failed: " + result.err);
    std::vector<unsigned long> ids;
    std::istringstream lines(result.out);
    unsigned long id = 0;
    while (lines >> id) ids.push_back(id);
    return ids;
}

std::optional<ScreenRect> DesktopSession::geometryOf(unsigned long window) {
    ProcessOptions options;
    options.env = environment();
    // A window can go away between the search and this question.
    const auto result =
        Process::run({requireProgram("xdotool"), "getwindowgeometry", "--shell", std::to_string(window)}, options);
    if (!result.status || !result.status->exitedWith(0)) return std::nullopt;
    // --shell prints KEY=value lines. A key that is missing reads as 0 through the map's
    // operator[].
    std::map<std::string, int> values;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    }
    return ScreenRect{values["X"], values["Y"], values["WIDTH"], values["HEIGHT"]};
}

std::vector<DesktopWindow> DesktopSession::windows(const std::string& title) {
    std::vector<DesktopWindow> found;
    // The anchored pattern narrows the search, and comparing the exact name (with its trailing
    // newline) drops any other match. Windows that close between steps are skipped.
    for (unsigned long id : search({"--onlyvisible", "--name", "^" + regexLiteral(title) + "$"})) {
        ProcessOptions options;
        options.env = environment();
        const auto name = Process::run({requireProgram("xdotool"), "getwindowname", std::to_string(id)}, options);
        if (!name.status || !name.status->exitedWith(0) || name.out != title + "\n") continue;
        if (auto geometry = geometryOf(id)) found.push_back({id, title, *geometry});
    }
    return found;
}

std::optional<DesktopWindow> DesktopSession::waitForWindow(const std::string& title,
                                                           const std::function<bool(const DesktopWindow&)>& accept,
                                                           std::chrono::milliseconds timeout) {
    // Keeps the first window that accept takes, or any window when accept is empty. It stays
    // nullopt when the time runs out.
    std::optional<DesktopWindow> match;
    waitFor(
        [&] {
            for (const DesktopWindow& window : windows(title)) {
                if (!accept || accept(window)) {
                    match = window;
                    return true;
                }
            }
            return false;
        },
        timeout);
    return match;
}

ScreenRect DesktopSession::popoverPanel(const DesktopWindow& popup) const {
    // With a compositor the popup window includes shadow room. kPanelShadowRoom holds the room for
    // the left, top, right and bottom sides, scaled and rounded; a side of 12 at scale 1.5 takes
    // 18 pixels off that edge.
    if (!options_.compositor) return popup.geometry;
    const ScreenRect& g = popup.geometry;
    int room[4];
    for (int side = 0; side < 4; ++side)
        room[side] = static_cast<int>(std::lround(kPanelShadowRoom[side] * options_.scale));
    return ScreenRect{g.x + room[0], g.y + room[1], g.width - room[0] - room[2], g.height - room[1] - room[3]};
}

bool DesktopSession::waitForNoWindow(const std::string& title, std::chrono::milliseconds timeout) {
    return waitFor([&] { return windows(title).empty(); }, timeout);
}

std::optional<ScreenRect> DesktopSession::trayGeometry() {
    // trayer's panel: the only window of that class name on this display.
    for (unsigned long id : search({"--onlyvisible", "--classname", "^panel$"}))
        if (auto geometry = geometryOf(id)) return geometry;
    return std::nullopt;
}

std::optional<ScreenRect> DesktopSession::trayIconGeometry() {
    // No tray means no icon can be found.
    const auto tray = trayGeometry();
    if (!tray) return std::nullopt;
    // Kelvane's windows share its class; its icon is the one docked in the tray.
    for (unsigned long id : search({"--onlyvisible", "--class", "^Kelvane$"})) {
        const auto geometry = geometryOf(id);
        // The icon is a Kelvane-class window wider than one pixel that lies inside the tray's
        // rectangle.
        if (geometry && geometry->width > 1 && tray->contains(*geometry)) return geometry;
    }
    return std::nullopt;
}

std::optional<ScreenRect> DesktopSession::waitForTrayIcon(std::chrono::milliseconds timeout) {
    std::optional<ScreenRect> icon;
    // Keeps the last result, which is nullopt if the time runs out.
    waitFor([&] { return (icon = trayIconGeometry()).has_value(); }, timeout);
    return icon;
}

// The server takes the test extension's events in order, so the click lands
// where the pointer was moved. (xdotool's --sync would wait seconds for a
// move to a place where the pointer already is.)
void DesktopSession::moveMouse(int x, int y) {
    runTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
}

void DesktopSession::click(int x, int y, int button) {
    runTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", std::to_string(button)});
}

void DesktopSession::key(const std::string& keys) {
    runTool({"xdotool", "key", keys});
}

std::filesystem::path DesktopSession::screenshot(const std::string& name) {
    const std::filesystem::path folder = KELVANE_SCREENSHOT_DIR;
    std::filesystem::create_directories(folder);
    const std::filesystem::path file = folder / (name + ".png");
    // import -window root captures the whole screen into name.png in the screenshot folder.
    runTool({"import", "-window", "root", file.string()});
    return file;
}

bool DesktopSession::waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        // The condition is checked once more at the deadline, so a condition met during the last
        // 20 ms still counts. With a zero time-out it runs at most twice.
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace kelvane::test
