#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "common/PrintableText.hpp"
#include "installer/HelperInstaller.hpp"
#include "launchd/LaunchdPlist.hpp"
#include "support/Process.hpp"
#include "support/TempDir.hpp"

namespace {

using kelvane::AdminScriptResult;
using kelvane::AdminScriptRunner;
using kelvane::CommandScriptRunner;
using kelvane::HelperInstaller;
using kelvane::HelperInstallerError;
using kelvane::test::readFile;
using kelvane::test::ScopedEnv;
using kelvane::test::TempDir;
namespace fs = std::filesystem;

using Kind = HelperInstallerError::Kind;

void writeFile(const fs::path& path, const std::string& text, fs::perms perms = fs::perms(0644)) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    fs::permissions(path, perms);
}

std::vector<std::string> entriesOf(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    return names;
}

// Calls a function for each run and records the scripts.
class FakeRunner final : public AdminScriptRunner {
public:
    explicit FakeRunner(std::function<AdminScriptResult(const std::string&)> onRun, bool prompts = false)
        : onRun_(std::move(onRun)), prompts_(prompts) {}
    AdminScriptResult run(const std::string& script) const override {
        scripts.push_back(script);
        return onRun_(script);
    }
    bool promptsForAuthorization() const override { return prompts_; }
    mutable std::vector<std::string> scripts;

private:
    std::function<AdminScriptResult(const std::string&)> onRun_;
    bool prompts_;
};

AdminScriptResult exited(int status, std::string err = {}, bool dismissed = false) {
    AdminScriptResult result;
    result.exitStatus = status;
    result.standardError = std::move(err);
    result.authorizationDismissed = dismissed;
    return result;
}

// ---------------------------------------------------------------- texts

TEST(HelperInstaller, PropertyListIsByteExact) {
    ScopedEnv root("KELVANE_ROOT", "");
    EXPECT_EQ(HelperInstaller::propertyListText(),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "    <key>Label</key>\n"
              "    <string>app.vantrel.kelvane.helper</string>\n"
              "    <key>ProgramArguments</key>\n"
              "    <array>\n"
              "        <string>/Library/Application Support/Kelvane/kelvane-helper</string>\n"
              "    </array>\n"
              "    <key>RunAtLoad</key>\n"
              "    <true/>\n"
              "    <key>KeepAlive</key>\n"
              "    <true/>\n"
              "    <key>StandardErrorPath</key>\n"
              "    <string>/var/log/kelvane-helper.log</string>\n"
              "</dict>\n"
              "</plist>");
}

TEST(HelperInstaller, PropertyListUnderAnyRootReadsBackAsWritten) {
    // A root holding XML's special characters is escaped, and launchd (here
    // its stand-in) reads back exactly the paths the installer meant.
    ScopedEnv root("KELVANE_ROOT", "/tmp/R&D <Lab's>");
    const auto job = kelvane::launchd::parseJob(HelperInstaller::propertyListText());
    EXPECT_EQ(job.label, "app.vantrel.kelvane.helper");
    EXPECT_EQ(job.programArguments,
              std::vector<std::string>{"/tmp/R&D <Lab's>/Library/Application Support/Kelvane/kelvane-helper"});
    EXPECT_TRUE(job.runAtLoad);
    EXPECT_TRUE(job.keepAlive);
    EXPECT_EQ(job.standardErrorPath, "/tmp/R&D <Lab's>/var/log/kelvane-helper.log");
}

TEST(HelperInstaller, RootOwnerNamesGroupZero) {
    const std::string owner = HelperInstaller::rootOwner();
    ASSERT_EQ(owner.rfind("root:", 0), 0u) << owner;
    const std::string group = owner.substr(5);
    const ::group* entry = getgrnam(group.c_str());
    ASSERT_NE(entry, nullptr) << group;
    EXPECT_EQ(entry->gr_gid, 0u);
}

TEST(HelperInstaller, ShellQuotingSurvivesTheShell) {
    const std::vector<std::string> texts = {
        "", "plain", "Lab's Apps", "''", "'", "a b\tc\nd", "$HOME `id` $(id) \"q\" \\ * ? ; & | < > ! #",
    };
    for (const auto& text : texts) {
        const auto result = CommandScriptRunner::asRoot().run("printf '%s' " + HelperInstaller::shellQuoted(text));
        EXPECT_EQ(result.standardOutput, text) << HelperInstaller::shellQuoted(text);
    }
    EXPECT_EQ(HelperInstaller::shellQuoted("Lab's"), "'Lab'\\''s'");
}

// The script's filter of what the daemon said, run by the shell as the
// script runs it: the same rule as the programs' own.
std::string scriptPrinted(const std::string& bytes) {
    const auto result = CommandScriptRunner::asRoot().run(HelperInstaller::printableFunction() + "printf '%s' " +
                                                          HelperInstaller::shellQuoted(bytes) + " | printable");
    EXPECT_EQ(result.exitStatus, 0) << result.standardError;
    return result.standardOutput;
}

