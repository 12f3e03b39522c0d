#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <system_error>

#include "installer/AdminScriptRunner.hpp"

namespace {

using kelvane::CommandScriptRunner;

TEST(AdminScriptRunner, ScriptReachesTheShellUnchangedAsOneArgument) {
    // Backslashes, double quotes, dollars and line breaks need no escaping
    // on the way: there is no shell or string literal before /bin/sh.
    const std::string script = "printf '%s|' 'a\\b\"c' \"$0\"\nprintf '%s' 'x y'";
    const auto result = CommandScriptRunner::asRoot().run(script);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput, "a\\b\"c|/bin/sh|x y");
    EXPECT_EQ(result.standardError, "");
}

TEST(AdminScriptRunner, ReportsStatusAndStandardError) {
    const struct {
        const char* script;
        int status;
        const char* err;
    } cases[] = {
        {"echo nope >&2; exit 3", 3, "nope\n"},
        {"exit 0", 0, ""},
        {"kill -9 $$", 128 + 9, ""},
        {"no-such-command-here", 127, nullptr},
    };
    for (const auto& c : cases) {
        const auto result = CommandScriptRunner::asRoot().run(c.script);
        EXPECT_EQ(result.exitStatus, c.status) << c.script;
        if (c.err != nullptr) {
            EXPECT_EQ(result.standardError, c.err) << c.script;
        }
        EXPECT_FALSE(result.authorizationDismissed) << c.script;
    }
}

TEST(AdminScriptRunner, OnlyAPromptingRunnerReadsStatus126AsDismissed) {
    EXPECT_FALSE(CommandScriptRunner::asRoot().run("exit 126").authorizationDismissed);
    EXPECT_TRUE(CommandScriptRunner({"/bin/sh", "-c"}, true).run("exit 126").authorizationDismissed);
    EXPECT_FALSE(CommandScriptRunner({"/bin/sh", "-c"}, true).run("exit 127").authorizationDismissed);
    const auto pkexec = CommandScriptRunner::throughPkexec();
    EXPECT_EQ(pkexec.command(), (std::vector<std::string>{"/usr/bin/pkexec", "/bin/sh", "-c"}));
    EXPECT_TRUE(pkexec.promptsForAuthorization());
}

TEST(AdminScriptRunner, DrainsBothPipesTogether) {
    // Far more than a pipe holds on each stream, interleaved: reading one
    // stream to its end before the other would block both sides.
    const auto result = CommandScriptRunner::asRoot().run(
        "i=0; while [ $i -lt 4000 ]; do "
        "echo oooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooooo; "
        "echo eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee >&2; "
        "i=$((i+1)); done");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.standardOutput.size(), 4000u * 101u);
    EXPECT_EQ(result.standardError.size(), 4000u * 101u);
}

TEST(AdminScriptRunner, PassesOnNoOtherDescriptors) {
    const int leaky = open("/dev/null", O_RDONLY);  // without close-on-exec
    ASSERT_GE(leaky, 3);
    const auto result = CommandScriptRunner::asRoot().run("[ -e /proc/$$/fd/" + std::to_string(leaky) +
                                                          " ] && echo open || echo closed; "
                                                          "[ -e /proc/$$/fd/0 ] && echo stdin");
    close(leaky);
    EXPECT_EQ(result.standardOutput, "closed\nstdin\n");
}

TEST(AdminScriptRunner, ScriptStartsWithDefaultSignals) {
    // The caller may run on a thread that blocks signals, in a process that
    // ignores some: neither reaches the script, so it can still be stopped.
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigset_t previous;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    const auto oldInt = signal(SIGINT, SIG_IGN);
    // The mask is read with the shell's own built-ins: while the shell starts
    // a program it blocks every signal for a moment, and a program reading
    // the shell's status then could see that passing mask.
    const auto result = CommandScriptRunner::asRoot().run(
        "while read -r line; do case $line in SigBlk:*) echo \"$line\";; esac; done < /proc/$$/status; "
        "kill -INT $$; echo survived");
    signal(SIGINT, oldInt);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    EXPECT_EQ(result.exitStatus, 128 + SIGINT) << result.standardOutput;
    EXPECT_EQ(result.standardOutput.find("survived"), std::string::npos) << result.standardOutput;
    EXPECT_NE(result.standardOutput.find("SigBlk:\t0000000000000000"), std::string::npos) << result.standardOutput;
}

TEST(AdminScriptRunner, ThrowsWhenTheRunnerCannotStart) {
    const CommandScriptRunner missing({"/nonexistent/sh", "-c"}, false);
    try {
        missing.run("true");
        FAIL() << "no error";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_NE(std::string(error.what()).find("/nonexistent/sh"), std::string::npos);
    }
}

}  // namespace
