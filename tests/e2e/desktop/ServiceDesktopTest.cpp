// The fan daemon installed and removed from the Settings tab on a real X
// desktop, as a person meets it on a fresh system root: no launchd folder
// and no daemon running. Install starts a daemon that answers and the card
// says so; Uninstall stops it and the card says it is not installed; a
// daemon started by hand, which no service manager runs, cannot be
// uninstalled, and the card says so while it goes on answering.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "desktop/DesktopSession.hpp"
#include "platform/launchd/StandIn.hpp"
#include "protocol/HelperIPCClient.hpp"
#include "protocol/KelvaneConstants.hpp"

namespace kelvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kLabel(KelvaneConstants::helperLabel);

// What the scripted program reported last: where each shown widget is, and
// the text of those that show one.
struct Report {
    std::map<std::string, ScreenRect> widgets;
    std::map<std::string, std::string> texts;

    bool shows(const std::string& name) const { return widgets.count(name) != 0; }
    std::string text(const std::string& name) const {
        const auto found = texts.find(name);
        return found == texts.end() ? std::string() : found->second;
    }
};

Report lastReport(const std::string& output) {
    const std::string end = "widgets reported\n";
    const std::size_t last = output.rfind(end);
    if (last == std::string::npos) return {};
    const std::size_t previous = last == 0 ? std::string::npos : output.rfind(end, last - 1);
    const std::size_t begin = previous == std::string::npos ? 0 : previous + end.size();
    Report report;
    std::istringstream lines(output.substr(begin, last - begin));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind, name;
        words >> kind >> name;
        if (kind == "widget") {
            ScreenRect rect;
            words >> rect.x >> rect.y >> rect.width >> rect.height;
            report.widgets[name] = rect;
        } else if (kind == "text") {
            std::string text;
            std::getline(words, text);
            report.texts[name] = text.empty() ? text : text.substr(1);
        }
    }
    return report;
}

// Whether a running process was started as `program` (its first argument).
bool programRuns(const std::string& program) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        std::string first;
        std::getline(in, first, '\0');
        if (first == program && processAlive(static_cast<pid_t>(std::stol(pid)))) return true;
    }
    return false;
}

bool answers(const HelperIPCClient& client) {
    try {
        return client.send(HelperRequest(HelperAction::ping), 1).ok();
    } catch (const std::exception&) {
        return false;
    }
}

struct ServiceOnDesktop : ::testing::Test {
    static void SetUpTestSuite() { becomeSubreaper(); }

    Process* kelvane = nullptr;

    void startOnTheSettingsTab(DesktopSession& desktop) {
        desktop.setSetting(QStringLiteral("kelvane.hasCompletedOnboarding.v1"), true);
        desktop.setSetting(QStringLiteral("kelvane.language.v1"), QStringLiteral("en"));
        kelvane = &desktop.startKelvane({"--select-tab", "settings", "--open-window", "manager", "--report-widgets"},
                                        KELVANE_SCRIPTED_APP_PATH);
        ASSERT_TRUE(desktop.waitForWindow("Kelvane")) << kelvane->stderrText();
    }
    Report report() const { return lastReport(kelvane->stdoutText()); }
    // Waits until the last report satisfies `holds`.
    bool reported(const std::function<bool(const Report&)>& holds, std::chrono::milliseconds timeout = 30s) const {
        return DesktopSession::waitFor([&] { return holds(report()); }, timeout);
    }
    static bool saysRunning(const Report& r) { return r.text("daemonStatus") == "Helper Daemon Running"; }
    static bool saysNotInstalled(const Report& r) { return r.text("daemonStatus") == "Helper Daemon Not Installed"; }
    void clickButton(DesktopSession& desktop, const std::string& name) {
        ASSERT_TRUE(reported([&](const Report& r) { return r.shows(name); })) << name << " not shown";
        desktop.clickCentre(report().widgets.at(name));
    }
    void TearDown() override {
        // Whatever the test left loaded goes; nothing it started stays.
        if (!root_.empty()) {
            ProcessOptions options;
            options.env["KELVANE_ROOT"] = root_.string();
            Process::run({std::string(KELVANE_LAUNCHCTL_DIR) + "/launchctl", "bootout", "system/" + kLabel}, options);
        }
    }
    fs::path root_;
};