TEST(HelperInstaller, TheScriptsFilterLeavesOutControlsAndJoinsNothing) {
    const std::string fffd = "\xef\xbf\xbd";
    const struct {
        std::string bytes;
        std::string printed;
    } cases[] = {
        {"", ""},
        {"Failed to open AppleSMC: no device", "Failed to open AppleSMC: no device"},
        {"\x1b]0;title\x07 tab\tline\nfeed\r \x7f", "]0;title tablinefeed "},
        // Nothing left out joins its neighbours into a control.
        {"\xc2\xc2\x80\x9b", fffd + fffd},
        {"\xc2\x01\x9b", fffd + fffd},
        {"\xc2\n\x9b" "2J", fffd + fffd + "2J"},
        {"raw \x9b" "31m and \xc2\x9b" "31m", "raw " + fffd + "31m and 31m"},
        {"evil\xe2\x80\xae" "txt.exe \xe2\x81\xa6\xe2\x80\x8f\xd8\x9c", "eviltxt.exe "},
        // A stray byte costs one character.
        {"bad \xff\xfe, cut \xe2\x82", "bad " + fffd + fffd + ", cut " + fffd + fffd},
        {"overlong \xc0\xaf \xe0\x80\xaf surrogate \xed\xa0\x80 past \xf4\x90\x80\x80",
         "overlong " + fffd + fffd + " " + fffd + fffd + fffd + " surrogate " + fffd + fffd + fffd + " past " + fffd +
             fffd + fffd + fffd},
        {"kept: caf\xc3\xa9 \xe9\xa3\x8e \xf0\x9f\x8c\xa1 \xef\xbf\xbd \xe2\x80\x8d \xf4\x8f\xbf\xbf",
         "kept: caf\xc3\xa9 \xe9\xa3\x8e \xf0\x9f\x8c\xa1 \xef\xbf\xbd \xe2\x80\x8d \xf4\x8f\xbf\xbf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(scriptPrinted(c.bytes), c.printed + "\n");
    }
}

// Byte strings drawn from where sequences start, end or turn into
// controls: the script and the programs print the same.
TEST(HelperInstaller, TheScriptsFilterAgreesWithThePrograms) {
    const unsigned char edges[] = {0x01, 0x09, 0x0A, 0x0D, 0x1B, 0x20, 0x41, 0x7F, 0x80, 0x85, 0x8E, 0x8F, 0x90,
                                   0x9B, 0x9C, 0x9F, 0xA0, 0xA6, 0xAA, 0xAE, 0xBF, 0xC0, 0xC2, 0xD8, 0xDF, 0xE0,
                                   0xE2, 0xED, 0xEF, 0xF0, 0xF1, 0xF4, 0xF5, 0xFF};
    std::mt19937 random(56);
    std::uniform_int_distribution<std::size_t> length(1, 10);
    std::uniform_int_distribution<std::size_t> edge(0, std::size(edges) - 1);
    std::vector<std::string> texts;
    std::string script = HelperInstaller::printableFunction();
    for (int i = 0; i < 300; ++i) {
        std::string text;
        for (std::size_t n = length(random); n > 0; --n) text.push_back(static_cast<char>(edges[edge(random)]));
        script += "printf '%s' " + HelperInstaller::shellQuoted(text) + " | printable\n";
        texts.push_back(text);
    }
    const auto result = CommandScriptRunner::asRoot().run(script);
    ASSERT_EQ(result.exitStatus, 0) << result.standardError;
    std::istringstream printed(result.standardOutput);
    for (const auto& text : texts) {
        std::string line;
        ASSERT_TRUE(std::getline(printed, line));
        EXPECT_EQ(line, kelvane::withoutControlCharacters(text)) << testing::PrintToString(text);
    }
}

// ---------------------------------------------------------------- locating

TEST(HelperInstaller, LocatesTheBundledHelperInOrder) {
    TempDir dir;
    const fs::path prefix = dir / "Lab's Apps";
    const std::string app = (prefix / "bin/Kelvane").string();
    const fs::path packaged = prefix / "libexec/kelvane/kelvane-helper";
    const fs::path beside = prefix / "bin/kelvane-helper";
    const fs::path development = dir / "build/daemon/kelvane-helper";
    const auto exec = fs::perms(0755);
    writeFile(app, "#!/bin/sh\n", exec);
    writeFile(development, "#!/bin/sh\n", exec);

    // Nothing in the bundle: the development build's daemon, if any.
    EXPECT_EQ(HelperInstaller::locateBundledHelper(app, development.string()), development.string());
    EXPECT_EQ(HelperInstaller::locateBundledHelper(app, ""), std::nullopt);
    // No executable path: no bundle, nothing at all.
    EXPECT_EQ(HelperInstaller::locateBundledHelper("", development.string()), std::nullopt);

    // Beside the application; a non-executable file in the packaged place is skipped.
    writeFile(beside, "#!/bin/sh\n", exec);
    writeFile(packaged, "#!/bin/sh\n", fs::perms(0644));
    EXPECT_EQ(HelperInstaller::locateBundledHelper(app, development.string()), beside.string());

    // The packaged place wins once it holds an executable file; a folder does not count.
    fs::permissions(packaged, exec);
    EXPECT_EQ(HelperInstaller::locateBundledHelper(app, development.string()), packaged.string());
    fs::remove(packaged);
    fs::create_directories(packaged);
    EXPECT_EQ(HelperInstaller::locateBundledHelper(app, development.string()), beside.string());
}

#ifdef KELVANE_EXPECT_BUILD_TREE_HELPER
TEST(HelperInstaller, DevelopmentBuildFindsTheBuildTreeDaemon) {
    // This test program has no daemon beside it, so the build tree's is found.
    EXPECT_EQ(HelperInstaller::locateBundledHelper(), std::string(KELVANE_EXPECT_BUILD_TREE_HELPER));
}
#endif

// ---------------------------------------------------------------- errors

TEST(HelperInstaller, ErrorTexts) {
    EXPECT_STREQ(HelperInstallerError::bundledHelperMissing().what(), "Could not locate embedded kelvane-helper binary.");
    EXPECT_STREQ(HelperInstallerError::authorizationCancelled().what(), "Administrator authorization was cancelled.");
    const auto failed = HelperInstallerError::executionFailed("cp: boom");
    EXPECT_EQ(failed.errorDescription(), "cp: boom");
    EXPECT_EQ(failed.message(), "cp: boom");
    EXPECT_EQ(failed.kind(), Kind::executionFailed);
}

TEST(HelperInstaller, ClassifiesTheScriptOutcome) {
    const struct {
        AdminScriptResult result;
        std::optional<Kind> kind;  // none: success
        std::string text;
    } cases[] = {
        {exited(0), std::nullopt, ""},
        {exited(0, "warning only\n"), std::nullopt, ""},
        {exited(1, "execution error: User canceled. (-128)\n"), Kind::authorizationCancelled,
         "Administrator authorization was cancelled."},
        {exited(1, "Operation CANCELLED by the user"), Kind::authorizationCancelled,
         "Administrator authorization was cancelled."},
        {exited(1, "request canceled"), Kind::authorizationCancelled, "Administrator authorization was cancelled."},
        {exited(126, "Error executing command as another user: Request dismissed\n", true),
         Kind::authorizationCancelled, "Administrator authorization was cancelled."},
        {exited(127, "Error executing command as another user: Not authorized\n"), Kind::executionFailed,
         "Error executing command as another user: Not authorized"},
        {exited(1, " \t cp: /x: Permission denied\r\n\n"), Kind::executionFailed, "cp: /x: Permission denied"},
        {exited(1, "chown: invalid group\nsecond line\n"), Kind::executionFailed,
         "chown: invalid group\nsecond line"},
        {exited(1, "caf\xc3\xa9 failed"), Kind::executionFailed, "caf\xc3\xa9 failed"},
        // A byte that is not UTF-8 costs one character, not the reason.
        {exited(1, "bad \xff\xfe bytes"), Kind::executionFailed, "bad \xef\xbf\xbd\xef\xbf\xbd bytes"},
        {exited(1, "cut \xe2\x82\n"), Kind::executionFailed, "cut \xef\xbf\xbd\xef\xbf\xbd"},
        {exited(3, "rm: /r\xedoot\n"), Kind::helperDidNotStart,
         "The helper daemon did not start, and nothing was left installed. Reason: rm: /r\xef\xbf\xbdoot"},
        {exited(1, ""), Kind::executionFailed, ""},
        {exited(137, "   \n"), Kind::executionFailed, ""},
        // The daemon ended as it started, and its files went with it: its
        // last word follows.
        {exited(3, "Another daemon is running on /x.sock; exiting.\n"), Kind::helperDidNotStart,
         "The helper daemon did not start, and nothing was left installed. Reason: Another daemon is running on "
         "/x.sock; exiting."},
        {exited(3, ""), Kind::helperDidNotStart, "The helper daemon did not start, and nothing was left installed."},
    };
    for (const auto& c : cases) {
        const std::string label = testing::PrintToString(c.result.standardError);
        if (!c.kind) {
            EXPECT_NO_THROW(HelperInstaller::checkScriptResult(c.result)) << label;
            continue;
        }
        try {
            HelperInstaller::checkScriptResult(c.result);
            ADD_FAILURE() << "no error for " << label;
        } catch (const HelperInstallerError& error) {
            EXPECT_EQ(error.kind(), *c.kind) << label;
            EXPECT_EQ(std::string(error.what()), c.text) << label;
        }
    }
}

TEST(HelperInstaller, AMissingAdministratorPromptIsSaidPlainly) {
    TempDir dir;
    ScopedEnv tmpdir("TMPDIR", dir.path().string());
    // The prompt's program is not there: what is missing and what to do,
    // with the system's own words kept for the log.
    const CommandScriptRunner noPkexec({(dir / "no-pkexec").string(), "/bin/sh", "-c"}, true);
    try {
        HelperInstaller::uninstall(noPkexec);
        ADD_FAILURE() << "no error without the administrator prompt";
    } catch (const HelperInstallerError& error) {
        EXPECT_EQ(error.kind(), Kind::administratorPromptUnavailable);
        EXPECT_EQ(std::string(error.what()),
                  "The administrator prompt is missing: pkexec is not installed. Run Kelvane as root, or install the "
                  "polkit agent (the pkexec package).");
        EXPECT_NE(error.message().find("No such file or directory"), std::string::npos) << error.message();
    }
    // No agent to show the prompt: pkexec's 127 with its own wording.
    const FakeRunner noAgent(
        [](const std::string&) {
            return exited(127, "Error executing command as another user: No authentication agent found.\n");
        },
        true);
    try {
        HelperInstaller::install("/src/kelvane-helper", noAgent);
        ADD_FAILURE() << "no error without a polkit agent";
    } catch (const HelperInstallerError& error) {
        EXPECT_EQ(error.kind(), Kind::administratorPromptUnavailable);
        EXPECT_NE(std::string(error.what()).find("no polkit agent is running"), std::string::npos) << error.what();
        EXPECT_EQ(error.message(), "Error executing command as another user: No authentication agent found.");
    }
    // Without a prompt in between, a program that cannot start stays the
    // system's error, and a 127 is the script's own failure.
    EXPECT_THROW(HelperInstaller::uninstall(CommandScriptRunner({(dir / "no-sh").string(), "-c"}, false)),
                 std::system_error);
    const FakeRunner plain127([](const std::string&) { return exited(127, "No authentication agent found"); });
    try {
        HelperInstaller::uninstall(plain127);
        ADD_FAILURE();
    } catch (const HelperInstallerError& error) {
        EXPECT_EQ(error.kind(), Kind::executionFailed);
    }
}

// ---------------------------------------------------------------- temporary file

class InstallerTempFolder : public ::testing::Test {
protected:
    fs::path tmp() const { return dir_ / "tmp"; }
    void SetUp() override { fs::create_directories(tmp()); }

    TempDir dir_;
    ScopedEnv tmpdir_{"TMPDIR", (dir_ / "tmp").string()};
    ScopedEnv root_{"KELVANE_ROOT", (dir_ / "root").string()};
};

TEST_F(InstallerTempFolder, ScriptSeesTheFreshPropertyListAndItIsRemovedAfterwards) {
    const std::regex name("app\\.vantrel\\.kelvane\\.helper-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                          "[0-9A-F]{12}\\.plist");
    std::vector<std::string> seen;
    FakeRunner runner([&](const std::string& script) {
        const auto names = entriesOf(tmp());
        EXPECT_EQ(names.size(), 1u);
        for (const auto& n : names) {
            EXPECT_TRUE(std::regex_match(n, name)) << n;
            EXPECT_EQ(readFile(tmp() / n), HelperInstaller::propertyListText());
            EXPECT_EQ(fs::status(tmp() / n).permissions() & fs::perms::all, fs::perms(0644));
            EXPECT_EQ(script, HelperInstaller::installScript("/src/kelvane-helper", (tmp() / n).string()));
            seen.push_back(n);
        }
        return exited(0);
    });
    HelperInstaller::install("/src/kelvane-helper", runner);
    HelperInstaller::install("/src/kelvane-helper", runner);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0], seen[1]);  // a fresh name each time
    EXPECT_TRUE(entriesOf(tmp()).empty());
}

