// The daemon object in process, over the in-process device: start-up, the
// tick thread with a clock the test moves, and the fatal accept path.
#include <dlfcn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "InProcessDevice.hpp"
#include "daemon/ConsoleOwner.hpp"
#include "daemon/HelperDaemon.hpp"
#include "protocol/HelperIPCClient.hpp"
#include "support/TempDir.hpp"

namespace kelvane::test {
namespace {

// Run by this binary's bind() right after a bind succeeds, with the bound
// path: the moment another user could swap the fresh socket for a link.
std::function<void(const std::string&)> afterBindHook;

}  // namespace
}  // namespace kelvane::test

// Every bind() of this test binary, the daemon's included, comes here first.
extern "C" int bind(int fd, const sockaddr* address, socklen_t length) noexcept {
    using Bind = int (*)(int, const sockaddr*, socklen_t);
    static const auto realBind = reinterpret_cast<Bind>(::dlsym(RTLD_NEXT, "bind"));
    const int rc = realBind(fd, address, length);
    if (rc == 0 && address->sa_family == AF_UNIX && kelvane::test::afterBindHook)
        kelvane::test::afterBindHook(reinterpret_cast<const sockaddr_un*>(address)->sun_path);
    return rc;
}

namespace kelvane::test {
namespace {

class InProcessDaemonTest : public ::testing::Test {
protected:
    ~InProcessDaemonTest() override {
        // A test that failed half-way still ends the accept loop.
        if (daemon_ && daemon_->listeningSocket() >= 0) ::shutdown(daemon_->listeningSocket(), SHUT_RDWR);
        if (result_.valid()) result_.wait();
    }

    HelperDaemonOptions options(std::chrono::milliseconds tickInterval = std::chrono::seconds(2)) {
        HelperDaemonOptions options;
        options.socketPath = (dir_ / "d.sock").string();
        options.console = {(dir_ / "seat0").string(), (dir_ / "console").string()};
        options.clock = [this] { return now_.load(); };
        options.tickInterval = tickInterval;
        options.hidLibraryPath = (dir_ / "no-hid.so").string();
        options.log = [this](const std::string& line) {
            std::lock_guard<std::mutex> guard(logMutex_);
            log_ += line + "\n";
        };
        return options;
    }

    void startDaemon(std::chrono::milliseconds tickInterval = std::chrono::seconds(2)) {
        daemon_ = std::make_unique<HelperDaemon>(options(tickInterval));
        result_ = std::async(std::launch::async, [this] { return daemon_->run(); });
        ASSERT_TRUE(waitFor([this] { return logText().find("Listening on") != std::string::npos; }));
    }

    std::string logText() {
        std::lock_guard<std::mutex> guard(logMutex_);
        return log_;
    }

