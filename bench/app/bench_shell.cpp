// The application on a desktop of its own (Xvfb with trayer, the virtual
// device and the daemon, as the desktop tests run it):
// - the Kelvane program's start to its icon shown in the tray, as the X
//   server sees it (polled through xdotool), and, in this process, building
//   the application to its icon docked;
// - a click on the icon (sent through the X test extension) to the panel's
//   content painted, and the part of it after the icon took the click;
// - the idle program's CPU time per minute and resident memory with every
//   window hidden, and with the panel open.
// Figures go to standard output; nothing is asserted.
#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// CPU time per minute (ms) and resident memory (MiB) of `pid` over `window`.
void printIdle(const char* what, pid_t pid, std::chrono::seconds window) {
    const double before = bench::processCPUSeconds(pid);
    std::this_thread::sleep_for(window);
    const double used = bench::processCPUSeconds(pid) - before;
    const double perMinute = used * 60.0 / static_cast<double>(window.count()) * 1000;
    std::printf("%-52s %6.1f ms CPU per minute (%.3f%% of a core), %.1f MiB resident\n", what, perMinute,
                perMinute / 600.0, static_cast<double>(bench::processResidentKiB(pid)) / 1024.0);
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

void programFigures(test::DesktopSession& session) {
    constexpr int kStarts = 5;
    std::vector<double> starts;
    for (int i = 0; i < kStarts; ++i) {
        const auto begin = Clock::now();
        session.startKelvane();
        if (!session.waitForTrayIcon()) {
            std::printf("bench_shell: the icon did not show: %s\n", session.kelvane()->stderrText().c_str());
            return;
        }
        starts.push_back(milliseconds(Clock::now() - begin));
        session.stopKelvane();
    }
    printSeries("program start to tray icon shown (xdotool, ~50 ms)", starts);

    constexpr auto kWarmUp = 3s;
    constexpr auto kWindow = 20s;
    test::Process& kelvane = session.startKelvane();
    const auto icon = session.waitForTrayIcon();
    if (!icon) return;
    std::this_thread::sleep_for(kWarmUp);
    printIdle("idle, every window hidden (polling every 2 s)", kelvane.pid(), kWindow);
    session.clickCentre(*icon);
    if (!session.waitForWindow("Kelvane Panel")) return;
    std::this_thread::sleep_for(kWarmUp);
    printIdle("idle, panel open", kelvane.pid(), kWindow);
    std::printf("(each over %lld s after a %lld s warm-up; CPU resolution %.0f ms per minute)\n",
                static_cast<long long>(kWindow.count()), static_cast<long long>(kWarmUp.count()),
                60.0 / static_cast<double>(kWindow.count()) * bench::cpuClockTick() * 1000);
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
    printSeries("click (xdotool) to panel painted", clickToPainted);
    printSeries("icon activated to panel painted", activatedToPainted);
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
