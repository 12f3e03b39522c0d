// scripts/run and its pieces. The run itself goes from a copy of the script
// in a temporary tree, where installing and building do nothing and the
// programs are this build's, started in a pseudo-terminal as a person starts
// it: the line on the fans it ends with, for each state the device's fans
// can be in; what it says of a root that is taken; and a closed terminal,
// which ends the run as Ctrl-C does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "support/Eventually.hpp"
#include "support/Process.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

extern char** environ;

namespace kelvane::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kScripts = fs::path(KELVANE_SOURCE_DIR) / "scripts";

struct FansCase {
    const char* profile;                // nullptr: no device answers
    std::vector<std::string> commands;  // to the device's control channel first
    std::string line;
};

TEST(RunScriptFans, SummaryCountsEveryFanTheSystemControlsAsAutomatic) {
    const FansCase cases[] = {
        {"mode-keys", {}, "fans: automatic (2 of 2)"},
        // This Mac's fans at rest read mode 3: the system's until the thermal unlock.
        {"ftst-unlock", {}, "fans: automatic (2 of 2)"},
        {"ftst-unlock", {"pin F1md 1"}, "fans: NOT all automatic (1 of 2): fan 1 manual"},
        {"mode-keys", {"pin F0Md 2"}, "fans: NOT all automatic (1 of 2): fan 0 legacyForced"},
        {"forced-mask", {"pin FS! 5"}, "fans: NOT all automatic (1 of 3): fan 0 manual, fan 2 manual"},
        {"mode-keys", {"fail F0Md read 132"}, "fans: NOT all automatic (1 of 2): fan 0 unknown"},
        {"fanless", {}, "fans: none on this device"},
        {nullptr, {}, "fans: the device did not answer"},
    };
    for (const FansCase& c : cases) {
        SCOPED_TRACE(std::string(c.profile ? c.profile : "no device") + " " +
                     (c.commands.empty() ? "" : c.commands.front()));
        TempDir dir;
        std::optional<VirtualDevice> device;
        ProcessOptions options;
        options.env["KELVANE_ROOT"] = dir.path().string();
        if (c.profile) {
            device.emplace(dir.path(), c.profile);
            for (const std::string& command : c.commands) ASSERT_EQ(device->ctl(command)["ok"], true) << command;
            options = device->processOptions();
        }
        const Process::Result summary = Process::run({(kScripts / "fans-summary").string(), KELVANE_CLI_PATH}, options);
        ASSERT_TRUE(summary.status);
        EXPECT_EQ(summary.out, c.line + "\n");
    }
}

#ifdef KELVANE_APP_PATH

// The processes that have `file` open.
std::vector<pid_t> holdersOf(const fs::path& file) {
    struct stat wanted {};
    if (::stat(file.c_str(), &wanted) != 0) return {};
    std::set<pid_t> holders;
    std::error_code error;
    for (const auto& process : fs::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code unreadable;
        for (const auto& fd : fs::directory_iterator(process.path() / "fd", unreadable)) {
            struct stat opened {};
            if (::stat(fd.path().c_str(), &opened) == 0 && opened.st_dev == wanted.st_dev &&
                opened.st_ino == wanted.st_ino)
                holders.insert(std::stoi(name));
        }
    }
    return {holders.begin(), holders.end()};
}

bool lockIsFree(const fs::path& lock) {
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return free;
}

void writeProgram(const fs::path& path, const std::string& text) {
    std::ofstream(path) << text;
    fs::permissions(path, fs::perms(0755));
}

// A copy of scripts/run in a tree of its own: scripts/setup and cmake do
// nothing, sudo refuses (no password prompt in a test), and build/ holds
// this build's programs. Whatever a run left holding its lock is killed at
// the end.
class RunTree {
public:
    RunTree() {
        fs::create_directories(tree() / "scripts");
        fs::create_directories(tree() / "bin");
        fs::create_directories(root() / "run");
        fs::create_directories(dir_ / "home");
        for (const char* script : {"run", "fans-summary"}) {
            fs::copy_file(kScripts / script, tree() / "scripts" / script);
            fs::permissions(tree() / "scripts" / script, fs::perms(0755));
        }
        writeProgram(tree() / "scripts/setup", "#!/bin/sh\nexit 0\n");
        writeProgram(tree() / "bin/cmake", "#!/bin/sh\nexit 0\n");
        writeProgram(tree() / "bin/sudo", "#!/bin/sh\nexit 1\n");
        const std::pair<const char*, const char*> programs[] = {
            {"build/platform/vsmc/kelvane-vsmc", KELVANE_VSMC_PATH},
            {"build/platform/launchd/launchctl", KELVANE_LAUNCHCTL_PATH},
            {"build/cli/kelvane-cli", KELVANE_CLI_PATH},
            {"build/app/installer/kelvane-installer", KELVANE_INSTALLER_PATH},
            {"build/app/shell/Kelvane", KELVANE_APP_PATH},
        };
        for (const auto& [place, program] : programs) {
            fs::create_directories((tree() / place).parent_path());
            fs::create_symlink(program, tree() / place);
        }
    }
    ~RunTree() {
        for (const pid_t pid : holdersOf(lock())) ::kill(pid, SIGKILL);
    }

