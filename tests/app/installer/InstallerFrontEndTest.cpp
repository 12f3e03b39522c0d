// kelvane-installer, the terminal front end, as a person and scripts/run use
// it: the outcome in one line, and exit 0 only when the daemon answers after
// an installation and none does after a removal.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "installer/HelperAnswerCheck.hpp"
#include "platform/launchd/StandIn.hpp"
#include "support/Daemon.hpp"
#include "support/Process.hpp"
#include "support/Sockets.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace {

using namespace kelvane::test;
namespace fs = std::filesystem;

const std::string kLabel = "app.vantrel.kelvane.helper";

class InstallerFrontEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { becomeSubreaper(); }

    void SetUp() override {
        // The install script gives its files to root, as only root can.
        if (geteuid() != 0) GTEST_SKIP() << "needs root";
        fs::create_directories(root());
        fs::create_directories(dir_ / "tmp");
    }

    void TearDown() override {
        if (geteuid() != 0) return;
        launchctl({"bootout", "system/" + kLabel});
        EXPECT_EQ(stopLeftoverChildren(), 0u) << "processes left behind";
    }

    fs::path root() const { return dir_ / "root"; }
    std::string socket() const { return (root() / "var/run/kelvane.sock").string(); }

    ProcessOptions options(const std::string& path) const {
        ProcessOptions options;
        options.env["KELVANE_ROOT"] = root().string();
        options.env["TMPDIR"] = (dir_ / "tmp").string();
        options.env["PATH"] = path;
        return options;
    }

    // The front end with the launchctl stand-in first on its PATH.
    Process::Result installer(const std::string& command) {
        const std::string path = std::string(KELVANE_LAUNCHCTL_DIR) + ":" + std::getenv("PATH");
        return Process::run({KELVANE_INSTALLER_PATH, command}, options(path), std::chrono::seconds(90));
    }

    void launchctl(const std::vector<std::string>& args) {
        std::vector<std::string> argv{std::string(KELVANE_LAUNCHCTL_DIR) + "/launchctl"};
        argv.insert(argv.end(), args.begin(), args.end());
        Process::run(argv, options(std::getenv("PATH")));
    }

    static int code(const Process::Result& result) { return result.status ? result.status->code : -1; }

    // No job loaded, and none of the installed files left, nor the folders
    // made for them and for the job (the log's and the socket's hold the
    // daemon's log and instance lock).
    void expectNothingInstalled() {
        std::vector<std::string> argv{std::string(KELVANE_LAUNCHCTL_DIR) + "/launchctl", "print", "system/" + kLabel};
        EXPECT_EQ(code(Process::run(argv, options(std::getenv("PATH")))), 113) << "a job is still loaded";
        EXPECT_FALSE(readStandInJob(root(), kLabel));
        EXPECT_FALSE(fs::exists(root() / "Library"));
        EXPECT_FALSE(fs::exists(root() / "var/run/launchd-standin"));
    }

    TempDir dir_;
};

TEST_F(InstallerFrontEnd, InstallAndUninstallSayWhatTheyDidAndSucceed) {
    VirtualDevice device(root());
    const auto install = installer("install");
    EXPECT_EQ(code(install), 0) << install.err;
    EXPECT_EQ(install.out, "Installed: the helper daemon answers on " + socket() + ".\n");
    EXPECT_EQ(install.err, "");

    const auto uninstall = installer("uninstall");
    EXPECT_EQ(code(uninstall), 0) << uninstall.err;
    EXPECT_EQ(uninstall.out, "Uninstalled: no helper daemon answers on " + socket() + ".\n");
    EXPECT_EQ(uninstall.err, "");
}

TEST_F(InstallerFrontEnd, UninstallFailsWhileADaemonStartedByHandStillAnswers) {
    VirtualDevice device(root());
    Daemon byHand(root());
    const auto uninstall = installer("uninstall");
    EXPECT_EQ(code(uninstall), 1);
    EXPECT_EQ(uninstall.out, "");
    EXPECT_EQ(uninstall.err, "kelvane-installer: " + std::string(kelvane::helperStillAnsweringMessage) + "\n");
    EXPECT_TRUE(byHand.running());
}

// Clients holding their connections fill the daemon's queue: it does not
// answer in time, but it is there, so the removal did not remove it.
TEST_F(InstallerFrontEnd, UninstallFailsWhileADaemonStartedByHandIsTooBusyToAnswer) {
    VirtualDevice device(root());
    Daemon byHand(root());
    const std::vector<int> held = fillConnectionQueue(socket());
    ASSERT_FALSE(held.empty());
    ASSERT_LT(held.size(), 64u) << "the queue never filled";
    const auto uninstall = installer("uninstall");
    for (const int fd : held) ::close(fd);
    EXPECT_EQ(code(uninstall), 1);
    EXPECT_EQ(uninstall.out, "");
    EXPECT_EQ(uninstall.err, "kelvane-installer: " + std::string(kelvane::helperStillBusyMessage) + "\n");
    EXPECT_TRUE(byHand.running());
}

