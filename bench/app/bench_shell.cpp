// The application on a desktop of its own (Xvfb with trayer, the virtual
// device and the daemon, as the desktop tests run it). Steps, each chosen
// by name on the command line (all of them without one):
// - start: the Kelvane program's start (just before its exec) to its icon
//   docked in the tray, as the X server sees it (watched through xcb, to
//   about a millisecond), and its CPU time by then, over 15 starts;
// - idle: the program's CPU time over a minute with its icon in the tray and
//   every window hidden (its real idle), every thread's time as the
//   scheduler counts it (nanoseconds), the main thread's, the polls', the
//   display server's and compositor's beside it, and the resident memory
//   through the minute;
// - panel: the same over a minute with the panel open;
// - sensors: the same with the manager window open on its sensors tab,
//   opened through the panel's temperature chip (the lit tab is checked on
//   a screenshot before the minute, the sensors pill clicked where another
//   is lit; a tab that could not be opened is said, and nothing measured);
// - opens: in this process, building the application to its icon docked,
//   and a click on the icon (sent through the X test extension) to the
//   panel's content painted, the first opening apart from the later ones,
//   and the part of it after the icon took the click; the display server's
//   and compositor's CPU time from the click to 50 ms after the paint;
// - paints: in this process, the paints of each widget over 10 s with the
//   panel open, then with the manager window on its sensors tab, and the
//   frames each turning fan icon put into its window without a paint.
// KELVANE_BENCH_PROGRAM names another build of the program to start (its
// in-process figures are this build's). --seconds N measures N seconds
// instead of a minute.
// Goals: panel open at most 1.5 % of a core, sensors tab at most 2 %, the
// display server's share aside. Figures go to standard output; nothing is
// asserted.
#include <signal.h>
#include <unistd.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QPaintEvent>
#include <QEventLoop>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTimer>

#include "ProcessUsage.hpp"
#if KELVANE_BENCH_HAS_XCB
#include "TrayIconWatch.hpp"
#endif
#include "desktop/DesktopSession.hpp"
#include "shell/KelvaneApp.hpp"
#include "shell/MenuBarStatusItem.hpp"
#include "shell/PopoverHost.hpp"
#include "state/AppState.hpp"
#include "state/SettingsKeys.hpp"
#include "state/WindowRouter.hpp"
#include "theme/SpinningFanIcon.hpp"

