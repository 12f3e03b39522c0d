// A user who is neither root nor at the console, against a running daemon
// that closes such a user's connections unanswered: the command-line tool and
// the installer's check both go by the daemon client's one rule and find a
// daemon that runs and refuses them, not a missing one.
#include <gtest/gtest.h>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "cli/CliRunner.hpp"
#include "installer/HelperAnswerCheck.hpp"
#include "protocol/HelperIPCClient.hpp"
#include "support/Daemon.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace kelvane::test {
namespace {

constexpr uid_t kNobody = 65534;

// The check after a removal, run as `uid` in a child process: its verdict.
std::optional<HelperAfterRemoval> removalCheckAs(uid_t uid, const std::string& socketPath) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(100);
        const HelperIPCClient client(socketPath);
        ::_exit(static_cast<int>(helperAfterRemoval(socketPing(client))));
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) > 2)
        return std::nullopt;
    return static_cast<HelperAfterRemoval>(WEXITSTATUS(status));
}

TEST(RefusedUser, IsToldTheDaemonRunsAndRefusesThemAndTheRemovalCheckFindsItThere) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    std::filesystem::permissions(dir.path(), std::filesystem::perms(0755));
    VirtualDevice device(dir.path());
    Daemon daemon(dir.path());
    for (const char* folder : {"run", "var", "var/run"})
        std::filesystem::permissions(dir.path() / folder, std::filesystem::perms(0755));

    ProcessOptions stranger = device.processOptions();
    stranger.uid = kNobody;
    stranger.gid = kNobody;
    const Process::Result status = Process::run({KELVANE_CLI_PATH, "status"}, stranger);
    ASSERT_TRUE(status.status);
    EXPECT_TRUE(status.status->exitedWith(0)) << status.err;
    EXPECT_EQ(status.out.substr(0, status.out.find('\n')), "Helper daemon: " + std::string(kCliRefusedStatus));

    EXPECT_EQ(removalCheckAs(kNobody, daemon.socketPath()), HelperAfterRemoval::busy);
    // Root is served, and the same check finds the daemon answering.
    EXPECT_EQ(removalCheckAs(0, daemon.socketPath()), HelperAfterRemoval::answers);
}

}  // namespace
}  // namespace kelvane::test