    fs::path tree() const { return dir_ / "tree"; }
    fs::path root() const { return dir_ / "root"; }
    fs::path lock() const { return root() / "run/scripts-run.lock"; }
    fs::path script() const { return tree() / "scripts/run"; }

    // A run's environment: this root, a home of its own, no display, the
    // tree's programs first on the PATH.
    ProcessOptions options() const {
        ProcessOptions options;
        options.unsetEnv = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                            "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "QT_SCALE_FACTOR", "KELVANE_JOBS"};
        const char* path = std::getenv("PATH");
        options.env = {{"KELVANE_ROOT", root().string()},
                       {"KELVANE_PROFILE", "ftst-unlock"},
                       {"HOME", (dir_ / "home").string()},
                       {"PATH", (tree() / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")}};
        return options;
    }

private:
    TempDir dir_;
};

// That environment as a whole, for a program started by hand.
std::vector<std::string> environmentOf(const ProcessOptions& options) {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        if (options.env.count(name) ||
            std::find(options.unsetEnv.begin(), options.unsetEnv.end(), name) != options.unsetEnv.end())
            continue;
        entries.push_back(text);
    }
    for (const auto& [name, value] : options.env) entries.push_back(name + "=" + value);
    return entries;
}

// scripts/run typed into an interactive shell in a pseudo-terminal, as a
// foreground job; closing the terminal hangs it up.
class Terminal {
public:
    explicit Terminal(const RunTree& tree) {
        std::vector<std::string> environment = environmentOf(tree.options());
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);
        const std::string folder = tree.tree().string();
        const char* argv[] = {"bash", "--norc", "--noprofile", "-i", "-c", "scripts/run; :", nullptr};
        shell_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
        if (shell_ == 0) {
            if (::chdir(folder.c_str()) != 0) ::_exit(126);
            ::execve("/bin/bash", const_cast<char**>(argv), envp.data());
            ::_exit(127);
        }
    }
    ~Terminal() {
        close();
        if (shell_ > 0 && !ended()) {
            ::kill(shell_, SIGKILL);
            ::waitpid(shell_, nullptr, 0);
        }
    }

    bool started() const { return shell_ > 0; }
    // Reads until `text` shows, the terminal has no writer left, or the time is up.
    bool waitFor(const std::string& text, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (output_.find(text) == std::string::npos) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd readable{master_, POLLIN, 0};
            const int ready = ::poll(&readable, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno != EINTR) return false;
            if (ready <= 0) continue;
            char buffer[4096];
            const ssize_t count = ::read(master_, buffer, sizeof buffer);
            if (count > 0) output_.append(buffer, static_cast<std::size_t>(count));
            else if (count == 0 || (errno != EINTR && errno != EAGAIN)) return false;
        }
        return true;
    }
    const std::string& output() const { return output_; }
    void close() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    bool ended() {
        if (shell_ > 0 && ::waitpid(shell_, nullptr, WNOHANG) == shell_) shell_ = -1;
        return shell_ < 0;
    }

private:
    int master_ = -1;
    pid_t shell_ = -1;
    std::string output_;
};

TEST(RunScript, AClosedTerminalEndsTheRunAsCtrlCDoesAndFreesTheRoot) {
    RunTree tree;
    Terminal terminal(tree);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.waitFor("run: Ctrl-C", 120s)) << terminal.output();

    const Process::Result second = Process::run({tree.script().string()}, tree.options());
    ASSERT_TRUE(second.status);
    EXPECT_TRUE(second.status->exitedWith(1));
    EXPECT_NE(second.err.find("run: another scripts/run (process "), std::string::npos) << second.err;

    terminal.close();
    EXPECT_TRUE(eventually([&] { return lockIsFree(tree.lock()); }, 60s))
        << "still held by " << testing::PrintToString(holdersOf(tree.lock()));
    EXPECT_TRUE(eventually([&] { return terminal.ended(); }, 10s));
    // The application was stopped first, through its own quit: it handed the
    // fans back while the daemon and the device still ran.
    const bool daemonRan = terminal.output().find("run: fan daemon, job ") != std::string::npos;
    const std::string quit = daemonRan ? "Quitting: the fans are back under automatic control."
                                       : "Quitting: no daemon runs and no preset holds the fans; nothing to hand back.";
    EXPECT_NE(readFile(tree.root() / "var/log/Kelvane.log").find(quit), std::string::npos)
        << readFile(tree.root() / "var/log/Kelvane.log");
}

TEST(RunScript, ARootHeldByNoRunIsNotSaidToBeUsedByOne) {
    RunTree tree;
    // The lock file names a run that has ended; this test holds the lock, as
    // what such a run left running would.
    Process ended({"true"});
    ASSERT_TRUE(ended.wait());
    std::ofstream(tree.lock()) << ended.pid() << "\n";
    const int fd = ::open(tree.lock().c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);

    const Process::Result run = Process::run({tree.script().string()}, tree.options());
    ::close(fd);
    ASSERT_TRUE(run.status);
    EXPECT_TRUE(run.status->exitedWith(1));
    std::string name = readFile("/proc/self/comm");
    name.erase(name.find_last_not_of('\n') + 1);
    EXPECT_NE(run.err.find("run: no scripts/run uses " + tree.root().string()), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(std::to_string(::getpid()) + " " + name), std::string::npos) << run.err;
}

#endif

}  // namespace
}  // namespace kelvane::test