TEST_F(InstallerTempFolder, EveryFailureRemovesTheTemporaryFileAndIsRethrown) {
    const FakeRunner cancelled([](const std::string&) { return exited(126, "dismissed", true); });
    const FakeRunner failing([](const std::string&) { return exited(1, "cp: no space left\n"); });
    const FakeRunner unstartable([](const std::string&) -> AdminScriptResult {
        throw std::system_error(ENOENT, std::generic_category(), "cannot start /usr/bin/pkexec");
    });

    try {
        HelperInstaller::install("/src/kelvane-helper", cancelled);
        ADD_FAILURE();
    } catch (const HelperInstallerError& error) {
        EXPECT_EQ(error.kind(), Kind::authorizationCancelled);
    }
    EXPECT_TRUE(entriesOf(tmp()).empty());

    try {
        HelperInstaller::install("/src/kelvane-helper", failing);
        ADD_FAILURE();
    } catch (const HelperInstallerError& error) {
        EXPECT_EQ(error.kind(), Kind::executionFailed);
        EXPECT_STREQ(error.what(), "cp: no space left");
    }
    EXPECT_TRUE(entriesOf(tmp()).empty());

    EXPECT_THROW(HelperInstaller::install("/src/kelvane-helper", unstartable), std::system_error);
    EXPECT_TRUE(entriesOf(tmp()).empty());
}