    template <typename Predicate>
    static bool waitFor(Predicate done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    HelperResponse request(const HelperRequest& r) { return HelperIPCClient((dir_ / "d.sock").string()).send(r, 5); }

    TempDir dir_;
    ScopedEnv root_{"KELVANE_ROOT", dir_.path().string()};
    InProcessDevice device_;
    std::atomic<double> now_{100};
    std::mutex logMutex_;
    std::string log_;
    std::unique_ptr<HelperDaemon> daemon_;
    std::future<int> result_;
};

TEST_F(InProcessDaemonTest, StartUpReleasesFansAndUnlockLeftByAnEarlierProcess) {
    {
        SMCClient earlier;
        earlier.setFanTarget(0, 3000, false);
        earlier.setFanTarget(1, 3000, false);
        earlier.writeRaw("Ftst", {1});
    }  // gone without a word, like a crashed daemon
    ASSERT_EQ(device_.fan(0).at("mode"), 1);
    ASSERT_EQ(device_.ftst(), 1);

    startDaemon();
    EXPECT_EQ(device_.fan(0).at("mode"), 0);
    EXPECT_EQ(device_.fan(1).at("mode"), 0);
    EXPECT_EQ(device_.ftst(), 0);
    EXPECT_NE(logText().find("[kelvane-helper] Listening on " + (dir_ / "d.sock").string() + " (fans: 2)\n"),
              std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / "d.sock").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u);
}

TEST_F(InProcessDaemonTest, TheTickThreadRunsTheWatchdogOnTheDaemonsClock) {
    startDaemon(std::chrono::milliseconds(20));
    ASSERT_TRUE(request(HelperRequest(HelperAction::setFan, 1, 2500.0)).ok());
    ASSERT_EQ(device_.fan(1).at("mode"), 1);
    now_ = 110;
    // Every tick reads the core temperature (the first one twice): four reads
    // after the clear mean whole ticks ran at 110, and none released the fan.
    device_.must({"log-clear"});
    ASSERT_TRUE(waitFor([this] { return device_.readsOf("TC0C") >= 4; }));
    EXPECT_EQ(device_.fan(1).at("mode"), 1);
    now_ = 125;
    EXPECT_TRUE(waitFor([this] { return device_.fan(1).at("mode") == 0; }));
    EXPECT_NE(logText().find("Watchdog timeout (25s)"), std::string::npos);
}

// An accept loop that can no longer accept must not leave fans forced, and
// must say why and fail, so launchd starts a fresh daemon.
TEST_F(InProcessDaemonTest, FatalAcceptErrorRestoresFansLogsAndFails) {
    startDaemon();
    ASSERT_TRUE(request(HelperRequest(HelperAction::setAllFans, std::nullopt, 3000.0)).ok());
    ASSERT_EQ(device_.fan(0).at("mode"), 1);

    ::shutdown(daemon_->listeningSocket(), SHUT_RDWR);  // accept now fails with EINVAL
    ASSERT_EQ(result_.wait_for(std::chrono::seconds(15)), std::future_status::ready);
    EXPECT_EQ(result_.get(), 1);
    EXPECT_EQ(device_.fan(0).at("mode"), 0);
    EXPECT_EQ(device_.fan(1).at("mode"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "d.sock"));
    EXPECT_NE(logText().find("[kelvane-helper] accept failed: Invalid argument; restored Auto fan control, exiting.\n"),
              std::string::npos)
        << logText();
    EXPECT_FALSE(daemon_->state()->isManualActive);
}

// A socket path that does not fit an address is refused, not cut short into
// some other file's name.
TEST_F(InProcessDaemonTest, OverlongSocketPathIsABindFailure) {
    HelperDaemonOptions longPath = options();
    longPath.socketPath = (dir_ / std::string(120, 'a')).string();
    const std::string path = longPath.socketPath;
    HelperDaemon daemon(std::move(longPath));
    EXPECT_EQ(daemon.run(), 1);
    EXPECT_EQ(logText(), "[kelvane-helper] Cannot bind " + path + ": File name too long; exiting.\n");
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
}

// A root-owned file another user would like root to open up.
struct RootSecret {
    explicit RootSecret(std::filesystem::path at) : path(std::move(at)) {
        std::ofstream(path) << "secret\n";
        std::filesystem::permissions(path, std::filesystem::perms(0600));
    }
    // Whether root left it as it was.
    bool untouched() const {
        struct stat info {};
        return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & 07777) == 0600 &&
               readFile(path) == "secret\n";
    }
    std::filesystem::path path;
};

mode_t modeOf(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// The socket's folder may be another user's: whoever swaps the new socket for
// a link between its bind and the setting of its mode must not get root to
// change the mode of the link's target.
TEST_F(InProcessDaemonTest, ASocketSwappedForALinkRightAfterBindLeavesTheTargetAlone) {
    const RootSecret secret(dir_ / "secret");
    const std::string socket = (dir_ / "d.sock").string();
    const std::string moved = (dir_ / "moved.sock").string();
    afterBindHook = [&](const std::string& path) {
        if (path != socket) return;
        ASSERT_EQ(::rename(socket.c_str(), moved.c_str()), 0);
        ASSERT_EQ(::symlink(secret.path.c_str(), socket.c_str()), 0);
    };
    startDaemon();
    afterBindHook = nullptr;
    EXPECT_TRUE(secret.untouched()) << std::oct << modeOf(secret.path);
    // The socket it bound got its mode all the same.
    EXPECT_TRUE(S_ISSOCK(modeOf(moved)));
    EXPECT_EQ(modeOf(moved) & 07777, 0666u);
}

// A link planted at the socket's name before the start is no stale socket to
// connect to: it is removed (not what it points at) and the socket made.
TEST_F(InProcessDaemonTest, ALinkPlantedAtTheSocketsNameIsReplacedNotFollowed) {
    const RootSecret secret(dir_ / "secret");
    ASSERT_EQ(::symlink(secret.path.c_str(), (dir_ / "d.sock").c_str()), 0);
    startDaemon();
    EXPECT_TRUE(secret.untouched());
    EXPECT_TRUE(S_ISSOCK(modeOf(dir_ / "d.sock")));
    EXPECT_EQ(modeOf(dir_ / "d.sock") & 07777, 0666u);
    EXPECT_TRUE(request(HelperRequest(HelperAction::ping)).ok());
}

TEST_F(InProcessDaemonTest, ALinkPlantedAtTheLocksNameIsRefusedWithAReason) {
    const RootSecret secret(dir_ / "secret");
    ASSERT_EQ(::symlink(secret.path.c_str(), (dir_ / "d.sock.lock").c_str()), 0);
    HelperDaemon daemon(options());
    EXPECT_EQ(daemon.run(), 1);
    EXPECT_TRUE(secret.untouched());
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir_ / "d.sock")));
    EXPECT_EQ(logText(), "[kelvane-helper] " + (dir_ / "d.sock.lock").string() +
                             " is a symbolic link, which the daemon does not write through; exiting.\n");
}