namespace {

using namespace kelvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

[[maybe_unused]] double milliseconds(Clock::duration duration) {  // unused without xcb
    return std::chrono::duration<double, std::milli>(duration).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

void printSeries(const char* what, const std::vector<double>& values) {
    std::printf("%-52s median %7.1f ms  (min %.1f, max %.1f, %zu runs)\n", what, median(values),
                *std::min_element(values.begin(), values.end()), *std::max_element(values.begin(), values.end()),
                values.size());
}

constexpr auto kIdleWindow = std::chrono::seconds(60);
// Where the panel's header row is, in points: the right end of its
// temperature chip (left of two buttons), which opens the manager window on
// its sensors tab, and the row's middle.
constexpr int kChipRightFromRight = 13 + 26 + 8 + 26 + 8;
constexpr int kHeaderCentreY = 24;
// The tab pills lie in the middle of the window's top bar, the sensors pill
// nearly at its centre (the curves and settings pills some 75 points either side).
constexpr int kSensorsPillSlack = 35;
constexpr auto kSampleInterval = std::chrono::milliseconds(10);

// A thread of the pool that runs the polls, as Qt names it.
bool isPoolThread(const bench::ThreadTime& thread) { return thread.name == "Thread (pooled)"; }

double percentOfCore(double nanoseconds, double seconds) { return nanoseconds / 1e9 / seconds * 100; }

// Samples `pid`'s threads every 10 ms over `window` (`step` runs between
// samples, for an in-process event loop), and prints its CPU time: all
// threads, the main thread, the polls (a pooled thread busy, and the samples
// either side for the timer and the publish) and the time between them; the
// display server's and compositor's over the same window; resident memory.
void printUsage(const char* what, pid_t pid, const test::DesktopSession& session, std::chrono::seconds window,
                const std::function<void(Clock::time_point)>& waitUntil) {
    const pid_t display = session.displayServerPid(), compositor = session.compositorPid();
    struct Sample {
        Clock::time_point at;
        bench::ThreadTimes threads;
    };
    std::vector<Sample> samples;
    std::vector<double> residentMiB;
    const auto displayBefore = bench::totalNanoseconds(bench::threadTimes(display)) +
                               (compositor ? bench::totalNanoseconds(bench::threadTimes(compositor)) : 0);
    const auto end = Clock::now() + window;
    for (auto next = Clock::now(); next < end; next += kSampleInterval) {
        waitUntil(next);
        samples.push_back({Clock::now(), bench::threadTimes(pid)});
        if (samples.size() % 100 == 1) residentMiB.push_back(static_cast<double>(bench::processResidentKiB(pid)) / 1024);
    }
    const auto displayAfter = bench::totalNanoseconds(bench::threadTimes(display)) +
                              (compositor ? bench::totalNanoseconds(bench::threadTimes(compositor)) : 0);

    const std::size_t count = samples.size() - 1;
    std::vector<double> used(count, 0);
    std::vector<bool> pooled(count, false);
    double mainNs = 0;
    for (std::size_t i = 0; i < count; ++i) {
        for (const auto& [tid, thread] : bench::threadTimesBetween(samples[i].threads, samples[i + 1].threads)) {
            used[i] += static_cast<double>(thread.nanoseconds);
            if (tid == pid) mainNs += static_cast<double>(thread.nanoseconds);
            if (thread.nanoseconds > 0 && isPoolThread(thread)) pooled[i] = true;
        }
    }
    std::vector<bool> poll(count, false);
    for (std::size_t i = 0; i < count; ++i) {
        if (!pooled[i]) continue;
        for (std::size_t j = i == 0 ? 0 : i - 1; j <= std::min(i + 1, count - 1); ++j) poll[j] = true;
    }
    int polls = 0;
    double pollNs = 0, betweenNs = 0, betweenSeconds = 0, totalNs = 0;
    for (std::size_t i = 0; i < count; ++i) {
        totalNs += used[i];
        if (poll[i]) {
            pollNs += used[i];
            if (i == 0 || !poll[i - 1]) ++polls;
        } else {
            betweenNs += used[i];
            betweenSeconds += std::chrono::duration<double>(samples[i + 1].at - samples[i].at).count();
        }
    }
    const double seconds = std::chrono::duration<double>(samples.back().at - samples.front().at).count();
    std::printf("%s, over %.0f s:\n", what, seconds);
    std::printf("  all threads %7.3f %% of a core (%.1f ms CPU per minute); main thread %.3f %%\n",
                percentOfCore(totalNs, seconds), totalNs / 1e6 / seconds * 60, percentOfCore(mainNs, seconds));
    std::printf("  %d polls, %.2f ms CPU each; between polls %.3f %% of a core\n", polls,
                polls ? pollNs / 1e6 / polls : 0, betweenSeconds > 0 ? percentOfCore(betweenNs, betweenSeconds) : 0);
    std::printf("  display server and compositor %.3f %% of a core\n",
                percentOfCore(static_cast<double>(displayAfter - displayBefore), seconds));
    std::sort(residentMiB.begin(), residentMiB.end());
    std::printf("  resident memory %.1f MiB (min %.1f, max %.1f, %zu readings)\n", median(residentMiB),
                residentMiB.front(), residentMiB.back(), residentMiB.size());
}

// Counts the paint events of one widget.
class PaintCounter final : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

void spinUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 30s) {
    const auto deadline = Clock::now() + timeout;
    while (!done() && Clock::now() < deadline) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

void spinFor(std::chrono::milliseconds duration) {
    const auto end = Clock::now() + duration;
    while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

std::string programPath() {
    const char* other = std::getenv("KELVANE_BENCH_PROGRAM");
    return other && *other ? other : test::DesktopSession::kelvanePath();
}

// The steps asked for on the command line.
struct Steps {
    bool start = true, idle = true, panel = true, sensors = true, opens = true, paints = true;
    std::chrono::seconds window = kIdleWindow;
};

constexpr const char* kStepNames = "start, idle, panel, sensors, opens, paints";

void printUsageText(std::FILE* stream) {
    std::fprintf(stream,
                 "usage: bench_shell [--seconds N] [step ...]\n"
                 "Steps (all without one): %s\n",
                 kStepNames);
}

std::optional<Steps> parseSteps(int argc, char** argv) {
    Steps steps;
    bool named = false;
    const auto only = [&] {
        if (!named) steps.start = steps.idle = steps.panel = steps.sensors = steps.opens = steps.paints = false;
        named = true;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--seconds" && i + 1 < argc) {
            const int seconds = std::atoi(argv[++i]);
            if (seconds <= 0) return std::nullopt;
            steps.window = std::chrono::seconds(seconds);
            continue;
        }
        only();
        if (argument == "start") steps.start = true;
        else if (argument == "idle") steps.idle = true;
        else if (argument == "panel") steps.panel = true;
        else if (argument == "sensors") steps.sensors = true;
        else if (argument == "opens") steps.opens = true;
        else if (argument == "paints") steps.paints = true;
        else return std::nullopt;
    }
    return steps;
}

// The manager window's lit tab pill on a screenshot: how far its middle is
// from the window's centre, and the row of its middle. It is found as the
// accent-coloured pixels in the middle of the window around its top edge
// (the window manager's frame makes the reported top uncertain by its title bar).
struct LitPill {
    int fromCentre;
    int row;
};

std::optional<LitPill> litPill(test::DesktopSession& session, const test::DesktopWindow& manager) {
    const QImage shot(QString::fromStdString(session.screenshot("bench-shell-sensors-tab").string()));
    if (shot.isNull()) return std::nullopt;
    const test::ScreenRect& window = manager.geometry;
    const int centre = window.centreX();
    long sumX = 0, sumY = 0;
    int count = 0;
    for (int y = window.y - 30; y <= window.y + 30; ++y) {
        for (int x = centre - window.width / 5; x <= centre + window.width / 5; ++x) {
            if (!shot.valid(x, y)) continue;
            const QColor pixel = shot.pixelColor(x, y);
            const int high = std::max({pixel.red(), pixel.green(), pixel.blue()});
            const int low = std::min({pixel.red(), pixel.green(), pixel.blue()});
            if (high - low < 80) continue;
            sumX += x;
            sumY += y;
            ++count;
        }
    }
    if (count < 20) return std::nullopt;
    return LitPill{static_cast<int>(sumX / count) - centre, static_cast<int>(sumY / count)};
}

// Opens the manager window on its sensors tab through the open panel's
// temperature chip, and clicks the sensors pill where the tab is not lit;
// true once the sensors pill shows lit on a screenshot.
bool openSensorsTab(test::DesktopSession& session, const test::DesktopWindow& panelWindow) {
    const test::ScreenRect panel = session.popoverPanel(panelWindow);
    session.click(panel.right() - kChipRightFromRight - 8, panel.y + kHeaderCentreY);
    std::optional<test::DesktopWindow> manager = session.waitForWindow("Kelvane");
    if (!manager) {
        std::printf("bench_shell: the manager window did not open\n");
        return false;
    }
    constexpr int kTries = 5;
    std::optional<LitPill> lit;
    for (int i = 0; i < kTries; ++i) {
        // Off the window, so no pill shows its hover while looked at or measured.
        const test::ScreenRect screen = session.workArea();
        session.moveMouse(screen.right() - 2, screen.bottom() - 2);
        std::this_thread::sleep_for(1s);
        // Where the window manager has put it by now.
        if (auto placed = session.waitForWindow("Kelvane")) manager = placed;
        lit = litPill(session, *manager);
        if (lit && std::abs(lit->fromCentre) <= kSensorsPillSlack) return true;
        // The sensors pill, on the row of the lit one.
        session.click(manager->geometry.centreX(), lit ? lit->row : manager->geometry.y);
    }
    if (lit)
        std::printf("bench_shell: the manager window's lit tab stays %d points from its centre, not the sensors tab\n",
                    lit->fromCentre);
    else
        std::printf("bench_shell: no lit tab found on the manager window at (%d, %d)\n", manager->geometry.x,
                    manager->geometry.y);
    return false;
}

// The program's starts, each from just before the fork that execs it to
// the X server showing its icon docked in the tray (seen through an X
// connection of this process's own, to about a millisecond), with the CPU
// time the program has used by then (all its threads), and how far before
// the answer the look that found none was. The first start of the session
// (its folders fresh) is given apart too.
void startFigures(test::DesktopSession& session) {
#if KELVANE_BENCH_HAS_XCB
    constexpr int kStarts = 15;
    bench::TrayIconWatch watch(session.display(), session.environment().at("XAUTHORITY"));
    if (!watch.ready()) {
        std::printf("bench_shell: the tray cannot be watched (%s); start not measured\n", watch.error().c_str());
        return;
    }
    std::vector<double> starts, used, uncertain;
    for (int i = 0; i < kStarts; ++i) {
        test::Process& kelvane = session.startKelvane({}, programPath());
        std::uint64_t usedNs = 0;
        const auto docked =
            watch.waitForDocked("Kelvane", 30s, [&] { usedNs = bench::processCPUNanoseconds(kelvane.pid()); });
        if (!docked) {
            std::printf("bench_shell: the icon did not show (%s): %s\n", watch.error().c_str(),
                        kelvane.stderrText().c_str());
            session.stopKelvane();
            return;
        }
        starts.push_back(milliseconds(docked->answered - kelvane.started()));
        uncertain.push_back(milliseconds(docked->answered - docked->missed));
        used.push_back(static_cast<double>(usedNs) / 1e6);
        session.stopKelvane();
        // The tray lays itself out again without the icon.
        std::this_thread::sleep_for(300ms);
    }
    printSeries("program start to icon docked in the tray", starts);
    printSeries("  docked within the last so much of it", uncertain);
    printSeries("  its CPU time by then (all threads)", used);
    std::printf("%-52s %7.1f ms  (CPU %.1f ms)\n", "  the first start of the session", starts.front(), used.front());
#else
    (void)session;
    std::printf("bench_shell: built without xcb; start not measured\n");
#endif
}

void programFigures(test::DesktopSession& session, const Steps& steps) {
    if (steps.start) startFigures(session);
    if (!steps.idle && !steps.panel && !steps.sensors) return;

    constexpr auto kWarmUp = 3s;
    test::Process& kelvane = session.startKelvane({}, programPath());
    const auto icon = session.waitForTrayIcon();
    if (!icon) {
        std::printf("bench_shell: the icon did not show: %s\n", kelvane.stderrText().c_str());
        return;
    }
    const auto sleepUntil = [](Clock::time_point at) { std::this_thread::sleep_until(at); };
    std::this_thread::sleep_for(kWarmUp);
    if (steps.idle)
        printUsage("Kelvane idle: icon in the tray, every window hidden", kelvane.pid(), session, steps.window,
                   sleepUntil);
    if (steps.panel || steps.sensors) {
        session.clickCentre(*icon);
        const auto panel = session.waitForWindow("Kelvane Panel");
        if (!panel) {
            std::printf("bench_shell: the panel did not open\n");
            return;
        }
        if (steps.panel) {
            std::this_thread::sleep_for(kWarmUp);
            printUsage("Kelvane with the panel open", kelvane.pid(), session, steps.window, sleepUntil);
        }
        if (steps.sensors) {
            if (openSensorsTab(session, *panel)) {
                std::this_thread::sleep_for(kWarmUp);
                printUsage("Kelvane with the manager window on its sensors tab", kelvane.pid(), session,
                           steps.window, sleepUntil);
            } else {
                std::printf("bench_shell: the sensors tab could not be opened; not measured\n");
            }
        }
    }
    session.stopKelvane();
}

// Counts the paint events of every widget, by its class and object name,
// with the bounds of what they painted (in their own coordinates).
class PaintCensus final : public QObject {
public:
    struct Painted {
        int paints = 0;
        QRect bounds;
    };
    std::map<QString, Painted> widgets;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            QString name = QString::fromLatin1(watched->metaObject()->className());
            if (!watched->objectName().isEmpty()) name += QStringLiteral(" \"%1\"").arg(watched->objectName());
            Painted& painted = widgets[name];
            ++painted.paints;
            painted.bounds |= static_cast<QPaintEvent*>(event)->region().boundingRect();
        }
        return QObject::eventFilter(watched, event);
    }
};