TEST_F(InstallerTempFolder, NothingRunsWithoutADaemonOrAWritablePropertyList) {
    FakeRunner runner([](const std::string&) { return exited(0); });
    try {
        HelperInstaller::install(std::nullopt, runner);
        ADD_FAILURE();
    } catch (const HelperInstallerError& error) {
        EXPECT_EQ(error.kind(), Kind::bundledHelperMissing);
    }

    ScopedEnv missing("TMPDIR", (dir_ / "no such folder").string());
    EXPECT_THROW(HelperInstaller::install("/src/kelvane-helper", runner), std::system_error);
    EXPECT_TRUE(runner.scripts.empty());
    EXPECT_TRUE(entriesOf(tmp()).empty());
}

// ---------------------------------------------------------------- through a real shell

// Runs the scripts with /bin/sh on a fresh root (no Library at all) and a
// PATH of shims that record every command's arguments and then do the real
// work, except launchctl and sleep, which only record. launchctl fails its
// first bootstrap, or every one with SHIM_BOOTSTRAP=fail, and answers
// bootout with SHIM_BOOTOUT (113, not loaded, unless set). Its job runs for
// good, or, with SHIM_DAEMON_SAYS, logs that at its bootstrap (to a regular
// log only) and ends; with SHIM_LOG_BECOMES_LINK_TO its bootstrap replaces
// the log by a link to that file.
class InstallerShims : public ::testing::Test {
protected:
    void SetUp() override {
        // The scripts give the files to root, as only root can.
        if (geteuid() != 0) GTEST_SKIP() << "needs root";
        fs::create_directories(shims());
        fs::create_directories(dir_ / "tmp");
        fs::create_directories(root());
        const std::string record =
            "#!/bin/sh\n{ printf '%s' \"${0##*/}\"; for a in \"$@\"; do printf '|%s' \"$a\"; done; printf '\\n'; } "
            ">> \"$SHIM_LOG\"\n";
        for (const char* tool : {"mkdir", "mktemp", "cp", "mv", "chown", "chmod", "rm", "rmdir"})
            writeFile(shims() / tool, record + "exec /bin/" + tool + " \"$@\"\n", fs::perms(0755));
        writeFile(shims() / "sleep", record, fs::perms(0755));
        // What the wait for the daemon reads its log and socket with.
        for (const char* tool : {"ls", "sed", "tail", "stat", "dd", "tr"})
            writeFile(shims() / tool, "#!/bin/sh\nexec /bin/" + std::string(tool) + " \"$@\"\n", fs::perms(0755));
        writeFile(shims() / "launchctl",
                  record +
                      "if [ \"$1\" = bootstrap ] && { [ \"$SHIM_BOOTSTRAP\" = fail ] || [ ! -e \"$SHIM_LOG.bootstrapped\" ]; }; "
                      "then\n"
                      "  : > \"$SHIM_LOG.bootstrapped\"; echo 'Bootstrap failed: 5: Input/output error' >&2; exit 5\nfi\n"
                      "log=\"$KELVANE_ROOT/var/log/kelvane-helper.log\"\n"
                      "if [ \"$1\" = bootstrap ] && [ -n \"$SHIM_DAEMON_SAYS\" ] && [ ! -L \"$log\" ] && [ ! -p \"$log\" ]; then\n"
                      "  printf '%s\\n' \"$SHIM_DAEMON_SAYS\" >> \"$log\"\nfi\n"
                      "if [ \"$1\" = bootstrap ] && [ -n \"$SHIM_LOG_BECOMES_LINK_TO\" ]; then\n"
                      "  /bin/rm -f \"$log\"; /bin/ln -s \"$SHIM_LOG_BECOMES_LINK_TO\" \"$log\"\nfi\n"
                      "if [ \"$1\" = print ]; then [ -n \"$SHIM_DAEMON_SAYS\" ] || printf '\\tpid = 4242\\n'; exit 0; fi\n"
                      "if [ \"$1\" = bootout ]; then s=${SHIM_BOOTOUT:-113}; [ \"$s\" = 0 ] || echo \"Boot-out failed: $s\" >&2; "
                      "exit \"$s\"; fi\n",
                  fs::perms(0755));
    }