// A daemon that ends as it starts would be started again and again: the
// installation fails, saying that the daemon did not start and nothing is
// left installed (not that it was installed), with the daemon's own reason,
// and leaves nothing loaded, as a failed installation does.
TEST_F(InstallerFrontEnd, InstallFailsWithTheDaemonsReasonAndLeavesNothingLoaded) {
    const std::string notResponding =
        "kelvane-installer: The helper daemon did not start, and nothing was left installed. Reason: ";
    {
        SCOPED_TRACE("no SMC device");
        const auto install = installer("install");
        EXPECT_EQ(code(install), 1);
        EXPECT_EQ(install.out, "");
        EXPECT_EQ(install.err, notResponding + "Failed to open AppleSMC: Unable to open AppleSMC IOKit service.\n");
        expectNothingInstalled();
    }
    {
        SCOPED_TRACE("a daemon started by hand on the socket");
        VirtualDevice device(root());
        Daemon byHand(root());
        const auto install = installer("install");
        EXPECT_EQ(code(install), 1);
        EXPECT_EQ(install.out, "");
        EXPECT_EQ(install.err, notResponding + "Another daemon is running on " + socket() + "; exiting.\n");
        expectNothingInstalled();
        EXPECT_TRUE(byHand.running());
        EXPECT_EQ(byHand.request(nlohmann::json::parse(Daemon::kPing)).at("ok"), true);
    }
}

// A lock file anyone may open (as earlier versions left the job's, 0644),
// held by another user, keeps neither the installation nor the removal from
// doing what it says; the job's new lock is root's alone.
TEST_F(InstallerFrontEnd, AnotherUsersLockOnTheJobStopsNeitherInstallNorUninstall) {
    VirtualDevice device(root());
    const fs::path lock = root() / "var/run/launchd-standin" / (kLabel + ".lock");
    fs::create_directories(lock.parent_path());
    std::ofstream(lock) << "";
    fs::permissions(lock, fs::perms(0644));
    fs::permissions(dir_.path(), fs::perms(0755));
    constexpr uid_t kNobody = 65534;
    const auto before = holdLockAs(kNobody, lock);
    ASSERT_TRUE(holdsItsLock(*before));

    const auto install = installer("install");
    EXPECT_EQ(code(install), 0) << install.err;
    EXPECT_EQ(install.out, "Installed: the helper daemon answers on " + socket() + ".\n");
    EXPECT_EQ(install.err, "");
    const auto after = holdLockAs(kNobody, lock);
    EXPECT_FALSE(holdsItsLock(*after));
    EXPECT_NE(after->stderrText().find("Permission denied"), std::string::npos) << after->stderrText();

    const auto uninstall = installer("uninstall");
    EXPECT_EQ(code(uninstall), 0) << uninstall.err;
    EXPECT_EQ(uninstall.out, "Uninstalled: no helper daemon answers on " + socket() + ".\n");
    EXPECT_EQ(uninstall.err, "");
}

// What the system says reaches the terminal as one line, and without the
// control characters that would act on it.
TEST_F(InstallerFrontEnd, AScriptFailingOverSeveralLinesIsOneLineWithoutControlCharacters) {
    // A launchctl that loads nothing: the script says so over three lines.
    const fs::path bin = dir_ / "bin";
    fs::create_directories(bin);
    std::ofstream(bin / "launchctl") << "#!/bin/sh\n"
                                       "[ \"$1\" = bootstrap ] || exit 113\n"
                                       "printf 'Bootstrap failed: 5: \\033]0;pwned\\007Input/output error\\033[2J\\r\\n' >&2\n"
                                       "exit 5\n";
    fs::permissions(bin / "launchctl", fs::perms(0755));
    const auto install =
        Process::run({KELVANE_INSTALLER_PATH, "install"}, options(bin.string() + ":" + std::getenv("PATH")));
    EXPECT_EQ(code(install), 1);
    EXPECT_EQ(install.out, "");
    // Said once, though the script tries twice.
    EXPECT_EQ(install.err,
              "kelvane-installer: Bootstrap failed: 5: ]0;pwnedInput/output error[2J; The helper did not start; the "
              "files installed for it were removed.\n");
}

}  // namespace
