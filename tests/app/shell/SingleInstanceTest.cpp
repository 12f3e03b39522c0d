// One Kelvane per user: the lock itself, and two Kelvane programs with the
// same and with different runtime folders.
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <future>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "shell/InstanceActivation.hpp"
#include "shell/SingleInstanceLock.hpp"
#include "state/SettingsKeys.hpp"
#include "support/Process.hpp"

namespace kelvane::test {
namespace {

using Result = SingleInstanceLock::Result;

TEST(SingleInstanceLock, OneHolderAtATime) {
    TempDir dir;
    const auto path = dir / "kelvane.lock";
    auto first = std::make_unique<SingleInstanceLock>(path);
    ASSERT_EQ(first->acquire(), Result::acquired);
    EXPECT_EQ(first->acquire(), Result::acquired);
    SingleInstanceLock second(path);
    EXPECT_EQ(second.acquire(), Result::heldByAnother);
    EXPECT_TRUE(second.error().empty());
    first.reset();
    EXPECT_EQ(second.acquire(), Result::acquired);
    // Only the owner may read or write it.
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(SingleInstanceLock, AProgramStartedByTheHolderDoesNotKeepIt) {
    TempDir dir;
    const auto path = dir / "kelvane.lock";
    auto holder = std::make_unique<SingleInstanceLock>(path);
    ASSERT_EQ(holder->acquire(), Result::acquired);
    // Say, the installer's script, still running after the application ended.
    Process child({"/bin/sleep", "60"});
    // Between its fork and its exec the child holds a copy of every descriptor.
    ASSERT_TRUE(waitUntil([&] {
        std::ifstream comm("/proc/" + std::to_string(child.pid()) + "/comm");
        std::string name;
        std::getline(comm, name);
        return name == "sleep";
    }));
    holder.reset();
    SingleInstanceLock next(path);
    EXPECT_EQ(next.acquire(), Result::acquired);
}

TEST(SingleInstanceLock, AFolderThatCannotHoldItFailsWithTheReason) {
    TempDir dir;
    SingleInstanceLock lock(dir / "missing" / "kelvane.lock");
    EXPECT_EQ(lock.acquire(), Result::failed);
    EXPECT_NE(lock.error().find("missing/kelvane.lock"), std::string::npos) << lock.error();
}

TEST(SingleInstanceLock, DefaultPathIsInTheUsersRuntimeFolder) {
    TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path().string());
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(SingleInstanceLock::defaultPath(), dir.path() / "app.vantrel.kelvane.lock");
}

// The running instance's socket beside its lock: a second start's request
// reaches it and is answered; a socket file left by an ended instance is
// replaced; with nobody listening the request fails at once.
TEST(InstanceActivation, ASecondStartsRequestReachesTheRunningInstance) {
    TempDir dir;
    const auto lock = dir / "app.vantrel.kelvane.lock";
    const auto socket = InstanceActivation::socketPathBeside(lock);
    EXPECT_EQ(socket, dir / "app.vantrel.kelvane.sock");
    EXPECT_FALSE(InstanceActivation::request(socket, std::chrono::milliseconds(500)));

    // Left over from an instance that ended.
    std::ofstream(socket) << "stale";
    InstanceActivation activation(socket);
    ASSERT_TRUE(activation.listening());
    struct stat info {};
    ASSERT_EQ(::stat(socket.c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 0077, 0u) << "only the user may connect";

    QSignalSpy requested(&activation, &InstanceActivation::activationRequested);
    for (int i = 1; i <= 2; ++i) {
        auto answer = std::async(std::launch::async, [&] { return InstanceActivation::request(socket); });
        ASSERT_TRUE(waitUntil([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        EXPECT_TRUE(answer.get());
        EXPECT_EQ(requested.count(), i);
    }
}

// The Kelvane program, offscreen, on no device and no daemon, with its own
// home, settings and runtime folder.
struct KelvaneHome {
    explicit KelvaneHome(const std::filesystem::path& home) : path(home) {
        std::filesystem::create_directories(home / "config");
        std::filesystem::create_directories(home / "runtime");
        ::chmod((home / "runtime").c_str(), 0700);
        QSettings settings(QString::fromStdString((home / "config" / "app.vantrel.kelvane.conf").string()),
                           QSettings::IniFormat);
        settings.setValue(SettingsKeys::hasCompletedOnboarding, true);
    }

    std::unique_ptr<Process> start(const std::filesystem::path& root) const {
        ProcessOptions options;
        options.env["KELVANE_ROOT"] = root.string();
        options.env["QT_QPA_PLATFORM"] = "offscreen";
        options.env["HOME"] = path.string();
        options.env["XDG_CONFIG_HOME"] = (path / "config").string();
        options.env["XDG_DATA_HOME"] = (path / "share").string();
        options.env["XDG_RUNTIME_DIR"] = (path / "runtime").string();
        options.env["DBUS_SYSTEM_BUS_ADDRESS"] = "unix:path=" + (path / "no-bus").string();
        options.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + (path / "no-bus").string();
        return std::make_unique<Process>(std::vector<std::string>{KELVANE_APP_PATH}, options);
    }

    std::filesystem::path path;
};

TEST(KelvaneProgram, ASecondStartOfTheSameUserExitsWithAMessage) {
    TempDir root;
    KelvaneHome home(root.path() / "home");
    auto first = home.start(root.path());
    // Started: its lock file exists and it keeps running.
    ASSERT_TRUE(waitUntil([&] {
        return std::filesystem::exists(home.path / "runtime" / "app.vantrel.kelvane.lock") || !first->running();
    }));
    ASSERT_TRUE(first->running()) << first->stderrText();

    auto second = home.start(root.path());
    const auto status = second->wait(std::chrono::seconds(30));
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->exitedWith(1));
    EXPECT_EQ(second->stderrText(), "Kelvane is already running.\n");
    EXPECT_TRUE(first->running());

    // Another user's runtime folder is another user: it starts.
    KelvaneHome otherUser(root.path() / "other");
    auto other = otherUser.start(root.path());
    spinFor(std::chrono::seconds(1));
    EXPECT_TRUE(other->running()) << other->stderrText();

    // Once the first has ended, the next start runs.
    first->signal(SIGTERM);
    const auto firstStatus = first->wait(std::chrono::seconds(30));
    ASSERT_TRUE(firstStatus);
    EXPECT_TRUE(firstStatus->exitedWith(0)) << first->stderrText();
    auto third = home.start(root.path());
    spinFor(std::chrono::seconds(1));
    EXPECT_TRUE(third->running()) << third->stderrText();
}

}  // namespace
}  // namespace kelvane::test