    fs::path shims() const { return dir_ / "shims"; }
    fs::path root() const { return dir_ / "Lab's Apps"; }
    fs::path folder() const { return root() / "Library/Application Support/Kelvane"; }
    fs::path binary() const { return folder() / "kelvane-helper"; }
    fs::path plist() const { return root() / "Library/LaunchDaemons/app.vantrel.kelvane.helper.plist"; }
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream in(dir_ / "calls.log");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::vector<std::string> launchctlCalls() const {
        std::vector<std::string> lines;
        for (const auto& call : calls())
            if (call.rfind("launchctl|", 0) == 0) lines.push_back(call);
        return lines;
    }
    // What an install that gets as far as starting the job asks of launchctl,
    // the looks at the job while it starts left aside: the old job stopped,
    // the label enabled, the bootstrap (which the shim fails once) and the
    // kickstart.
    std::vector<std::string> launchctlUpToTheStart() const {
        return {"launchctl|bootout|" + kLabel, "launchctl|enable|" + kLabel,
                "launchctl|bootstrap|system|" + plist().string(), "launchctl|bootstrap|system|" + plist().string(),
                "launchctl|kickstart|-k|" + kLabel};
    }
    static inline const std::string kLabel = "system/app.vantrel.kelvane.helper";
    // The error a failing script ends with.
    HelperInstallerError failure(const std::function<void()>& run) {
        try {
            run();
        } catch (const HelperInstallerError& error) {
            return error;
        }
        ADD_FAILURE() << "the script reported success";
        return HelperInstallerError::executionFailed("");
    }
    void installFrom(const fs::path& source) { HelperInstaller::install(source.string(), CommandScriptRunner::asRoot()); }
    void uninstall() { HelperInstaller::uninstall(CommandScriptRunner::asRoot()); }

    TempDir dir_;
    ScopedEnv path_{"PATH", (dir_ / "shims").string()};
    ScopedEnv log_{"SHIM_LOG", (dir_ / "calls.log").string()};
    ScopedEnv tmpdir_{"TMPDIR", (dir_ / "tmp").string()};
    ScopedEnv rootEnv_{"KELVANE_ROOT", (dir_ / "Lab's Apps").string()};
};

TEST_F(InstallerShims, InstallOnAFreshRootCopiesFromAQuotedPathAndRetriesBootstrap) {
    const fs::path source = dir_ / "opt/it's here/kelvane-helper";
    writeFile(source, "#!/bin/sh\necho helper\n", fs::perms(0700));
    ASSERT_FALSE(fs::exists(root() / "Library"));
    installFrom(source);

    EXPECT_EQ(readFile(binary()), "#!/bin/sh\necho helper\n");
    EXPECT_EQ(fs::status(binary()).permissions() & fs::perms::all, fs::perms(0755));
    EXPECT_EQ(readFile(plist()), HelperInstaller::propertyListText());
    EXPECT_EQ(fs::status(plist()).permissions() & fs::perms::all, fs::perms(0644));
    EXPECT_TRUE(HelperInstaller::isPlistInstalled());
    // Nothing staged is left, and the folders launchd writes the log into
    // and the daemon its socket are there.
    EXPECT_EQ(entriesOf(folder()), std::vector<std::string>{"kelvane-helper"});
    EXPECT_TRUE(fs::is_directory(root() / "var/log"));
    EXPECT_TRUE(fs::is_directory(root() / "var/run"));
    EXPECT_TRUE(entriesOf(dir_ / "tmp").empty());

    // The wait for the daemon looks at the job until it has been up a while.
    std::vector<std::string> launchctl = launchctlCalls();
    EXPECT_GT(std::erase(launchctl, "launchctl|print|" + kLabel), 1u);
    EXPECT_EQ(launchctl, launchctlUpToTheStart());
    const auto recorded = calls();
    // Copied onto a name made afresh in the install folder, not a fixed one.
    const std::string staged = "cp|" + source.string() + "|" + folder().string() + "/.kelvane-helper.";
    EXPECT_TRUE(std::any_of(recorded.begin(), recorded.end(), [&](const std::string& call) {
        return call.rfind(staged, 0) == 0 && call.size() == staged.size() + 6;
    })) << testing::PrintToString(recorded);
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), "sleep|0.5"), recorded.end());
}

