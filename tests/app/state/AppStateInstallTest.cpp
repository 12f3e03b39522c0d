// End to end as root: the application state installs the real daemon from
// the build tree into a private system root, under the launchd stand-in and
// against the virtual SMC device, drives the fans through it, and removes it.
#include <signal.h>
#include <unistd.h>

#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "installer/AdminScriptRunner.hpp"
#include "platform/launchd/StandIn.hpp"
#include "protocol/HelperIPCClient.hpp"
#include "protocol/KelvaneConstants.hpp"
#include "state/HelperDaemonInstaller.hpp"
#include "state/SettingsKeys.hpp"
#include "support/VirtualDevice.hpp"

namespace kelvane::test {
namespace {

namespace fs = std::filesystem;
namespace K = SettingsKeys;

struct DeviceFan {
    double target;
    bool forced;
};

std::vector<DeviceFan> deviceFans(VirtualDevice& device) {
    std::vector<DeviceFan> fans;
    const nlohmann::json status = device.ctl("status");
    for (const auto& fan : status.at("fans"))
        fans.push_back({fan.at("target").get<double>(), fan.at("forced").get<bool>()});
    return fans;
}

TEST(AppStateInstall, InstallsTheDaemonHandsItTheLimitAndPresetThenRemovesIt) {
    if (geteuid() != 0) GTEST_SKIP() << "installing the daemon needs root";
    becomeSubreaper();
    TempDir dir;
    // A fresh root: nothing of the system's folders (the virtual device
    // makes its own), as under a new KELVANE_ROOT.
    const fs::path root = dir / "root";
    fs::create_directories(root);
    fs::create_directories(dir / "tmp");
    const fs::path plist = root / "Library/LaunchDaemons/app.vantrel.kelvane.helper.plist";
    const fs::path binary = root / "Library/Application Support/Kelvane/kelvane-helper";
    const fs::path socket = root / "var/run/kelvane.sock";
    {
        VirtualDevice device(root);
        ScopedEnv rootEnv("KELVANE_ROOT", root.string());
        ScopedEnv path("PATH", std::string(KELVANE_LAUNCHCTL_DIR) + ":" + std::getenv("PATH"));
        ScopedEnv tmp("TMPDIR", (dir / "tmp").string());
        ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());

        // Full blast is the active preset, which no daemon can apply yet.
        AppStateServices services;
        services.arguments = QStringList{QStringLiteral("Kelvane")};
        services.defaults = std::make_shared<QSettings>(QString::fromStdString((dir / "settings.conf").string()),
                                                        QSettings::IniFormat);
        services.defaults->setValue(K::hasCompletedOnboarding, true);
        services.defaults->setValue(K::activePresetID, QString::fromStdString(FanPreset::defaultFullBlastID().text()));
        services.applicationSupport = [path = dir / "share"] { return std::optional<std::filesystem::path>(path); };
        services.watchSystemWake = false;
        services.installer =
            std::make_shared<HelperDaemonInstaller>(std::make_shared<CommandScriptRunner>(CommandScriptRunner::asRoot()));
        auto state = std::make_unique<AppState>(std::move(services));
        state->pollTimer()->stop();
        ASSERT_TRUE(waitUntil([&] { return state->hasPublishedInitialTelemetry(); }, std::chrono::seconds(10)));
        ASSERT_FALSE(state->helperRunning());
        ASSERT_EQ(state->fans().size(), 2u);
        // A limit chosen while no daemon runs reaches the one installed later.
        state->setFailsafeTempC(85);

        state->installHelperDaemon();
        ASSERT_TRUE(waitUntil([&] { return !state->isInstallingHelper(); }, std::chrono::seconds(60)));
        EXPECT_EQ(state->lastError(), std::nullopt);
        EXPECT_TRUE(state->helperRunning());
        EXPECT_TRUE(fs::exists(plist));
        EXPECT_TRUE(fs::exists(binary));
        EXPECT_TRUE(fs::is_empty(dir / "tmp"));

        const HelperIPCClient client;
        ASSERT_EQ(client.socketPath(), socket.string());
        EXPECT_TRUE(waitUntil([&] {
            try {
                return client.send(HelperRequest(HelperAction::status), 2).failsafeTempC() == std::optional<double>(85);
            } catch (const std::exception&) {
                return false;
            }
        }, std::chrono::seconds(10)));
        // The forced poll after the installation applied full blast.
        EXPECT_TRUE(waitUntil([&] {
            const auto fans = deviceFans(device);
            return fans.size() == 2 && fans[0].forced && fans[1].forced;
        }, std::chrono::seconds(10)));
        ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }, std::chrono::seconds(10)));

        state->uninstallHelperDaemon();
        ASSERT_TRUE(waitUntil([&] { return !state->isUninstallingHelper(); }, std::chrono::seconds(60)));
        EXPECT_EQ(state->lastError(), std::nullopt);
        EXPECT_FALSE(state->helperRunning());
        EXPECT_EQ(state->activePresetID(), FanPreset::defaultAutoID());
        for (const auto& fan : deviceFans(device)) EXPECT_FALSE(fan.forced);
        EXPECT_FALSE(fs::exists(plist));
        EXPECT_FALSE(fs::exists(binary));
        EXPECT_FALSE(fs::exists(socket));
        EXPECT_FALSE(client.isReachable());
        EXPECT_FALSE(readStandInJob(root, std::string(KelvaneConstants::helperLabel)));

        state.reset();
    }
    // Nothing the test started is left: device, daemons and supervisors.
    const auto left = waitForNoChildren();
    for (const pid_t pid : left) kill(pid, SIGKILL);
    EXPECT_TRUE(left.empty()) << left.size() << " processes left behind";
    waitForNoChildren();
}

}  // namespace
}  // namespace kelvane::test