// The paints of every widget over `window`, the most painted first, with
// the main thread's CPU time over it, and the frames the shown fan icons
// put straight into their window (not painted).
void printPaints(const char* what, std::chrono::seconds window) {
    std::vector<std::pair<QPointer<SpinningFanIcon>, int>> icons;
    for (QWidget* widget : QApplication::allWidgets())
        if (auto* icon = qobject_cast<SpinningFanIcon*>(widget); icon && icon->isVisible())
            icons.emplace_back(icon, icon->framesPut());
    PaintCensus census;
    qApp->installEventFilter(&census);
    const auto before = bench::threadTimes(::getpid());
    const auto begin = Clock::now();
    // Waiting in the event loop, not polling it, so the main thread's time is the application's.
    QEventLoop loop;
    QTimer::singleShot(window, &loop, &QEventLoop::quit);
    loop.exec();
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    const auto used = bench::threadTimesBetween(before, bench::threadTimes(::getpid()));
    qApp->removeEventFilter(&census);
    const auto main = used.find(::getpid());
    std::printf("%s, over %.0f s (this process's main thread %.3f %% of a core):\n", what, seconds,
                main == used.end() ? 0.0 : percentOfCore(static_cast<double>(main->second.nanoseconds), seconds));
    std::vector<std::pair<QString, PaintCensus::Painted>> sorted(census.widgets.begin(), census.widgets.end());
    std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.second.paints > b.second.paints; });
    if (sorted.empty()) std::printf("  no paints\n");
    for (const auto& [name, painted] : sorted)
        std::printf("  %6d  %s, within %dx%d at (%d, %d)\n", painted.paints, qPrintable(name), painted.bounds.width(),
                    painted.bounds.height(), painted.bounds.x(), painted.bounds.y());
    for (const auto& [icon, before] : icons)
        if (icon)
            std::printf("  %6d  frames of a %gpt fan icon put into the window (%.1f a second)\n",
                        icon->framesPut() - before, icon->symbolSize(), (icon->framesPut() - before) / seconds);
}