// Where another user can write into the helper's folders (a root tree they
// own), a link they plant must not make root write wherever it points.
TEST_F(InstallerShims, LinksPlantedAtTheOldStagingNamesAreNotWrittenThrough) {
    const fs::path source = dir_ / "kelvane-helper";
    writeFile(source, "#!/bin/sh\necho helper\n", fs::perms(0755));
    const fs::path secretA = dir_ / "secret-a";
    const fs::path secretB = dir_ / "secret-b";
    writeFile(secretA, "root's own a\n", fs::perms(0600));
    writeFile(secretB, "root's own b\n", fs::perms(0600));
    fs::create_directories(folder());
    fs::create_directories(plist().parent_path());
    fs::create_symlink(secretA, binary().string() + ".new");
    fs::create_symlink(secretB, folder() / "app.vantrel.kelvane.helper.plist.new");

    installFrom(source);
    for (const auto& secret : {secretA, secretB}) {
        EXPECT_EQ(readFile(secret), "root's own " + std::string(secret == secretA ? "a" : "b") + "\n");
        EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms(0600)) << secret;
    }
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(binary())));
    EXPECT_EQ(readFile(binary()), "#!/bin/sh\necho helper\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(plist())));
    EXPECT_EQ(readFile(plist()), HelperInstaller::propertyListText());
}

TEST_F(InstallerShims, ALinkWhereTheHelperBelongsIsRefused) {
    const fs::path source = dir_ / "kelvane-helper";
    writeFile(source, "#!/bin/sh\n", fs::perms(0755));
    const fs::path elsewhere = dir_ / "elsewhere";
    const fs::path secret = dir_ / "secret";
    const std::vector<fs::path> places = {folder(), binary(), plist().parent_path(), plist()};
    for (const auto& place : places) {
        fs::remove_all(root());
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        writeFile(secret, "root's own\n", fs::perms(0600));
        fs::create_directories(place.parent_path());
        const bool folderPlace = place == folder() || place == plist().parent_path();
        fs::create_symlink(folderPlace ? elsewhere : secret, place);

        const auto error = failure([&] { installFrom(source); });
        EXPECT_EQ(std::string(error.what()),
                  place.string() + " is a symbolic link, which the installer does not write through. Nothing was "
                                   "installed.");
        EXPECT_TRUE(fs::is_empty(elsewhere)) << place;
        EXPECT_EQ(readFile(secret), "root's own\n") << place;
        EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms(0600)) << place;
        EXPECT_TRUE(fs::is_symlink(place)) << place;
    }
    EXPECT_TRUE(launchctlCalls().empty()) << "the running daemon was touched";
}

TEST_F(InstallerShims, AFailedCopyLeavesAnEarlierInstallationAsItWas) {
    writeFile(binary(), "old daemon", fs::perms(0755));
    writeFile(plist(), "old list");
    const auto error = failure([&] { installFrom(dir_ / "missing/kelvane-helper"); });
    EXPECT_EQ(error.kind(), Kind::executionFailed);
    EXPECT_NE(std::string(error.what()).find("No such file or directory"), std::string::npos) << error.what();
    EXPECT_NE(std::string(error.what()).find("Nothing was installed."), std::string::npos) << error.what();
    EXPECT_EQ(readFile(binary()), "old daemon");
    EXPECT_EQ(readFile(plist()), "old list");
    EXPECT_EQ(entriesOf(folder()), std::vector<std::string>{"kelvane-helper"});
    EXPECT_TRUE(launchctlCalls().empty()) << "the running daemon was touched";
    EXPECT_TRUE(entriesOf(dir_ / "tmp").empty());
}

// Whatever folders a failed installation made go again, and only those.
TEST_F(InstallerShims, AFailedCopyTakesAwayTheFoldersItMadeAndNoOthers) {
    const struct {
        const char* name;
        std::vector<std::string> there;  // empty folders below the root before
    } cases[] = {
        {"a fresh root", {}},
        {"the tops there already", {"Library", "var"}},
        {"some there already", {"Library/Application Support", "var/run"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root());
        fs::create_directories(root());
        for (const auto& folder : c.there) fs::create_directories(root() / folder);
        const auto error = failure([&] { installFrom(dir_ / "missing/kelvane-helper"); });
        EXPECT_EQ(error.kind(), Kind::executionFailed);
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(root()))
            left.push_back(fs::relative(entry.path(), root()).string());
        std::vector<std::string> expected;
        for (const auto& folder : c.there) {
            for (fs::path at = folder; !at.empty(); at = at.parent_path()) expected.push_back(at.string());
        }
        std::sort(left.begin(), left.end());
        std::sort(expected.begin(), expected.end());
        expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
        EXPECT_EQ(left, expected);
    }
}

TEST_F(InstallerShims, AFailedStartRemovesWhatWasInstalled) {
    ScopedEnv failing("SHIM_BOOTSTRAP", "fail");
    const fs::path source = dir_ / "kelvane-helper";
    writeFile(source, "#!/bin/sh\n", fs::perms(0755));
    const auto error = failure([&] { installFrom(source); });
    EXPECT_EQ(error.kind(), Kind::executionFailed);
    // Once, though it was tried twice.
    EXPECT_EQ(std::string(error.what()),
              "Bootstrap failed: 5: Input/output error\nThe helper did not start; the files installed for it were "
              "removed.");
    EXPECT_FALSE(HelperInstaller::isPlistInstalled());
    // Nor is any folder it made for them left.
    EXPECT_TRUE(fs::is_empty(root()));
    // The job is stopped again, should the failed start have loaded it.
    EXPECT_EQ(launchctlCalls().back(), "launchctl|bootout|system/app.vantrel.kelvane.helper");
}