TEST_F(ServiceOnDesktop, InstallAndUninstallFromTheSettingsTabOnAFreshRoot) {
    DesktopSession::Options options;
    options.daemon = false;
    KELVANE_DESKTOP_SESSION(desktop, options);
    root_ = desktop.root();
    ASSERT_FALSE(fs::exists(desktop.root() / "Library"));
    const HelperIPCClient client((desktop.root() / "var/run/kelvane.sock").string());
    const std::string installed = (desktop.root() / "Library/Application Support/Kelvane/kelvane-helper").string();
    startOnTheSettingsTab(desktop);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(reported(saysNotInstalled)) << kelvane->stdoutText();

    // Install: a daemon answers within 10 s, run by the service manager from
    // the installed copy, and the card says it runs.
    clickButton(desktop, "install");
    EXPECT_TRUE(DesktopSession::waitFor([&] { return answers(client); }, 10s)) << kelvane->stderrText();
    EXPECT_TRUE(reported(saysRunning, 10s)) << report().text("serviceErrorText");
    EXPECT_FALSE(report().shows("serviceError")) << report().text("serviceErrorText");
    const auto job = readStandInJob(desktop.root(), kLabel);
    ASSERT_TRUE(job);
    EXPECT_TRUE(processAlive(job->program));
    EXPECT_TRUE(programRuns(installed));
    desktop.screenshot("service-installed");

    // Uninstall: within 10 s no daemon process and no answer, and the card
    // says it is not installed.
    clickButton(desktop, "uninstall");
    // A daemon on its way out stops answering and loses its program image a
    // moment before it is gone: wait for all three.
    EXPECT_TRUE(DesktopSession::waitFor(
        [&] { return !answers(client) && !programRuns(installed) && !processAlive(job->program); }, 10s));
    EXPECT_TRUE(reported(saysNotInstalled, 10s)) << report().text("serviceErrorText");
    EXPECT_FALSE(report().shows("serviceError")) << report().text("serviceErrorText");
    // The card follows the daemon's going; the script removes the job and
    // the files after it stopped the daemon, within the same 10 s.
    EXPECT_TRUE(DesktopSession::waitFor(
        [&] { return !readStandInJob(desktop.root(), kLabel) && !fs::exists(installed); }, 10s));
    desktop.screenshot("service-removed");

    EXPECT_TRUE(desktop.stopKelvane(SIGTERM).exitedWith(0)) << kelvane->stderrText();
    // The application's log holds the run.
    const std::string log = kelvane->stderrText();
    EXPECT_NE(log.find("[Kelvane] Installing the helper daemon."), std::string::npos) << log;
    EXPECT_NE(log.find("[Kelvane] Removing the helper daemon."), std::string::npos) << log;
}

TEST_F(ServiceOnDesktop, ADaemonStartedByHandCannotBeUninstalledAndSaysSo) {
    KELVANE_DESKTOP_SESSION(desktop, DesktopSession::Options{});
    root_ = desktop.root();
    const HelperIPCClient client((desktop.root() / "var/run/kelvane.sock").string());
    startOnTheSettingsTab(desktop);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(reported(saysRunning)) << kelvane->stdoutText();

    clickButton(desktop, "uninstall");
    ASSERT_TRUE(reported([](const Report& r) { return r.shows("serviceErrorText"); }, 30s)) << kelvane->stderrText();
    EXPECT_NE(report().text("serviceErrorText").find("still answers"), std::string::npos)
        << report().text("serviceErrorText");
    EXPECT_TRUE(saysRunning(report()));
    EXPECT_TRUE(answers(client));
    EXPECT_TRUE(desktop.daemon().running());
    desktop.screenshot("service-hand-started");

    // The error stays until dismissed.
    clickButton(desktop, "serviceErrorDismiss");
    EXPECT_TRUE(reported([](const Report& r) { return !r.shows("serviceError"); }, 10s));
    EXPECT_TRUE(desktop.stopKelvane(SIGTERM).exitedWith(0)) << kelvane->stderrText();
}

}  // namespace
}  // namespace kelvane::test