TEST(ConsoleOwner, ActiveSeatUserElseConsoleDeviceOwner) {
    TempDir dir;
    const ConsoleOwnerPaths paths{(dir / "seat0").string(), (dir / "console").string()};
    EXPECT_FALSE(consoleOwnerUid(paths));
    EXPECT_TRUE(mayServePeer(0, paths));
    EXPECT_FALSE(mayServePeer(1000, paths));

    std::ofstream(dir / "console") << "";
    ASSERT_EQ(::chown((dir / "console").c_str(), 4242, 4242), 0);
    EXPECT_EQ(consoleOwnerUid(paths), 4242u);

    struct Case {
        const char* seat;
        uid_t expected;
    };
    for (const Case& c : {Case{"# private\nIS_SEAT0=1\nACTIVE=c2\nACTIVE_UID=1000\nUIDS=1000 4242\n", 1000},
                          Case{"ACTIVE_UID=0\n", 0}, Case{"IS_SEAT0=1\n", 4242}, Case{"ACTIVE_UID=\n", 4242},
                          Case{"ACTIVE_UID=12x\n", 4242}, Case{"ACTIVE_UID=4294967295\n", 4242},
                          Case{"ACTIVE_UID=99999999999999999999\n", 4242}}) {
        std::ofstream(dir / "seat0", std::ios::trunc) << c.seat;
        EXPECT_EQ(consoleOwnerUid(paths), c.expected) << c.seat;
    }
    // Looked up anew on every call: a user switch takes effect at once.
    std::ofstream(dir / "seat0", std::ios::trunc) << "ACTIVE_UID=1000\n";
    EXPECT_TRUE(mayServePeer(1000, paths));
    std::ofstream(dir / "seat0", std::ios::trunc) << "ACTIVE_UID=1001\n";
    EXPECT_FALSE(mayServePeer(1000, paths));
    EXPECT_TRUE(mayServePeer(1001, paths));
    EXPECT_TRUE(mayServePeer(0, paths));
}

}  // namespace
}  // namespace kelvane::test
