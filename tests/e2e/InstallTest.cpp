// Installs the daemon from the build tree into a private system root, runs it
// under the launchd stand-in, and takes it away again.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "installer/HelperAnswerCheck.hpp"
#include "installer/HelperInstaller.hpp"
#include "platform/launchd/StandIn.hpp"
#include "protocol/HelperIPCClient.hpp"
#include "protocol/KelvaneConstants.hpp"
#include "support/Process.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace {

using namespace kelvane;
using namespace kelvane::test;
namespace fs = std::filesystem;

const std::string kLabel(KelvaneConstants::helperLabel);

// The installer's own wait: up to 16 pings with a 2-second time-out.
bool answersPing(const HelperIPCClient& client) {
    const std::atomic<bool> never{false};
    return helperAnswersAfterInstall(socketPing(client), never);
}

bool fanForced(VirtualDevice& device, int index) {
    return device.ctl("status").at("fans").at(index).at("forced").get<bool>();
}

class InstallEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { becomeSubreaper(); }

    void SetUp() override {
        // The administrator runner prompts unless it runs as root.
        if (geteuid() != 0) GTEST_SKIP() << "needs root";
        // A fresh root: the installer makes every folder it writes into.
        fs::create_directories(root());
        fs::create_directories(dir_ / "tmp");
    }

    void TearDown() override {
        if (geteuid() != 0) return;
        // A test that stopped half-way still takes its daemon and supervisor
        // away; a finished one has nothing left.
        ProcessOptions options;
        options.env["KELVANE_ROOT"] = root().string();
        Process::run({std::string(KELVANE_LAUNCHCTL_DIR) + "/launchctl", "bootout", "system/" + kLabel}, options);
        EXPECT_EQ(stopLeftoverChildren(), 0u) << "processes left behind";
    }

    fs::path root() const { return dir_ / "Lab's Apps"; }

    TempDir dir_;
};

TEST_F(InstallEndToEnd, InstallRunsTheDaemonAndUninstallTakesEverythingAway) {
    const fs::path binary = root() / "Library/Application Support/Kelvane/kelvane-helper";
    const fs::path plist = root() / "Library/LaunchDaemons/app.vantrel.kelvane.helper.plist";
    const fs::path socket = root() / "var/run/kelvane.sock";
    {
        VirtualDevice device(root());
        ScopedEnv rootEnv("KELVANE_ROOT", root().string());
        ScopedEnv path("PATH", std::string(KELVANE_LAUNCHCTL_DIR) + ":" + std::getenv("PATH"));
        ScopedEnv tmp("TMPDIR", (dir_ / "tmp").string());

        // Install from the build tree.
        const auto source = HelperInstaller::locateBundledHelper();
        ASSERT_TRUE(source);
        ASSERT_NO_THROW(HelperInstaller::install());
        EXPECT_EQ(readFile(binary), readFile(*source));
        EXPECT_EQ(fs::status(binary).permissions() & fs::perms::all, fs::perms(0755));
        EXPECT_EQ(readFile(plist), HelperInstaller::propertyListText());
        EXPECT_EQ(fs::status(plist).permissions() & fs::perms::all, fs::perms(0644));
        EXPECT_TRUE(HelperInstaller::isPlistInstalled());
        EXPECT_TRUE(fs::is_empty(dir_ / "tmp"));

        const HelperIPCClient client;
        ASSERT_EQ(client.socketPath(), socket.string());
        ASSERT_TRUE(answersPing(client));
#ifdef KELVANE_CLI_PATH
        ProcessOptions options;
        options.env["KELVANE_ROOT"] = root().string();
        const auto ping = Process::run({KELVANE_CLI_PATH, "ping"}, options);
        ASSERT_TRUE(ping.status);
        EXPECT_TRUE(ping.status->exitedWith(0)) << ping.out << ping.err;
        EXPECT_EQ(ping.out.rfind("Helper OK: true", 0), 0u) << ping.out;
#endif

        // KeepAlive: a killed daemon comes back.
        const auto first = readStandInJob(root(), kLabel);
        ASSERT_TRUE(first);
        ASSERT_TRUE(processAlive(first->program));
        kill(first->program, SIGKILL);
        const auto second =
            waitForStandInJob(root(), kLabel, [&](const StandInJob& j) { return j.generation > first->generation && j.program > 0; });
        ASSERT_TRUE(second);
        EXPECT_NE(second->program, first->program);
        ASSERT_TRUE(answersPing(client));

        // Installing again replaces the daemon and restarts it.
        ASSERT_NO_THROW(HelperInstaller::install());
        const auto third = readStandInJob(root(), kLabel);
        ASSERT_TRUE(third);
        EXPECT_NE(third->supervisor, first->supervisor);
        EXPECT_FALSE(processAlive(second->program));
        ASSERT_TRUE(answersPing(client));

        // Take a fan over, then uninstall: the stopped daemon hands it back.
        const auto set = client.send(HelperRequest(HelperAction::setFan, 0, 3000.0), 4);
        ASSERT_TRUE(set.ok()) << set.message().value_or("");
        EXPECT_TRUE(fanForced(device, 0));

        ASSERT_NO_THROW(HelperInstaller::uninstall());
        EXPECT_FALSE(fanForced(device, 0));
        EXPECT_EQ(helperAfterRemoval(socketPing(client)), HelperAfterRemoval::gone);
        EXPECT_FALSE(processAlive(third->program));
        EXPECT_FALSE(processAlive(third->supervisor));

        EXPECT_FALSE(HelperInstaller::isPlistInstalled());
        EXPECT_FALSE(fs::exists(binary));
        EXPECT_FALSE(fs::exists(binary.parent_path()));
        EXPECT_FALSE(fs::exists(socket));
        EXPECT_FALSE(readStandInJob(root(), kLabel));
        // launchd's log stays, as on any system.
        EXPECT_NE(readFile(root() / "var/log/kelvane-helper.log").find("[kelvane-helper] "), std::string::npos);

        // Removing again, with nothing installed, succeeds.
        EXPECT_NO_THROW(HelperInstaller::uninstall());
    }
    // TearDown checks that nothing the test started is left: device,
    // daemons and supervisors.
}

}  // namespace
