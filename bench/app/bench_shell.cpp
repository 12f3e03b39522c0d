// The application on a desktop of its own (Xvfb with trayer, the virtual
// device and the daemon, as the desktop tests run it):
// - the Kelvane program's start to its icon shown in the tray, as the X
//   server sees it (polled through xdotool), and, in this process, building
//   the application to its icon docked;
// - the program's CPU time over a minute with its icon in the tray and every
//   window hidden (its real idle), then over a minute with the panel open,
//   every thread's time as the scheduler counts it (nanoseconds), the main
//   thread's, the polls', the display server's and compositor's beside it,
//   and the resident memory through the minute;
// - then a minute with the manager window open on its sensors tab;
// - in this process: a click on the icon (sent through the X test extension)
//   to the panel's content painted, the first opening apart from the later
//   ones, and the part of it after the icon took the click.
// KELVANE_BENCH_PROGRAM names another build of the program to start (its
// in-process figures are this build's).
// Goals: panel open at most 1.5 % of a core, sensors tab at most 2 %, the
// display server's share aside. Figures go to standard output; nothing is
// asserted.
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QProcess>
#include <QSettings>

#include "ProcessUsage.hpp"
#include "desktop/DesktopSession.hpp"
#include "shell/KelvaneApp.hpp"
#include "shell/MenuBarStatusItem.hpp"
#include "shell/PopoverHost.hpp"
#include "state/SettingsKeys.hpp"

namespace {

using namespace kelvane;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double milliseconds(Clock::duration duration) {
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
// Where the panel's manager button and the window's sensors tab are, in points.
constexpr int kManagerButtonFromRight = 13 + 26 + 8 + 13;
constexpr int kHeaderCentreY = 24;
constexpr int kSensorsTabX = 365;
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

void programFigures(test::DesktopSession& session) {
    constexpr int kStarts = 5;
    std::vector<double> starts;
    for (int i = 0; i < kStarts; ++i) {
        const auto begin = Clock::now();
        session.startKelvane({}, programPath());
        if (!session.waitForTrayIcon()) {
            std::printf("bench_shell: the icon did not show: %s\n", session.kelvane()->stderrText().c_str());
            return;
        }
        starts.push_back(milliseconds(Clock::now() - begin));
        session.stopKelvane();
    }
    printSeries("program start to tray icon shown (xdotool, ~50 ms)", starts);

    constexpr auto kWarmUp = 3s;
    test::Process& kelvane = session.startKelvane({}, programPath());
    const auto icon = session.waitForTrayIcon();
    if (!icon) return;
    const auto sleepUntil = [](Clock::time_point at) { std::this_thread::sleep_until(at); };
    std::this_thread::sleep_for(kWarmUp);
    printUsage("Kelvane idle: icon in the tray, every window hidden", kelvane.pid(), session, kIdleWindow, sleepUntil);
    session.clickCentre(*icon);
    if (!session.waitForWindow("Kelvane Panel")) return;
    std::this_thread::sleep_for(kWarmUp);
    printUsage("Kelvane with the panel open", kelvane.pid(), session, kIdleWindow, sleepUntil);
    // The panel's manager button, then the window's sensors tab.
    const auto panel = session.waitForWindow("Kelvane Panel");
    if (!panel) return;
    session.click(panel->geometry.right() - kManagerButtonFromRight, panel->geometry.y + kHeaderCentreY);
    const auto manager = session.waitForWindow("Kelvane");
    if (!manager) return;
    session.click(manager->geometry.x + kSensorsTabX, manager->geometry.y + kHeaderCentreY);
    std::this_thread::sleep_for(kWarmUp);
    printUsage("Kelvane with the manager window on its sensors tab", kelvane.pid(), session, kIdleWindow, sleepUntil);
    session.stopKelvane();
}

void inProcessFigures(test::DesktopSession& session, int argc, char** argv) {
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
    std::printf("%-52s %7.1f ms\n", "application built to its icon docked (in process)", docked);
    // The tray lays its icons out once more after docking one.
    spinFor(2s);
    const QRect icon = app.statusItem()->geometry();
    if (icon.width() <= 1) return;

    PaintCounter counter;
    app.popover().content()->installEventFilter(&counter);
    QElapsedTimer sinceActivated;
    QObject::connect(app.statusItem(), &MenuBarStatusItem::clicked, [&] { sinceActivated.start(); });
    constexpr int kClicks = 10;
    std::vector<double> clickToPainted;
    std::vector<double> activatedToPainted;
    for (int i = 0; i < kClicks; ++i) {
        const int before = counter.paints;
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

}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<test::DesktopSession> session;
    try {
        session = std::make_unique<test::DesktopSession>();
    } catch (const test::DesktopUnavailable& unavailable) {
        std::printf("bench_shell: no X server here (%s); nothing measured\n", unavailable.what());
        return 0;
    }
    session->setSetting(SettingsKeys::hasCompletedOnboarding, true);
    programFigures(*session);
    inProcessFigures(*session, argc, argv);
    return 0;
}