// The display server's and compositor's CPU time so far, in nanoseconds.
std::uint64_t displayNanoseconds(const test::DesktopSession& session) {
    const pid_t compositor = session.compositorPid();
    return bench::totalNanoseconds(bench::threadTimes(session.displayServerPid())) +
           (compositor ? bench::totalNanoseconds(bench::threadTimes(compositor)) : 0);
}

// Clicks on the icon to the panel painted: the first and the later ones,
// with the display server's and compositor's CPU time from the click to
// 50 ms after the panel painted (what putting the panel up costs them).
void opens(KelvaneApp& app, const test::DesktopSession& session, const QRect& icon) {
    PaintCounter counter;
    app.popover().content()->installEventFilter(&counter);
    QElapsedTimer sinceActivated;
    QObject::connect(app.statusItem(), &MenuBarStatusItem::clicked, &counter, [&] { sinceActivated.start(); });
    constexpr int kClicks = 10;
    std::vector<double> clickToPainted;
    std::vector<double> activatedToPainted;
    std::vector<double> displayUsed;
    for (int i = 0; i < kClicks; ++i) {
        const int before = counter.paints;
        const std::uint64_t displayBefore = displayNanoseconds(session);
        sinceActivated.invalidate();
        QElapsedTimer sinceClick;
        sinceClick.start();
        QProcess click;
        click.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(icon.center().x()),
                                                QString::number(icon.center().y()), QStringLiteral("click"),
                                                QStringLiteral("1")});
        spinUntil([&] { return counter.paints > before; });
        if (counter.paints == before || !sinceActivated.isValid()) {
            std::printf("bench_shell: the panel did not open (paints %d, activated %d, shown %d)\n", counter.paints,
                        sinceActivated.isValid(), app.popover().isVisible());
            return;
        }
        clickToPainted.push_back(static_cast<double>(sinceClick.nsecsElapsed()) / 1e6);
        activatedToPainted.push_back(static_cast<double>(sinceActivated.nsecsElapsed()) / 1e6);
        // What the server has still to do for the paint it was just sent.
        spinFor(50ms);
        displayUsed.push_back(static_cast<double>(displayNanoseconds(session) - displayBefore) / 1e6);
        click.waitForFinished();
        app.popover().hide();
        // Past the double-click interval, so the next click is a click.
        spinFor(600ms);
    }
    std::printf("%-52s %7.1f ms\n", "first click (xdotool) to panel painted", clickToPainted.front());
    std::printf("%-52s %7.1f ms\n", "first: icon activated to panel painted", activatedToPainted.front());
    printSeries("later clicks (xdotool) to panel painted",
                std::vector<double>(clickToPainted.begin() + 1, clickToPainted.end()));
    printSeries("later: icon activated to panel painted",
                std::vector<double>(activatedToPainted.begin() + 1, activatedToPainted.end()));
    std::printf("%-52s %7.1f ms\n", "first: display server and compositor CPU", displayUsed.front());
    printSeries("later: display server and compositor CPU",
                std::vector<double>(displayUsed.begin() + 1, displayUsed.end()));

}