// Launchd would start a daemon that ends as it starts again and again: it
// is taken away, and what it said last since it was started is the reason.
TEST_F(InstallerShims, ADaemonThatEndsAsItStartsIsTakenAwayWithItsReason) {
    const fs::path source = dir_ / "kelvane-helper";
    writeFile(source, "#!/bin/sh\n", fs::perms(0755));
    writeFile(root() / "var/log/kelvane-helper.log", "2026-01-01 09:00:00.000 [kelvane-helper] An earlier run ended\n");
    ScopedEnv says("SHIM_DAEMON_SAYS",
                   "2026-01-02 10:00:00.000 [kelvane-helper] Released the fans\n"
                   "2026-01-02 10:00:00.001 [kelvane-helper] Failed to open AppleSMC: no device");
    const auto error = failure([&] { installFrom(source); });
    EXPECT_EQ(error.kind(), Kind::helperDidNotStart);
    EXPECT_EQ(error.message(), "Failed to open AppleSMC: no device");
    EXPECT_EQ(std::string(error.what()),
              "The helper daemon did not start, and nothing was left installed. Reason: Failed to open AppleSMC: no "
              "device");
    EXPECT_FALSE(fs::exists(folder()));
    EXPECT_FALSE(fs::exists(plist().parent_path()));
    // The start watched is the one left after the kickstart, and nothing
    // starts it again once it is found ended.
    std::vector<std::string> launchctl = launchctlCalls();
    const auto kickstart = std::find(launchctl.begin(), launchctl.end(), "launchctl|kickstart|-k|" + kLabel);
    EXPECT_LT(kickstart, std::find(launchctl.begin(), launchctl.end(), "launchctl|print|" + kLabel));
    EXPECT_GE(std::erase(launchctl, "launchctl|print|" + kLabel), 1u);
    std::vector<std::string> expected = launchctlUpToTheStart();
    expected.push_back("launchctl|bootout|" + kLabel);
    EXPECT_EQ(launchctl, expected);
}

// Root reads the log of a daemon that ended as it started only as a regular
// file, never more than its end, and hands on its words without the control
// characters that would act on a terminal.
TEST_F(InstallerShims, TheDaemonsLogIsReadOnlyAsARegularFileAndItsWordsWithoutControlCharacters) {
    const fs::path source = dir_ / "kelvane-helper";
    writeFile(source, "#!/bin/sh\n", fs::perms(0755));
    const fs::path log = root() / "var/log/kelvane-helper.log";
    const fs::path secret = dir_ / "secret";
    writeFile(secret, "2026-01-02 10:00:00.000 [kelvane-helper] root's own words\n", fs::perms(0600));
    const std::string fffd = "\xef\xbf\xbd";
    const struct {
        const char* name;
        std::function<void()> plant;
        std::string daemonSays;
        std::string linkAtStart;  // the log becomes a link to it when the job is loaded
        std::string reason;
    } cases[] = {
        {"a line with escape sequences", [] {},
         "2026-01-02 10:00:00.001 [kelvane-helper] Failed\x1b]0;pwned\x07 to open\x1b[2J AppleSMC\r\xc2\x9b" "31m",
         "", "Failed]0;pwned to open[2J AppleSMC31m"},
        // Bytes that are not UTF-8 cost a character each, not the reason, and
        // what is left out joins nothing into a control.
        {"a line with stray bytes", [] {},
         "2026-01-02 10:00:00.001 [kelvane-helper] Failed \xc2\xc2\x80\x9b\xc2\x01\x9b on /r\xffoot/\xe2\x80\xae"
         "gnp.exe",
         "", "Failed " + fffd + fffd + fffd + fffd + " on /r" + fffd + "oot/gnp.exe"},
        {"a link put at the log's name", [] {}, "gone", secret.string(), ""},
        {"a FIFO at the log's name", [&] { ASSERT_EQ(mkfifo(log.c_str(), 0644), 0); }, "gone", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root());
        fs::create_directories(log.parent_path());
        c.plant();
        ScopedEnv says("SHIM_DAEMON_SAYS", c.daemonSays);
        ScopedEnv link("SHIM_LOG_BECOMES_LINK_TO", c.linkAtStart);
        // A script that blocks for good is ended, and fails the test.
        const auto error = failure([&] {
            HelperInstaller::install(source.string(),
                                     CommandScriptRunner({"/usr/bin/timeout", "60", "/bin/sh", "-c"}, false));
        });
        EXPECT_EQ(error.kind(), Kind::helperDidNotStart) << error.what();
        EXPECT_EQ(error.message(), c.reason);
        EXPECT_FALSE(fs::exists(folder()));
        EXPECT_FALSE(fs::exists(plist()));
    }
    EXPECT_TRUE(fs::is_fifo(log));
}

