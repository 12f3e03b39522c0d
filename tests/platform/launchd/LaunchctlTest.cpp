/*
 * Runs the launchctl binary as a separate process against a temporary root. The tests check the
 * commands it accepts (bootstrap, bootout, kickstart -k, print, enable) and the supervisor and
 * program processes it starts. The fixture writes job property lists, runs launchctl with
 * KELVANE_ROOT set to its folder, and reads each job's state record with readStandInJob or polls
 * it with waitForStandInJob. Many tests plant links, FIFOs, loose modes, default ACLs or forged
 * records, then check that launchctl refuses to write or signal through them, with the exact
 * message and status. Every test needs root, and TearDown boots the job out and requires that no
 * child process remains.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/launchd/StandIn.hpp"
#include "support/Process.hpp"
#include "support/TempDir.hpp"

namespace {

using namespace kelvane::test;
namespace fs = std::filesystem;

const std::string kLabel = "test.standin.job";

// Counts overlapping hits too, because each search resumes one character after the previous hit:
// count("aaa", "aa") is 2.
std::size_t count(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

class Launchctl : public ::testing::Test {
protected:
    static void SetUpTestSuite() { becomeSubreaper(); }

    void SetUp() override {
        // launchctl serves root only, as launchd's system domain does.
        if (geteuid() != 0) GTEST_SKIP() << "needs root";
    }

    // A skipped test loaded nothing, so without root there is nothing to tear down.
    void TearDown() override {
        if (geteuid() != 0) return;
        // Whatever a test loaded goes away with it, supervisors included.
        run({"bootout", "system/" + kLabel});
        // The bootout's status is ignored because a test may already have booted the job out.
        // Leftovers are counted afterwards, so a program that outlived its supervisor fails the
        // test here unless the test killed it itself.
        const auto left = stopLeftoverChildren();
        EXPECT_EQ(left, 0u) << "processes left behind";
    }

    // Waits until the job's log holds `n` starts.
    std::string waitForStarts(std::size_t n) {
        // Polls every 10 ms for up to 30 seconds and returns the last text read even if fewer
        // starts arrived, so callers must check the count.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        std::string text = readFile(logFile());
        while (count(text, "started") < n && std::chrono::steady_clock::now() < deadline) {
            usleep(10000);
            text = readFile(logFile());
        }
        return text;
    }

    Process::Result run(std::vector<std::string> args) {
        // The binary's path comes from a compile-time macro. KELVANE_ROOT makes launchctl work
        // below this test's folder.
        args.insert(args.begin(), KELVANE_LAUNCHCTL_PATH);
        ProcessOptions options;
        options.env["KELVANE_ROOT"] = dir_.path().string();
        return Process::run(std::move(args), options);
    }

    // Gives -1 when the result carries no status, a value no test expects.
    int status(const Process::Result& result) { return result.status ? result.status->code : -1; }

    // A job whose program logs each start to its standard error and then waits.
    fs::path writeJob(const std::string& body, bool runAtLoad = true, bool keepAlive = true,
                      mode_t mode = 0644, const std::string& label = kLabel) {
        // Nothing is escaped here, so body and the log path must already be written with XML
        // entities; that is why callers pass &gt;&amp; and log() holds &amp;. Each call rewrites
        // dir/label.plist, and chmod then sets the exact mode, since the stream's creation mode
        // passes through the umask.
        const fs::path path = dir_ / (label + ".plist");
        std::ofstream(path, std::ios::trunc)
            << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
            << "    <key>Label</key>\n    <string>" << label << "</string>\n"
            << "    <key>ProgramArguments</key>\n    <array>\n        <string>/bin/sh</string>\n"
            << "        <string>-c</string>\n        <string>" << body << "</string>\n    </array>\n"
            << "    <key>RunAtLoad</key>\n    <" << (runAtLoad ? "true" : "false") << "/>\n"
            << "    <key>KeepAlive</key>\n    <" << (keepAlive ? "true" : "false") << "/>\n"
            << "    <key>StandardErrorPath</key>\n    <string>" << log().string() << "</string>\n"
            << "</dict>\n</plist>";
        chmod(path.c_str(), mode);
        return path;
    }

    // Both functions name the same file: log() is the XML-escaped text for the plist, and
    // logFile() is the name on disk that the decoded text gives.
    fs::path log() const { return dir_ / "job &amp; log"; }
    fs::path logFile() const { return dir_ / "job & log"; }

    std::optional<StandInJob> job() { return readStandInJob(dir_.path(), kLabel); }
    std::optional<StandInJob> waitFor(auto ready) { return waitForStandInJob(dir_.path(), kLabel, ready); }

    // After XML decoding, the shell runs "echo started $$ >&2; exec sleep 60". exec keeps the
    // shell's PID, so the logged PID is the program's.
    static constexpr const char* kWaiter = "echo started $$ &gt;&amp;2; exec sleep 60";

    fs::path stateFolder() const { return dir_ / "var/run/launchd-standin"; }
    fs::path lockFile() const { return stateFolder() / (kLabel + ".lock"); }
    fs::path stateFile() const { return stateFolder() / (kLabel + ".state"); }

    static constexpr uid_t kNobody = 65534;
    // holdLockAs(nobody), the root opened to them.
    std::unique_ptr<Process> holdAsNobody(const fs::path& file) {
        fs::permissions(dir_.path(), fs::perms(0755));
        return holdLockAs(kNobody, file);
    }

    TempDir dir_;
};

TEST_F(Launchctl, BootstrapStartsTheProgramAndAppendsItsStandardError) {
    // Written first, so the expected text shows the log is appended to rather than truncated.
    std::ofstream(logFile()) << "earlier\n";
    const auto result = run({"bootstrap", "system", writeJob(kWaiter).string()});
    ASSERT_EQ(status(result), 0) << result.err;

    const auto started = waitFor([](const StandInJob& j) { return j.program > 0; });
    ASSERT_TRUE(started);
    EXPECT_EQ(started->generation, 1u);
    EXPECT_TRUE(processAlive(started->supervisor));
    EXPECT_TRUE(processAlive(started->program));
    EXPECT_EQ(waitForStarts(1), "earlier\nstarted " + std::to_string(started->program) + "\n");

    // The same label cannot be loaded twice.
    const auto again = run({"bootstrap", "system", writeJob(kWaiter).string()});
    EXPECT_EQ(status(again), 37);
    EXPECT_NE(again.err.find("Bootstrap failed: 37"), std::string::npos) << again.err;
}

TEST_F(Launchctl, KeepAliveRestartsAKilledProgram) {
    ASSERT_EQ(status(run({"bootstrap", "system", writeJob(kWaiter).string()})), 0);
    const auto first = waitFor([](const StandInJob& j) { return j.program > 0; });
    ASSERT_TRUE(first);
    // SIGKILL cannot be caught, so the program ends at once and KeepAlive has to start another
    // under the same supervisor.
    kill(first->program, SIGKILL);

    const auto second = waitFor([&](const StandInJob& j) { return j.generation == 2 && j.program > 0; });
    ASSERT_TRUE(second);
    EXPECT_NE(second->program, first->program);
    EXPECT_EQ(second->supervisor, first->supervisor);
    EXPECT_TRUE(processAlive(second->program));
    EXPECT_FALSE(processAlive(first->program));
}

TEST_F(Launchctl, ProgramThatKeepsExitingIsThrottled) {
    // Exits at once; KeepAlive brings it back no more than once per second.
    ASSERT_EQ(status(run({"bootstrap", "system", writeJob("echo started &gt;&amp;2").string()})), 0);
    ASSERT_TRUE(waitFor([](const StandInJob& j) { return j.generation >= 3; }));
    const auto job = readStandInJob(dir_.path(), kLabel);
    // Generations 1..3 took at least two throttle intervals; far fewer than a
    // busy loop would have made by now.
    EXPECT_LE(job->generation, 5u);
    EXPECT_GE(count(waitForStarts(3), "started"), 3u);
}

TEST_F(Launchctl, WithoutRunAtLoadKickstartStartsAndRestarts) {
    ASSERT_EQ(status(run({"bootstrap", "system", writeJob(kWaiter, false, false).string()})), 0);
    // With RunAtLoad false the job is loaded but has not run: program 0, generation 0, and print
    // reports not running with 0 runs.
    const auto loaded = job();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->program, 0);
    EXPECT_EQ(loaded->generation, 0u);
    EXPECT_EQ(run({"print", "system/" + kLabel}).out, "system/" + kLabel + " = {\n\tstate = not running\n\truns = 0\n}\n");

    ASSERT_EQ(status(run({"kickstart", "-k", "system/" + kLabel})), 0);
    // Read at once, without waiting, so kickstart -k must have finished the start before it
    // returned.
    const auto first = job();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->generation, 1u);
    EXPECT_TRUE(processAlive(first->program));
    EXPECT_EQ(run({"print", "system/" + kLabel}).out, "system/" + kLabel + " = {\n\tstate = running\n\truns = 1\n\tpid = " +
                                                          std::to_string(first->program) + "\n}\n");

    // -k stops the running instance and starts a new one before returning.
    ASSERT_EQ(status(run({"kickstart", "-k", "system/" + kLabel})), 0);
    const auto second = job();
    EXPECT_EQ(second->generation, 2u);
    EXPECT_NE(second->program, first->program);
    EXPECT_TRUE(processAlive(second->program));
    EXPECT_FALSE(processAlive(first->program));

    // Without KeepAlive, an exit is final.
    kill(second->program, SIGKILL);
    // KeepAlive is off, so after the kill the record settles at program 0.
    ASSERT_TRUE(waitFor([](const StandInJob& j) { return j.program == 0; }));
}

TEST_F(Launchctl, BootoutStopsTheProgramAndTheSupervisor) {
    ASSERT_EQ(status(run({"bootstrap", "system", writeJob(kWaiter).string()})), 0);
    const auto running = waitFor([](const StandInJob& j) { return j.program > 0; });
    ASSERT_TRUE(running);

    const auto result = run({"bootout", "system/" + kLabel});
    EXPECT_EQ(status(result), 0) << result.err;
    // bootout returns only once both are gone.
    EXPECT_FALSE(processAlive(running->program));
    EXPECT_FALSE(processAlive(running->supervisor));
    EXPECT_FALSE(job());
    // The state folder goes with its last job.
    EXPECT_FALSE(fs::exists(stateFolder()));

    // Once the job is gone, bootout, kickstart and print all exit with status 113.
    const auto again = run({"bootout", "system/" + kLabel});
    EXPECT_EQ(status(again), 113);
    EXPECT_NE(again.err.find("Could not find specified service"), std::string::npos);
    EXPECT_EQ(status(run({"kickstart", "-k", "system/" + kLabel})), 113);
    EXPECT_EQ(status(run({"print", "system/" + kLabel})), 113);
}

// Whoever can write the job's record must not make root signal another
// process: only the supervisor it names, started when it says and running
// launchctl, is signalled.
TEST_F(Launchctl, AStateFileNamingAnotherProcessGetsItNoSignal) {
    ASSERT_EQ(status(run({"bootstrap", "system", writeJob(kWaiter).string()})), 0);
    const auto running = waitFor([](const StandInJob& j) { return j.program > 0; });
    ASSERT_TRUE(running);
    // Kept so the job's true record can be restored at the end to let bootout stop its supervisor.
    const fs::path state = dir_ / "var/run/launchd-standin" / (kLabel + ".state");
    const std::string record = readFile(state);
    Process bystander({"/bin/sleep", "60"});
    // Returns field 22 of /proc/<pid>/stat, the start time these cases compare. Reading starts
    // just past the last ')' and the following space, where field 3 begins, so the loop's
    // twentieth read is field 22; using rfind also copes with a command name that contains ')'.
    const auto startOf = [](pid_t pid) {
        const std::string stat = readProcStat(std::to_string(pid));
        std::istringstream fields(stat.substr(stat.rfind(')') + 2));
        std::string field;
        for (int number = 3; number <= 22; ++number) fields >> field;
        return field;
    };
    // There are three forgeries: another live process with its own matching start time, the
    // supervisor's PID with start time 1, and the supervisor's PID with no started line.
    const struct {
        const char* name;
        pid_t named;
        std::string started;  // empty: no such line, as an older record has
    } cases[] = {
        {"another program, its own start time", bystander.pid(), startOf(bystander.pid())},
        {"the supervisor's PID, another start time", running->supervisor, "1"},
        {"the supervisor's PID, no start time", running->supervisor, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each forged record keeps the real program and generation, so only its supervisor lines
        // differ from a true one.
        std::ofstream(state, std::ios::trunc) << "supervisor " << c.named << "\n"
                                              << (c.started.empty() ? "" : "started " + c.started + "\n")
                                              << "program " << running->program << "\ngeneration 1\n";
        const auto kickstart = run({"kickstart", "-k", "system/" + kLabel});
        // Both commands stop with status 5. The checks below on the bystander, the supervisor and
        // the program show that none of them was signalled.
        EXPECT_EQ(status(kickstart), 5);
        EXPECT_EQ(kickstart.err, "Could not kickstart service \"" + kLabel + "\": " + state.string() +
                                     " does not name the job's supervisor\n");
        const auto bootout = run({"bootout", "system/" + kLabel});
        EXPECT_EQ(status(bootout), 5);
        EXPECT_EQ(bootout.err, state.string() + " does not name the job's supervisor: nothing was signalled\n"
                                                "Boot-out failed: 5: Input/output error\n");
        EXPECT_TRUE(bystander.running());
        EXPECT_TRUE(processAlive(running->supervisor));
        EXPECT_TRUE(processAlive(running->program));
    }
    // The job's own record gets its supervisor stopped.
    std::ofstream(state, std::ios::trunc) << record;
    EXPECT_EQ(status(run({"bootout", "system/" + kLabel})), 0);
    EXPECT_FALSE(processAlive(running->supervisor));
    EXPECT_TRUE(bystander.running());
}

// A record naming another job's supervisor, with its true start time and
// this job's lock held by this job's own supervisor, gets that job nothing.
TEST_F(Launchctl, AStateFileNamingAnotherJobsSupervisorGetsItNoSignal) {
    const std::string other = "test.standin.other";
    ASSERT_EQ(status(run({"bootstrap", "system", writeJob(kWaiter).string()})), 0);
    // A second job under another label, so that a real supervisor other than this job's exists to
    // be named.
    ASSERT_EQ(status(run({"bootstrap", "system", writeJob(kWaiter, true, true, 0644, other).string()})), 0);
    const auto mine = waitFor([](const StandInJob& j) { return j.program > 0; });
    const auto theirs = waitForStandInJob(dir_.path(), other, [](const StandInJob& j) { return j.program > 0; });
    ASSERT_TRUE(mine && theirs);
    const fs::path states = dir_ / "var/run/launchd-standin";
    const std::string record = readFile(states / (kLabel + ".state"));
    // Their supervisor and start time, the rest of this job's record.
    std::istringstream theirRecord(readFile(states / (other + ".state")));
    std::string supervisorLine;
    std::string startedLine;
    std::getline(theirRecord, supervisorLine);
    std::getline(theirRecord, startedLine);
    // The record's first two lines are supervisor and then started, so they are copied whole into
    // this job's record.
    ASSERT_EQ(startedLine.rfind("started ", 0), 0u) << startedLine;
    std::ofstream(states / (kLabel + ".state"), std::ios::trunc)
        << supervisorLine << "\n" << startedLine << "\nprogram " << mine->program << "\ngeneration 1\n";

    EXPECT_EQ(status(run({"kickstart", "-k", "system/" + kLabel})), 5);
    EXPECT_EQ(status(run({"bootout", "system/" + kLabel})), 5);
    // The other job still runs its first program at generation 1, so it was neither stopped nor
    // restarted.
    const auto after = readStandInJob(dir_.path(), other);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->program, theirs->program);
    EXPECT_EQ(after->generation, 1u);
    EXPECT_TRUE(processAlive(theirs->program));
    EXPECT_TRUE(processAlive(theirs->supervisor));
    EXPECT_TRUE(processAlive(mine->program));

    // Restoring the record lets TearDown boot this job out. The other label is booted out here
    // because TearDown handles only kLabel.
    std::ofstream(states / (kLabel + ".state"), std::ios::trunc) << record;
    EXPECT_EQ(status(run({"bootout", "system/" + other})), 0);
}

TEST_F(Launchctl, BootoutKillsAProgramThatIgnoresSigterm) {
    // The shell ignores SIGTERM, so SIGTERM alone cannot end it, yet bootout must still leave it
    // dead.
    ASSERT_EQ(status(run({"bootstrap", "system",
                          writeJob("trap '' TERM; echo started &gt;&amp;2; while :; do sleep 1; done").string()})),
              0);
    const auto running = waitFor([](const StandInJob& j) { return j.program > 0; });
    ASSERT_TRUE(running);
    ASSERT_EQ(count(waitForStarts(1), "started"), 1u);  // the trap is set

    EXPECT_EQ(status(run({"bootout", "system/" + kLabel})), 0);
    EXPECT_FALSE(processAlive(running->program));
    EXPECT_FALSE(processAlive(running->supervisor));
}

TEST_F(Launchctl, RefusesBadPropertyLists) {
    const fs::path bad = dir_ / "bad.plist";
    // Nice is a key launchctl rejects, so an otherwise well-formed list is refused.
    std::ofstream(bad) << "<plist version=\"1.0\"><dict><key>Label</key><string>" << kLabel
                       << "</string><key>ProgramArguments</key><array><string>/bin/true</string></array>"
                       << "<key>Nice</key><integer>5</integer></dict></plist>";
    chmod(bad.c_str(), 0644);
    const auto invalid = run({"bootstrap", "system", bad.string()});
    EXPECT_EQ(status(invalid), 5);
    EXPECT_NE(invalid.err.find("invalid property list"), std::string::npos) << invalid.err;

    // launchd loads only files that no one but root can change.
    const auto writable = run({"bootstrap", "system", writeJob(kWaiter, true, true, 0666).string()});
    EXPECT_EQ(status(writable), 5);
    EXPECT_NE(writable.err.find("bad ownership/permissions"), std::string::npos) << writable.err;
    // Mode 0644 but owned by nobody, which also fails the ownership rule.
    const fs::path foreign = writeJob(kWaiter);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_EQ(status(run({"bootstrap", "system", foreign.string()})), 5);

    // A missing file fails with the same status, and none of the four attempts left a job record.
    EXPECT_EQ(status(run({"bootstrap", "system", (dir_ / "missing.plist").string()})), 5);
    EXPECT_FALSE(job());
}

// Where another user can write (a root tree they own), a link they plant at
// a name launchd writes must not make root write wherever it points.
TEST_F(Launchctl, RefusesToWriteThroughAPlantedLink) {
    const fs::path state = dir_ / "var/run/launchd-standin";
    const fs::path secret = dir_ / "secret";
    const fs::path elsewhere = dir_ / "elsewhere";
    // The three places are the log file, the lock file and the state folder itself, each replaced
    // by a link to the secret file or to an empty folder.
    const struct {
        fs::path place;
        bool folder;  // the link points at a folder
        std::string refusal;
    } cases[] = {
        {logFile(), false, "StandardErrorPath " + logFile().string() + " is a symbolic link, which launchd does not write through"},
        {state / (kLabel + ".lock"), false, (state / (kLabel + ".lock")).string() + " is a symbolic link, which launchd does not write through"},
        {state, true, state.string() + " is a symbolic link, which launchd does not write through"},
    };
    for (const auto& c : cases) {
        // Each case starts from no state folder, an empty elsewhere, and a secret at mode 0600.
        // Any write through the link would then show in the secret's content or mode, or in
        // elsewhere's entries.
        fs::remove_all(state);
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        fs::create_directories(c.place.parent_path());
        std::ofstream(secret, std::ios::trunc) << "root's own\n";
        fs::permissions(secret, fs::perms(0600));
        // Removed first because create_symlink throws if the name is already taken.
        fs::remove(c.place);
        fs::create_symlink(c.folder ? elsewhere : secret, c.place);

        const auto result = run({"bootstrap", "system", writeJob(kWaiter).string()});
        EXPECT_EQ(status(result), 5) << c.place;
        EXPECT_EQ(result.err, c.refusal + "\nBootstrap failed: 5: Input/output error\n");
        EXPECT_EQ(readFile(secret), "root's own\n") << c.place;
        EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms(0600)) << c.place;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.place;
        // The link stays in place: launchctl neither wrote through it nor replaced it.
        EXPECT_TRUE(fs::is_symlink(c.place)) << c.place;
        EXPECT_FALSE(job()) << c.place;
        fs::remove(c.place);
    }
    // A FIFO at the log's name would block the supervisor for ever.
    ASSERT_EQ(mkfifo(logFile().c_str(), 0644), 0);
    const auto fifo = run({"bootstrap", "system", writeJob(kWaiter).string()});
    EXPECT_EQ(status(fifo), 5);
    EXPECT_NE(fifo.err.find(logFile().string() + " is not a regular file"), std::string::npos) << fifo.err;
}

TEST_F(Launchctl, WritesItsStateAfreshPastALinkAtThePartialName) {
    const fs::path secret = dir_ / "secret";
    std::ofstream(secret) << "root's own\n";
    fs::permissions(secret, fs::perms(0600));
    const fs::path partial = dir_ / "var/run/launchd-standin" / (kLabel + ".state.part");
    fs::create_directories(partial.parent_path());
    // A link waits at the partial name, yet the bootstrap must succeed without touching the
    // secret.
    fs::create_symlink(secret, partial);

    ASSERT_EQ(status(run({"bootstrap", "system", writeJob(kWaiter).string()})), 0);
    ASSERT_TRUE(waitFor([](const StandInJob& j) { return j.program > 0; }));
    // create_symlink throws if the name exists, so this line also shows the bootstrap left nothing
    // at the partial name.
    fs::create_symlink(secret, partial);  // again, before the next record
    ASSERT_EQ(status(run({"kickstart", "-k", "system/" + kLabel})), 0);
    const auto restarted = job();
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->generation, 2u);
    EXPECT_EQ(readFile(secret), "root's own\n");
    // Neither record write followed the link: the secret's content and mode are unchanged.
    EXPECT_EQ(fs::status(secret).permissions() & fs::perms::all, fs::perms(0600));
}

// Where a user other than root and the root tree's owner can write a folder
// on the way to launchd's state, or could write what root makes there,
// root writes nothing there.
TEST_F(Launchctl, RefusesAStateFolderOthersCanChange) {
    // The first case makes var/run with var at mode 777, the second gives var a default ACL for
    // nobody, and the third gives var/run that ACL. Each expected message names the folder at
    // fault, relative to the root.
    const struct {
        const char* name;
        std::string folder;   // made, below the root; then:
        std::string setfacl;  // its default ACL, when set; else it is given mode 777
        std::string refusal;
    } cases[] = {
        {"a folder on the way anyone may write", "var/run", "", "var can be written by others than its owner (mode 777)"},
        {"another user may write what is made in a folder on the way", "var", "u:nobody:rwx",
         "var lets others than root write what is made in it, through its default ACL (user 65534, mode 755)"},
        {"another user may write what is made in the state folder's own", "var/run", "u:nobody:rwx",
         "var/run lets others than root write what is made in it, through its default ACL (user 65534, mode 755)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir_ / "var");
        fs::create_directories(dir_ / c.folder);
        // var starts at 0755 in every case, and only the case without an ACL widens it to 0777.
        fs::permissions(dir_ / "var", fs::perms(0755));
        if (c.setfacl.empty()) {
            fs::permissions(dir_ / "var", fs::perms(0777));
        } else {
            // setfacl -d sets the folder's default ACL, which files and folders later made in it
            // inherit.
            const auto acl = Process::run({"/usr/bin/setfacl", "-d", "-m", c.setfacl, (dir_ / c.folder).string()});
            ASSERT_TRUE(acl.status && acl.status->exitedWith(0)) << acl.err;
        }
        const auto refused = run({"bootstrap", "system", writeJob(kWaiter).string()});
        EXPECT_EQ(status(refused), 5);
        // Appending an empty path ends the root with a separator, so each message's relative name
        // follows it directly.
        EXPECT_EQ(refused.err, (dir_ / "").string() + c.refusal +
                                   ": root does not write below it.\nBootstrap failed: 5: Input/output error\n");
        // Nothing was made inside the refused folder.
        EXPECT_TRUE(fs::is_empty(dir_ / c.folder));
        EXPECT_FALSE(job());
    }
}

// A refused bootstrap takes away the folders it made for the job's state.
TEST_F(Launchctl, ARefusedBootstrapLeavesNoFolderBehind) {
    // The log is a dangling link, so the bootstrap is refused, and var must not exist afterwards.
    fs::create_symlink(dir_ / "elsewhere", logFile());
    const auto refused = run({"bootstrap", "system", writeJob(kWaiter).string()});
    EXPECT_EQ(status(refused), 5);
    EXPECT_NE(refused.err.find("is a symbolic link"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(dir_ / "var"));
}

// The job's lock and record are root's alone: another user can neither read
// the record nor open the lock, which would let them hold it.
TEST_F(Launchctl, AnotherUserCannotOpenTheJobsFiles) {
    // The root is opened to 0755, so nobody can reach the files and any refusal comes from the
    // files' own modes.
    fs::permissions(dir_.path(), fs::perms(0755));
    ASSERT_EQ(status(run({"bootstrap", "system", writeJob(kWaiter).string()})), 0);
    ASSERT_TRUE(waitFor([](const StandInJob& j) { return j.program > 0; }));
    for (const fs::path& file : {lockFile(), stateFile()}) {
        SCOPED_TRACE(file.filename().string());
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0600));
        ProcessOptions nobody;
        nobody.uid = kNobody;
        nobody.gid = kNobody;
        // The shell, run as nobody, opens the file for reading on descriptor 3; the "sh" argument
        // fills $0, so the path is $1.
        const auto opened = Process::run({"/bin/sh", "-c", "exec 3<\"$1\"", "sh", file.string()}, nobody);
        EXPECT_FALSE(opened.status && opened.status->exitedWith(0));
        EXPECT_NE(opened.err.find("Permission denied"), std::string::npos) << opened.err;
    }
    const auto holder = holdAsNobody(lockFile());
    // The lock's 0600 mode also keeps nobody from holding it.
    EXPECT_FALSE(holdsItsLock(*holder));
}

// A lock anyone may open (as earlier versions made it, 0644) may be held by
// another user: that neither keeps a job from loading nor passes for a
// supervisor that is gone.
TEST_F(Launchctl, ALockAnotherUserHoldsNeitherBlocksNorKeepsAJob) {
    {
        SCOPED_TRACE("held before the bootstrap");
        fs::create_directories(stateFolder());
        // A lock made beforehand at 0644 and held by nobody before the job exists.
        std::ofstream(lockFile()) << "";
        fs::permissions(lockFile(), fs::perms(0644));
        const auto holder = holdAsNobody(lockFile());
        ASSERT_TRUE(holdsItsLock(*holder));
        const auto loaded = run({"bootstrap", "system", writeJob(kWaiter).string()});
        ASSERT_EQ(status(loaded), 0) << loaded.err;
        // Made afresh, root's alone.
        EXPECT_EQ(fs::status(lockFile()).permissions() & fs::perms::all, fs::perms(0600));
        ASSERT_TRUE(waitFor([](const StandInJob& j) { return j.program > 0; }));
        // Bootout also removes the state folder along with the lock in it.
        EXPECT_EQ(status(run({"bootout", "system/" + kLabel})), 0);
        EXPECT_FALSE(fs::exists(stateFolder()));
    }
    {
        SCOPED_TRACE("held as the supervisor is killed");
        ASSERT_EQ(status(run({"bootstrap", "system", writeJob(kWaiter).string()})), 0);
        const auto killed = waitFor([](const StandInJob& j) { return j.program > 0; });
        ASSERT_TRUE(killed);
        // Loosened after the bootstrap so that nobody can open the lock the supervisor holds.
        fs::permissions(lockFile(), fs::perms(0644));
        // Theirs the moment the supervisor lets go.
        const auto holder = holdAsNobody(lockFile());
        kill(killed->supervisor, SIGKILL);
        // The supervisor's death released its lock, and nobody took it.
        ASSERT_TRUE(holdsItsLock(*holder));

        // A lock held by nobody does not pass for a live supervisor: print, kickstart and bootout
        // all report the job missing with status 113.
        const auto print = run({"print", "system/" + kLabel});
        EXPECT_EQ(status(print), 113);
        EXPECT_EQ(print.out, "");
        EXPECT_EQ(print.err, "Could not find service \"" + kLabel + "\" in domain for system\n");
        EXPECT_EQ(status(run({"kickstart", "-k", "system/" + kLabel})), 113);
        EXPECT_EQ(status(run({"bootout", "system/" + kLabel})), 113);
        // A new bootstrap starts a fresh supervisor even though nobody still holds the lock.
        const auto again = run({"bootstrap", "system", writeJob(kWaiter).string()});
        EXPECT_EQ(status(again), 0) << again.err;
        const auto restarted = waitFor([&](const StandInJob& j) { return j.supervisor != killed->supervisor && j.program > 0; });
        ASSERT_TRUE(restarted);
        EXPECT_NE(run({"print", "system/" + kLabel}).out.find("pid = " + std::to_string(restarted->program)),
                  std::string::npos);
        // The killed supervisor's program outlived it.
        kill(killed->program, SIGKILL);
    }
}

// A boot-out that cannot finish says what it leaves: here a supervisor that
// does not run to act on the signal, and its program.
TEST_F(Launchctl, ABootoutThatTimesOutSaysWhatStillRuns) {
    ASSERT_EQ(status(run({"bootstrap", "system", writeJob(kWaiter).string()})), 0);
    const auto running = waitFor([](const StandInJob& j) { return j.program > 0; });
    ASSERT_TRUE(running);
    // A stopped supervisor cannot act on bootout's signal, so bootout runs out its wait and
    // reports what still runs.
    kill(running->supervisor, SIGSTOP);
    const auto stuck = run({"bootout", "system/" + kLabel});
    // Resumed at once so that TearDown's bootout can end the supervisor and its program.
    kill(running->supervisor, SIGCONT);
    EXPECT_EQ(status(stuck), 60);
    EXPECT_EQ(stuck.err, "Boot-out of " + kLabel + " did not finish: its program (pid " +
                             std::to_string(running->program) + ") still runs, under its supervisor (pid " +
                             std::to_string(running->supervisor) + ")\nBoot-out failed: 60: Operation timed out\n");
}

// enable removes a file as root: through a link in a folder others can
// write, that could be any file of the mark's name.
TEST_F(Launchctl, EnableRemovesNothingPastALinkInAFolderOthersCanWrite) {
    const fs::path elsewhere = dir_ / "elsewhere";
    // The mark's real place, which the link made below turns into
    // var/run/launchd-standin/disabled/<label>.
    const fs::path mark = elsewhere / "launchd-standin/disabled" / kLabel;
    fs::create_directories(mark.parent_path());
    std::ofstream(mark) << "root's own\n";
    fs::create_directories(dir_ / "var");
    fs::create_symlink(elsewhere, dir_ / "var/run");
    // var is writable by anyone, so enable must refuse before removing anything through the link.
    fs::permissions(dir_ / "var", fs::perms(0777));

    const auto refused = run({"enable", "system/" + kLabel});
    // enable reports this refusal with status 1, while the bootstrap refusals elsewhere give 5.
    EXPECT_EQ(status(refused), 1);
    EXPECT_EQ(refused.err, (dir_ / "var").string() + " can be written by others than its owner (mode 777): root does "
                                                     "not write below it.\nCould not enable service: Input/output "
                                                     "error\n");
    EXPECT_EQ(readFile(mark), "root's own\n");
}

TEST_F(Launchctl, EnableLiftsADisabledMark) {
    const fs::path mark = dir_ / "var/run/launchd-standin/disabled" / kLabel;
    fs::create_directories(mark.parent_path());
    // An empty file at this name marks the job disabled, and bootstrap refuses the job while it
    // exists.
    std::ofstream(mark) << "";
    const auto refused = run({"bootstrap", "system", writeJob(kWaiter).string()});
    EXPECT_EQ(status(refused), 5);
    EXPECT_NE(refused.err.find("Service is disabled"), std::string::npos) << refused.err;

    EXPECT_EQ(status(run({"enable", "system/" + kLabel})), 0);
    EXPECT_FALSE(fs::exists(mark));
    EXPECT_EQ(status(run({"bootstrap", "system", writeJob(kWaiter).string()})), 0);
    EXPECT_EQ(status(run({"enable", "system/" + kLabel})), 0);  // enabling twice is fine
}

TEST_F(Launchctl, OnlyTheInstallersFormsAreAccepted) {
    // Missing or extra arguments, domains other than system, a service path with no label or too
    // many parts, and kickstart without exactly -k. Each must exit with status 64 and print a
    // usage text.
    const std::vector<std::vector<std::string>> forms = {
        {},
        {"load", "/x.plist"},
        {"bootstrap", "gui/501", "/x.plist"},
        {"bootstrap", "system"},
        {"bootout", "gui/501/" + kLabel},
        {"bootout", "system/"},
        {"bootout", "system/a/b"},
        {"kickstart", "system/" + kLabel},
        {"kickstart", "-kp", "system/" + kLabel},
        {"enable", "system/" + kLabel, "extra"},
        {"print"},
        {"print", "system/" + kLabel, "extra"},
    };
    for (const auto& form : forms) {
        const auto result = run(form);
        EXPECT_EQ(status(result), 64) << testing::PrintToString(form);
        EXPECT_NE(result.err.find("Usage:"), std::string::npos);
    }
}

}  // namespace