void inProcessFigures(test::DesktopSession& session, const Steps& steps, int argc, char** argv) {
    for (const auto& [name, value] : session.environment()) ::setenv(name.c_str(), value.c_str(), 1);
    QApplication application(argc, argv);

    AppStateServices services;
    services.arguments = QStringList{QStringLiteral("Kelvane")};
    const auto folder = session.root() / "in-process";
    services.defaults = std::make_shared<QSettings>(QString::fromStdString((folder / "settings.conf").string()),
                                                    QSettings::IniFormat);
    services.defaults->setValue(SettingsKeys::hasCompletedOnboarding, true);
    services.applicationSupport = [folder] { return std::optional<std::filesystem::path>(folder / "share"); };
    services.watchSystemWake = false;
    KelvaneApp::Options options;
    options.services = std::move(services);

    QElapsedTimer built;
    built.start();
    KelvaneApp app(std::move(options));
    if (!app.statusItem()) {
        std::printf("bench_shell: no system tray in process\n");
        return;
    }
    spinUntil([&] { return app.statusItem()->geometry().width() > 1; });
    const double docked = static_cast<double>(built.nsecsElapsed()) / 1e6;
    if (steps.opens) std::printf("%-52s %7.1f ms\n", "application built to its icon docked (in process)", docked);
    // The tray lays its icons out once more after docking one.
    spinFor(2s);
    const QRect icon = app.statusItem()->geometry();
    if (icon.width() <= 1) return;

    if (steps.opens) opens(app, session, icon);
    if (steps.paints) {
        constexpr auto kPaintWindow = 10s;
        app.popover().showUnder(icon);
        spinFor(3s);
        printPaints("paints with the panel open", kPaintWindow);
        app.popover().hide();
        app.state().setSelectedWindowTab(AppState::SettingsTab::sensors);
        app.router().openWindow(WindowRouter::managerID);
        spinFor(3s);
        printPaints("paints with the manager window on its sensors tab", kPaintWindow);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Steps> steps = parseSteps(argc, argv);
    if (!steps) {
        printUsageText(stderr);
        return 2;
    }
    std::unique_ptr<test::DesktopSession> session;
    try {
        session = std::make_unique<test::DesktopSession>();
    } catch (const test::DesktopUnavailable& unavailable) {
        std::printf("bench_shell: no X server here (%s); nothing measured\n", unavailable.what());
        return 0;
    }
    session->setSetting(SettingsKeys::hasCompletedOnboarding, true);
    programFigures(*session, *steps);
    if (steps->opens || steps->paints) inProcessFigures(*session, *steps, argc, argv);
    return 0;
}