// Where a user other than root and the root tree's owner can change a folder
// on the way to where root writes, nothing runs and nothing is written.
// (launchd's own state folder is launchctl's to refuse.)
TEST_F(InstallerShims, AFolderOthersCanWriteIsRefusedBeforeAnythingIsWritten) {
    const fs::path source = dir_ / "kelvane-helper";
    writeFile(source, "#!/bin/sh\n", fs::perms(0755));
    const fs::path safe = dir_ / "safe";
    const std::string openly = " can be written by others than its owner (mode 777)";
    const std::string byInheritance =
        " lets others than root write what is made in it, through its default ACL (user 65534, mode 755)";
    const struct {
        const char* name;
        fs::path open;           // made, and given mode 777, or else:
        std::string defaultAcl;  // this default ACL, which what root makes in it inherits
        fs::path linked;         // when set: made a link to a safe folder, in `open`
        fs::path there;          // when set: made before
        std::string refusal;     // after the open folder's name
    } cases[] = {
        {"on the way to the helper's and the list's", root() / "Library", "", {}, {}, openly},
        {"the log's", root() / "var/log", "", {}, {}, openly},
        {"holding a link on the way to the log's", root() / "var", "", root() / "var/log", {}, openly},
        {"handing what is made to another user, above the helper's and the list's", root() / "Library",
         "u:nobody:rwx", {}, {}, byInheritance},
        {"handing what is made to another user, above the socket's", root() / "var", "u:nobody:rwx", {},
         root() / "var/log", byInheritance},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root());
        fs::remove_all(safe);
        if (!c.there.empty()) fs::create_directories(c.there);
        fs::create_directories(c.open);
        fs::create_directories(safe);
        if (c.defaultAcl.empty()) {
            fs::permissions(c.open, fs::perms(0777));
        } else {
            const auto acl = kelvane::test::Process::run({"/usr/bin/setfacl", "-d", "-m", c.defaultAcl, c.open.string()});
            ASSERT_TRUE(acl.status && acl.status->exitedWith(0)) << acl.err;
        }
        if (!c.linked.empty()) fs::create_symlink(safe, c.linked);
        fs::remove(dir_ / "calls.log");
        const auto error = failure([&] { installFrom(source); });
        EXPECT_EQ(error.kind(), Kind::executionFailed);
        EXPECT_EQ(std::string(error.what()),
                  c.open.string() + c.refusal + ": root does not write below it. Nothing was installed.");
        EXPECT_TRUE(calls().empty()) << "the script ran";
        EXPECT_TRUE(entriesOf(dir_ / "tmp").empty());
        EXPECT_FALSE(fs::exists(folder()));
        EXPECT_TRUE(fs::is_empty(safe));
        EXPECT_TRUE(!c.linked.empty() || !c.there.empty() || fs::is_empty(c.open));
    }
}

TEST_F(InstallerShims, WithoutLaunchctlNothingIsInstalledOrRemoved) {
    fs::remove(shims() / "launchctl");
    const fs::path source = dir_ / "kelvane-helper";
    writeFile(source, "#!/bin/sh\n", fs::perms(0755));
    const auto install = failure([&] { installFrom(source); });
    EXPECT_EQ(std::string(install.what()),
              "launchctl, the service manager, was not found: the helper cannot be started. Nothing was installed.");
    EXPECT_FALSE(fs::exists(root() / "Library"));

    writeFile(binary(), "x", fs::perms(0755));
    writeFile(plist(), "x");
    const auto removal = failure([&] { uninstall(); });
    EXPECT_EQ(std::string(removal.what()),
              "launchctl, the service manager, was not found: the helper cannot be stopped. Nothing was removed.");
    EXPECT_TRUE(fs::exists(binary()));
    EXPECT_TRUE(fs::exists(plist()));
}

TEST_F(InstallerShims, UninstallRemovesTheFilesAndSucceedsWhenNothingIsInstalled) {
    // Nothing installed: the job is not loaded (113), and the folder's
    // removal fails, as they may.
    EXPECT_NO_THROW(uninstall());

    writeFile(binary(), "x", fs::perms(0755));
    writeFile(plist(), "x");
    // A socket file nobody answers on is the daemon's to replace; one that
    // answers belongs to a daemon still running. Neither is removed here.
    writeFile(root() / "var/run/kelvane.sock", "");
    {
        ScopedEnv stopped("SHIM_BOOTOUT", "0");
        EXPECT_NO_THROW(uninstall());
    }
    EXPECT_FALSE(fs::exists(folder()));
    EXPECT_FALSE(HelperInstaller::isPlistInstalled());
    EXPECT_TRUE(fs::exists(root() / "var/run/kelvane.sock"));

    // A folder with other files in it stays, without an error.
    writeFile(folder() / "notes.txt", "x");
    EXPECT_NO_THROW(uninstall());
    EXPECT_TRUE(fs::exists(folder() / "notes.txt"));
}

TEST_F(InstallerShims, AJobThatCannotBeStoppedIsAFailureAndKeepsItsFiles) {
    writeFile(binary(), "x", fs::perms(0755));
    writeFile(plist(), "x");
    ScopedEnv timedOut("SHIM_BOOTOUT", "60");
    const auto error = failure([&] { uninstall(); });
    EXPECT_EQ(error.kind(), Kind::executionFailed);
    EXPECT_EQ(std::string(error.what()), "Boot-out failed: 60\nThe helper's job could not be unloaded. Nothing was removed.");
    EXPECT_TRUE(fs::exists(binary()));
    EXPECT_TRUE(fs::exists(plist()));
}

TEST_F(InstallerShims, AFailedRemovalIsReported) {
    // A removal that fails must not be reported as success.
    writeFile(shims() / "rm", "#!/bin/sh\necho \"rm: cannot remove '$2': Operation not permitted\" >&2\nexit 1\n",
              fs::perms(0755));
    const auto error = failure([&] { uninstall(); });
    EXPECT_EQ(error.kind(), Kind::executionFailed);
    EXPECT_EQ(std::string(error.what()),
              "rm: cannot remove '" + plist().string() + "': Operation not permitted");
}

}  // namespace
