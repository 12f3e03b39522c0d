// Installing and removing the daemon from the application state: the ping
// loop, what follows an installation, the order of a removal, one operation
// at a time, and the texts the user sees.
#include <algorithm>
#include <cerrno>
#include <exception>
#include <system_error>

#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "installer/HelperInstaller.hpp"
#include "installer/HelperInstallerError.hpp"
#include "protocol/HelperClientError.hpp"
#include "state/DaemonInstaller.hpp"
#include "state/SettingsKeys.hpp"
#include "state/StateMessages.hpp"

namespace kelvane::test {
namespace {

namespace K = SettingsKeys;

// Runs a real AppState against StateRig's scripted daemon, hardware, clock and settings, and a
// FakeInstaller shared with the state, then checks which requests the helper operations send, in
// what order, and what error text they leave in each language. Each test calls start first, which
// builds the state with its poll timer stopped, waits for the startup refresh, then clears the
// daemon's recorded requests and the settings, so later counts and saves come only from the test.
// settle waits for both operations and any poll they start to finish. Tests hold, release or fail
// the installer and hook its callbacks to change whether the daemon answers.
struct ServiceFixture : ::testing::Test {
    StateRig rig;
    std::shared_ptr<FakeInstaller> installer = std::make_shared<FakeInstaller>();
    std::unique_ptr<AppState> state;

    // Onboarding, fans and the daemon's reachability are set before AppState is built, so its
    // startup refresh sees them; the ASSERT at the end confirms the refresh found the daemon up or
    // down as asked.
    void start(bool daemonRunning, QStringList args = {}) {
        rig.settings->setValue(K::hasCompletedOnboarding, true);
        rig.hardware->setFans({makeFan(0, 1200, 6000), makeFan(1, 1200, 6000)});
        rig.daemon->setUnreachable(!daemonRunning);
        AppStateServices services;
        // The first argument takes the place of the program name, as in a real argument list; any
        // test flags follow it.
        services.arguments = QStringList{QStringLiteral("Kelvane")} + args;
        // The factory returns the rig's one hardware object, so the test and the state see the
        // same fans.
        services.makeHardware = [hardware = rig.hardware] { return hardware; };
        services.daemon = rig.daemon;
        services.defaults = rig.settings;
        // Always yields the rig's directory, never nullopt.
        services.applicationSupport = [path = rig.applicationSupport] {
            return std::optional<std::filesystem::path>(path);
        };
        // Time comes from the rig's clock, so tests control it instead of the wall clock.
        services.clock = [clock = rig.clock] { return clock->now(); };
        services.watchSystemWake = false;
        // The same FakeInstaller stays reachable through the fixture's member after the services
        // are moved, which is why it is shared.
        services.installer = installer;
        services.log = rig.log->log();
        state = std::make_unique<AppState>(std::move(services));
        // With the timer stopped, polls happen only when a test calls rig.poll or an operation
        // starts one, so request counts stay exact.
        state->pollTimer()->stop();
        rig.waitForStartupRefresh(*state);
        ASSERT_EQ(state->helperRunning(), daemonRunning);
        // Clearing after the startup refresh keeps its requests out of every later count; clearing
        // the settings lets a test tell whether an operation saved anything.
        rig.daemon->clear();
        rig.settings->clear();
    }
    // Until both operations are over and their follow-up requests are out.
    void settle() {
        // The ten-second limit leaves room for the longest case, a ping loop in which all sixteen
        // pings miss.
        ASSERT_TRUE(waitUntil([&] { return !state->isInstallingHelper() && !state->isUninstallingHelper(); },
                              std::chrono::seconds(10)));
        // An operation may end by starting a poll; waiting for it keeps that poll's requests
        // inside this test's counts.
        ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
        // The short spin lets queued signals and requests posted after the poll run before the
        // assertions read them.
        spinFor(std::chrono::milliseconds(50));
    }
    // The fake daemon answers from an installation on and stops answering
    // when it is removed, as the real one does.
    void daemonFollowsTheInstaller() {
        installer->onInstall = [daemon = rig.daemon] { daemon->setUnreachable(false); };
        installer->onUninstall = [daemon = rig.daemon] { daemon->setUnreachable(true); };
    }
    // Drops every ping, so a test can compare the other requests in order however long the ping
    // loop ran.
    std::vector<HelperAction> requestsAfterPings() const {
        std::vector<HelperAction> rest;
        for (auto action : rig.daemon->actions())
            if (action != HelperAction::ping) rest.push_back(action);
        return rest;
    }
};

TEST_F(ServiceFixture, TheDaemonAnsweringTheFourthPingEndsTheLoop) {
    start(false);
    // Misses of both kinds: no reply at all, and a reply with ok false.
    int pings = 0;
    rig.daemon->setUnreachable(false);
    // The responder counts pings: the first and third fail to connect, the second answers with ok
    // false, and the fourth returns nullopt, which the rig handles as an ordinary reply, so the
    // loop stops at four.
    rig.daemon->setResponder([&pings](const HelperRequest& request) -> std::optional<HelperResponse> {
        if (request.action() != HelperAction::ping) return std::nullopt;
        ++pings;
        if (pings == 1 || pings == 3) throw HelperClientError::connectFailed(111);
        if (pings == 2) return HelperResponse(false, std::string("starting"));
        return std::nullopt;
    });
    // An older error is set to show that starting an installation clears it at once, before any
    // result is known.
    state->setLastError(QStringLiteral("an earlier refusal"));

    state->installHelperDaemon();
    EXPECT_TRUE(state->isInstallingHelper());
    EXPECT_EQ(state->lastError(), std::nullopt);
    settle();

    EXPECT_EQ(installer->calls(), std::vector<std::string>{"install"});
    EXPECT_EQ(rig.daemon->count(HelperAction::ping), 4);
    // Every ping carries a two-second timeout and version 1, and none carries a fan, speed,
    // targets or failsafe value.
    for (const auto& sent : rig.daemon->sent()) {
        if (sent.request.action() != HelperAction::ping) continue;
        EXPECT_EQ(sent.timeoutSeconds, 2);
        EXPECT_EQ(sent.request.version(), 1);
        EXPECT_FALSE(sent.request.fanIndex() || sent.request.rpm() || sent.request.targets() ||
                     sent.request.failsafeTempC());
    }
    EXPECT_FALSE(state->isInstallingHelper());
    EXPECT_TRUE(state->helperRunning());
    EXPECT_EQ(state->lastError(), std::nullopt);
}

TEST_F(ServiceFixture, ADaemonThatNeverAnswersStillGetsTheRefreshTheLimitAndAForcedPoll) {
    start(false);
    // Chinese is chosen so the not-responding text checked below is the Chinese one.
    state->setLanguage(AppLanguage::zhHans);
    state->setFailsafeTempC(88);  // sent now, and fails silently
    // The limit goes out while the daemon is down; the wait makes sure it did before the clear, so
    // the count after the installation sees only the resend.
    ASSERT_TRUE(waitUntil([&] { return rig.daemon->count(HelperAction::setFailsafeTemp) == 1; }));
    EXPECT_EQ(state->lastError(), std::nullopt);
    rig.daemon->clear();

    // The installer succeeds but nothing makes the daemon answer, so every ping misses.
    state->installHelperDaemon();
    settle();
    // The limit set earlier is sent again once the loop ends; it may arrive after settle, hence
    // the wait.
    ASSERT_TRUE(waitUntil([&] { return rig.daemon->count(HelperAction::setFailsafeTemp) == 1; }));
    spinFor(std::chrono::milliseconds(50));

    // Sixteen is the loop's full length when no ping is answered.
    EXPECT_EQ(rig.daemon->count(HelperAction::ping), 16);
    EXPECT_FALSE(state->helperRunning());
    EXPECT_EQ(state->lastError(), OptionalText(QStringLiteral("后台服务已安装但暂未响应，请稍候重试。")));
    // One status refresh, one limit, one poll; the pings come first.
    EXPECT_EQ(rig.daemon->count(HelperAction::status), 1);
    // The single heartbeat is the poll's request.
    EXPECT_EQ(rig.daemon->count(HelperAction::heartbeat), 1);
    const auto actions = rig.daemon->actions();
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(actions.at(i), HelperAction::ping) << i;
    for (const auto& sent : rig.daemon->sent()) {
        if (sent.request.action() != HelperAction::setFailsafeTemp) continue;
        // The resent limit is the 88 set before the installation, with the same two-second
        // timeout.
        EXPECT_EQ(sent.request.failsafeTempC(), std::optional<double>(88));
        EXPECT_EQ(sent.timeoutSeconds, 2);
    }
}

TEST_F(ServiceFixture, TheNotRespondingTextInBothLanguages) {
    EXPECT_EQ(AppState::helperNotRespondingText(AppLanguage::en),
              QStringLiteral("Helper installed but is not responding yet. Please try again."));
    EXPECT_EQ(AppState::helperNotRespondingText(AppLanguage::zhHans),
              QStringLiteral("后台服务已安装但暂未响应，请稍候重试。"));
}

TEST_F(ServiceFixture, TheForcedPollAfterAnInstallationSendsTargetsThatAPlainPollWouldNot) {
    // With the full-blast preset stored before start, the state aims both fans at their maximum.
    rig.settings->setValue(K::activePresetID, QString::fromStdString(FanPreset::defaultFullBlastID().text()));
    start(true);
    // Both fans held at their maximum under manual control: a plain poll
    // sends nothing once the targets are known.
    rig.daemon->setFans(std::vector<FanSnapshot>{makeFan(0, 1200, 6000, FanMode::manual, 6000),
                                                 makeFan(1, 1200, 6000, FanMode::manual, 6000)});
    // The first poll learns the targets; after the clear, a second poll that finds them met sends
    // no setAllFans, and the assert makes sure the later count of one comes from the installation
    // alone.
    rig.poll(*state);
    rig.daemon->clear();
    rig.poll(*state);
    ASSERT_EQ(rig.daemon->count(HelperAction::setAllFans), 0);

    state->installHelperDaemon();
    settle();
    // The daemon was already up, so the first ping answers and the loop ends at once.
    EXPECT_EQ(rig.daemon->count(HelperAction::ping), 1);
    // The poll after the installation resends the targets although the fans already run at them.
    EXPECT_EQ(rig.daemon->count(HelperAction::setAllFans), 1);
}

// The installer's own texts and the script's own lines read in the
// interface's language; what the script's tools said and a system error
// follow the application's words, one line, and a daemon that ended as it
// started is said not to have started, with nothing left installed, and its
// own reason.
TEST_F(ServiceFixture, InstallerFailuresShowTheirDescriptionAndSendNothing) {
    // Each case pairs an exception with its expected English and Chinese text; for the two prompt
    // cases the English is the error's own what() built with an empty detail, so the detail passed
    // in does not show.
    struct Case {
        const char* name;
        std::exception_ptr error;
        QString english;
        QString chinese;
    };
    // The what() of a system error depends on the standard library, so the expected lines append
    // it instead of spelling it out.
    const std::system_error writeError(ENOSPC, std::generic_category(), "cannot write /tmp/x.plist");
    const QString written = QString::fromUtf8(writeError.what());
    // In the several-lines case CR LF and the blank line collapse, joining the tool lines with
    // semicolons; where the script's last line is a closing sentence it knows, that sentence leads
    // and the tool lines follow after Reason.
    const Case cases[] = {
        {"prompt dismissed", std::make_exception_ptr(HelperInstallerError::authorizationCancelled()),
         QStringLiteral("Administrator authorization was cancelled."), QStringLiteral("已取消管理员授权。")},
        {"no daemon in the bundle", std::make_exception_ptr(HelperInstallerError::bundledHelperMissing()),
         QStringLiteral("Could not locate embedded kelvane-helper binary."),
         QStringLiteral("找不到随附的 kelvane-helper 程序。")},
        {"script failed", std::make_exception_ptr(HelperInstallerError::executionFailed("cp: Permission denied")),
         QStringLiteral("The fan service could not be installed: cp: Permission denied"),
         QStringLiteral("无法安装本地风扇服务：cp: Permission denied")},
        {"script failed, several lines",
         std::make_exception_ptr(HelperInstallerError::executionFailed("cp: a\r\n\ncp: b")),
         QStringLiteral("The fan service could not be installed: cp: a; cp: b"),
         QStringLiteral("无法安装本地风扇服务：cp: a; cp: b")},
        {"daemon undone by the script",
         std::make_exception_ptr(HelperInstallerError::executionFailed(
             "StandardErrorPath /r/var/log is a symbolic link\nBootstrap failed: 5: Input/output error\nThe helper did "
             "not start; the files installed for it were removed.")),
         QStringLiteral("The fan service could not be installed: The helper did not start; the files installed for "
                        "it were removed. Reason: StandardErrorPath /r/var/log is a symbolic link; Bootstrap "
                        "failed: 5: Input/output error"),
         QStringLiteral("无法安装本地风扇服务：后台服务未能启动，为它安装的文件已移除。原因：StandardErrorPath /r/var/log is a "
                        "symbolic link; Bootstrap failed: 5: Input/output error")},
        {"place refused, its closing sentence the script's",
         std::make_exception_ptr(HelperInstallerError::executionFailed(
             "/r/Library is a symbolic link, which the installer does not write through. Nothing was installed.")),
         QStringLiteral("The fan service could not be installed: Nothing was installed. Reason: /r/Library is a "
                        "symbolic link, which the installer does not write through."),
         QStringLiteral("无法安装本地风扇服务：未安装任何内容。原因：/r/Library is a symbolic link, which the installer does "
                        "not write through.")},
        {"no service manager", std::make_exception_ptr(HelperInstallerError::executionFailed(
                                   "launchctl, the service manager, was not found: the helper cannot be started. "
                                   "Nothing was installed.")),
         QStringLiteral("The fan service could not be installed: launchctl, the service manager, was not found: the "
                        "helper cannot be started. Nothing was installed."),
         QStringLiteral("无法安装本地风扇服务：找不到系统服务管理器 launchctl：无法启动后台服务。未安装任何内容。")},
        {"no polkit agent",
         std::make_exception_ptr(HelperInstallerError::noAuthenticationAgent("No authentication agent found.")),
         QString::fromUtf8(HelperInstallerError::noAuthenticationAgent("").what()),
         QStringLiteral("无法弹出管理员授权窗口：没有正在运行的 polkit 代理。请以 root 身份运行 Kelvane，或安装并启动 polkit 代理。")},
        {"no pkexec",
         std::make_exception_ptr(HelperInstallerError::administratorPromptMissing("pkexec: No such file")),
         QString::fromUtf8(HelperInstallerError::administratorPromptMissing("").what()),
         QStringLiteral("无法弹出管理员授权窗口：未安装 pkexec。请以 root 身份运行 Kelvane，或安装 polkit 代理（pkexec 软件包）。")},
        {"file error", std::make_exception_ptr(writeError),
         QStringLiteral("The fan service could not be installed: ") + written,
         QStringLiteral("无法安装本地风扇服务：") + written},
        {"daemon ended at start",
         std::make_exception_ptr(HelperInstallerError::helperDidNotStart("Failed to open AppleSMC: no device")),
         QStringLiteral("The helper daemon did not start, and nothing was left installed. Reason: Failed to open "
                        "AppleSMC: no device"),
         QStringLiteral("后台服务未能启动，安装的内容已全部移除。原因：Failed to open AppleSMC: no device")},
        {"daemon ended at start, saying nothing", std::make_exception_ptr(HelperInstallerError::helperDidNotStart("")),
         QStringLiteral("The helper daemon did not start, and nothing was left installed."),
         QStringLiteral("后台服务未能启动，安装的内容已全部移除。")},
    };
    // The daemon is down and no hook makes it answer, so after each failed install nothing at all
    // may reach it.
    start(false);
    // Every case runs once per language, so the installer is called twice per case, as the final
    // count checks.
    for (const AppLanguage language : {AppLanguage::en, AppLanguage::zhHans}) {
        state->setLanguage(language);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (language == AppLanguage::en ? " (English)" : " (Chinese)"));
            // The next install throws this case's exception; the clear makes sent() hold only this
            // attempt's requests.
            installer->failInstall(c.error);
            rig.daemon->clear();
            state->installHelperDaemon();
            settle();
            EXPECT_FALSE(state->isInstallingHelper());
            EXPECT_EQ(state->lastError(), OptionalText(language == AppLanguage::en ? c.english : c.chinese));
            EXPECT_FALSE(state->helperRunning());
            EXPECT_TRUE(rig.daemon->sent().empty());
            // Made in one language, it reads in the other after a switch,
            // in the banner and beside the button alike.
            const AppLanguage other = language == AppLanguage::en ? AppLanguage::zhHans : AppLanguage::en;
            state->setLanguage(other);
            EXPECT_EQ(state->lastError(), OptionalText(other == AppLanguage::en ? c.english : c.chinese));
            EXPECT_EQ(state->helperServiceError(), state->lastError());
            // Back to the loop's language, so the next case starts in it.
            state->setLanguage(language);
        }
    }
    EXPECT_EQ(installer->calls().size(), 2 * std::size(cases));
}

// Every line the scripts write themselves is one the application words in
// Chinese: a line added to a script without its words would show English
// inside a Chinese message.
TEST(ServiceFailureWords, EveryLineTheScriptsWriteReadsInChinese) {
    // Group 1 takes a single-quoted message and group 2 a double-quoted one; only one of them is
    // filled in each match.
    const QRegularExpression echoed(QStringLiteral("echo (?:'([^']+)'|\"([^\"]+)\") >&2"));
    int lines = 0;
    for (const std::string& script :
         {HelperInstaller::installScript("/a/kelvane-helper", "/t/x.plist"), HelperInstaller::uninstallScript()}) {
        auto found = echoed.globalMatch(QString::fromStdString(script));
        while (found.hasNext()) {
            const QRegularExpressionMatch match = found.next();
            const QString line = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
            SCOPED_TRACE(line.toStdString());
            ++lines;
            for (const auto action : {StateMessages::ServiceAction::install, StateMessages::ServiceAction::uninstall}) {
                // Each line comes after a tool line, as the script's last line: the English must
                // keep it and put the tool line after Reason, while the Chinese must drop it, so a
                // line the application has no words for fails the first check.
                const BilingualText shown = StateMessages::serviceFailed(
                    action, std::make_exception_ptr(HelperInstallerError::executionFailed("tool: why\n" +
                                                                                          line.toStdString()))).shown;
                EXPECT_FALSE(shown.in(AppLanguage::zhHans).contains(line));
                EXPECT_TRUE(shown.in(AppLanguage::zhHans).endsWith(QStringLiteral("原因：tool: why")));
                EXPECT_TRUE(shown.in(AppLanguage::en).contains(line + QStringLiteral(" Reason: tool: why")));
            }
        }
    }
    // At least five lines must be found, so an echo form the pattern misses cannot pass with
    // nothing checked.
    EXPECT_GE(lines, 5);
}

TEST_F(ServiceFixture, ASecondRequestWhileOneRunsIsIgnored) {
    start(true);
    // The daemon follows the installer, so the installation's single ping answers at once.
    daemonFollowsTheInstaller();
    // The next install waits inside the installer until release, so the second request arrives
    // while the first is still running.
    installer->hold();
    state->installHelperDaemon();
    ASSERT_TRUE(waitUntil([&] { return installer->waiting(); }));
    // Ignored: the installer is called once and only one ping loop runs.
    state->installHelperDaemon();
    installer->release();
    settle();
    EXPECT_EQ(installer->calls(), std::vector<std::string>{"install"});
    EXPECT_EQ(rig.daemon->count(HelperAction::ping), 1);

    rig.daemon->clear();
    installer->hold();
    state->uninstallHelperDaemon();
    ASSERT_TRUE(waitUntil([&] { return installer->waiting(); }));
    // Ignored as well: one uninstall call and one setAuto below.
    state->uninstallHelperDaemon();
    installer->release();
    settle();
    EXPECT_EQ(installer->calls(), (std::vector<std::string>{"install", "uninstall"}));
    EXPECT_EQ(rig.daemon->count(HelperAction::setAuto), 1);

    // Once over, each can run again.
    state->installHelperDaemon();
    settle();
    EXPECT_EQ(installer->calls().size(), 3u);
}

TEST_F(ServiceFixture, ARemovalWaitsForARunningInstallation) {
    start(false);
    daemonFollowsTheInstaller();
    installer->hold();
    state->installHelperDaemon();
    ASSERT_TRUE(waitUntil([&] { return installer->waiting(); }));

    // The removal is accepted and flagged as under way, but it must not reach the installer while
    // the installation is held.
    state->uninstallHelperDaemon();
    EXPECT_TRUE(state->isUninstallingHelper());
    // The pause gives a removal that did not wait time to show up in the counts.
    spinFor(std::chrono::milliseconds(100));
    EXPECT_EQ(installer->calls(), std::vector<std::string>{"install"});
    EXPECT_EQ(rig.daemon->count(HelperAction::setAuto), 0);

    // Once released, the installation finishes and its ping is answered; only then does the
    // removal run.
    installer->release();
    settle();
    EXPECT_EQ(installer->calls(), (std::vector<std::string>{"install", "uninstall"}));
    // The removal's setAuto comes only after the installation's ping.
    const auto actions = rig.daemon->actions();
    const auto ping = std::find(actions.begin(), actions.end(), HelperAction::ping);
    const auto setAuto = std::find(actions.begin(), actions.end(), HelperAction::setAuto);
    ASSERT_NE(ping, actions.end());
    ASSERT_NE(setAuto, actions.end());
    EXPECT_LT(ping - actions.begin(), setAuto - actions.begin());
}

TEST_F(ServiceFixture, RemovalReturnsTheFansFirstThenResetsThePresetAndSaves) {
    rig.settings->setValue(K::activePresetID, QString::fromStdString(FanPreset::defaultCoolCurveID().text()));
    start(true);
    ASSERT_EQ(state->activePresetID(), FanPreset::defaultCoolCurveID());
    // Independent fan control is turned on so the test can see the removal turn it off.
    state->setIndependentFanControlValue(true);
    int setAutoBeforeRemoval = -1;
    // Records how many setAuto requests had gone out when the installer's uninstall ran, then
    // stops the daemon answering as a real removal would.
    installer->onUninstall = [&] {
        setAutoBeforeRemoval = rig.daemon->count(HelperAction::setAuto);
        rig.daemon->setUnreachable(true);
    };

    state->uninstallHelperDaemon();
    EXPECT_TRUE(state->isUninstallingHelper());
    settle();

    // The status refresh can arrive after settle, so wait for it before checking the order.
    ASSERT_TRUE(waitUntil([&] { return rig.daemon->count(HelperAction::status) == 1; }));
    // One setAuto had gone out before the installer ran, so the fans are returned to automatic
    // before the daemon is removed.
    EXPECT_EQ(setAutoBeforeRemoval, 1);
    for (const auto& sent : rig.daemon->sent()) {
        if (sent.request.action() != HelperAction::setAuto) continue;
        EXPECT_EQ(sent.timeoutSeconds, 2);
        EXPECT_FALSE(sent.request.fanIndex() || sent.request.rpm() || sent.request.targets());
    }
    EXPECT_FALSE(state->isUninstallingHelper());
    EXPECT_FALSE(state->helperRunning());
    EXPECT_FALSE(state->independentFanControl());
    EXPECT_EQ(state->activePresetID(), FanPreset::defaultAutoID());
    // The settings were cleared at start, so finding the auto preset there shows it was saved.
    EXPECT_EQ(rig.settings->value(K::activePresetID).toString().toStdString(), FanPreset::defaultAutoID().text());
    EXPECT_EQ(state->lastError(), std::nullopt);
    // A status refresh, and no forced poll.
    EXPECT_EQ(requestsAfterPings(), (std::vector<HelperAction>{HelperAction::setAuto, HelperAction::status}));
}

TEST_F(ServiceFixture, AFailedRemovalShowsItsErrorAndChangesNothingElse) {
    rig.settings->setValue(K::activePresetID, QString::fromStdString(FanPreset::defaultCoolCurveID().text()));
    start(true);
    // The removal is refused at the authorization step.
    installer->failUninstall(std::make_exception_ptr(HelperInstallerError::authorizationCancelled()));
    state->uninstallHelperDaemon();
    settle();
    EXPECT_FALSE(state->isUninstallingHelper());
    EXPECT_EQ(state->lastError(), OptionalText(QStringLiteral("Administrator authorization was cancelled.")));
    EXPECT_TRUE(state->helperRunning());
    EXPECT_EQ(state->activePresetID(), FanPreset::defaultCoolCurveID());
    // The settings were cleared at start, so a missing key shows the preset was not saved.
    EXPECT_FALSE(rig.settings->contains(K::activePresetID));
    // The fans went back to automatic all the same.
    EXPECT_EQ(requestsAfterPings(), std::vector<HelperAction>{HelperAction::setAuto});
}

TEST_F(ServiceFixture, ADaemonStillAnsweringAfterTheRemovalIsAFailure) {
    rig.settings->setValue(K::activePresetID, QString::fromStdString(FanPreset::defaultCoolCurveID().text()));
    start(true);
    // A daemon started by hand: the removal stops no job, and it goes on answering.
    state->uninstallHelperDaemon();
    settle();
    const OptionalText stillAnswering(AppState::helperStillAnsweringText(AppLanguage::en));
    EXPECT_EQ(state->lastError(), stillAnswering);
    EXPECT_EQ(state->helperServiceError(), stillAnswering);
    EXPECT_TRUE(state->helperRunning());
    // The preset is not reset to auto, unlike after a removal that succeeded.
    EXPECT_EQ(state->activePresetID(), FanPreset::defaultCoolCurveID());
    EXPECT_EQ(installer->calls(), std::vector<std::string>{"uninstall"});
    EXPECT_EQ(AppState::helperStillAnsweringText(AppLanguage::zhHans),
              QStringLiteral("卸载未能停止后台服务：它仍在应答。它不是由系统服务管理器（launchd）启动的，"
                             "请在启动它的地方将其停止。"));
}

// A daemon too busy to answer in time is still there: the removal failed.
TEST_F(ServiceFixture, ADaemonTooBusyToAnswerAfterTheRemovalIsAFailureInBothLanguages) {
    start(true);
    // Every ping times out while connecting, which counts as a daemon still there but busy, so the
    // removal fails with the busy text.
    rig.daemon->setResponder([](const HelperRequest& request) -> std::optional<HelperResponse> {
        if (request.action() == HelperAction::ping) throw HelperClientError::connectTimedOut(EAGAIN, 1);
        return std::nullopt;
    });
    const std::pair<AppLanguage, QString> expected[] = {
        {AppLanguage::en, QStringLiteral("Uninstall did not stop the helper daemon: it is still running, but busy or not "
                                         "answering. It was not started by the service manager (launchd); stop it "
                                         "where it was started.")},
        {AppLanguage::zhHans, QStringLiteral("卸载未能停止后台服务：它仍在运行，但忙碌或未应答。它不是由系统服务管理器"
                                             "（launchd）启动的，请在启动它的地方将其停止。")}};
    // Each language runs a full removal; the installer is called each time, as the final check of
    // two calls shows.
    for (const auto& [language, text] : expected) {
        state->setLanguage(language);
        state->uninstallHelperDaemon();
        settle();
        EXPECT_EQ(state->lastError(), OptionalText(text));
        EXPECT_EQ(state->helperServiceError(), OptionalText(text));
        EXPECT_TRUE(state->helperRunning());
    }
    EXPECT_EQ(installer->calls(), (std::vector<std::string>{"uninstall", "uninstall"}));
}

// An operation over a daemon that the polls found silent (busy, or refusing
// this user) tells its presence as the operation leaves it, not as the polls
// last heard it: removed, it is not there (no refusal kept, an install step
// offered again); answering after an installation, it runs and is silent no
// more. Taken as the operation ends, before its follow-up requests are heard.
TEST_F(ServiceFixture, AnOperationOverASilentDaemonTellsItsPresenceAsItLeavesIt) {
    start(true);
    // After the installation the responder is dropped and the daemon made reachable, so the
    // installation's ping gets an ordinary reply.
    installer->onInstall = [daemon = rig.daemon] {
        daemon->setResponder({});
        daemon->setUnreachable(false);
    };
    installer->onUninstall = [daemon = rig.daemon] { daemon->setUnreachable(true); };
    struct Seen {
        bool running;
        AppState::HelperSilence silence;
        bool present;
        OptionalText error;
    };
    std::optional<Seen> seen;
    // Takes the snapshot only when the operation's flag has turned false, not when it turns true
    // at the start.
    const auto takeAtEnd = [&](bool stillRunning) {
        if (!stillRunning)
            seen = Seen{state->helperRunning(), state->helperSilence(), state->helperPresent(), state->lastError()};
    };
    // The queued connection runs the lambda later from the event loop instead of inside the emit.
    QObject::connect(
        state.get(), &AppState::isInstallingHelperChanged, state.get(),
        [&] { takeAtEnd(state->isInstallingHelper()); }, Qt::QueuedConnection);
    QObject::connect(
        state.get(), &AppState::isUninstallingHelperChanged, state.get(),
        [&] { takeAtEnd(state->isUninstallingHelper()); }, Qt::QueuedConnection);

    using Silence = AppState::HelperSilence;
    using Presence = HelperClientError::DaemonPresence;
    // A reply timeout should show as busy and a read failure marked refused as refused; install
    // picks which operation runs over that silence.
    const struct {
        const char* name;
        HelperClientError error;
        Silence heard;
        bool install;
    } cases[] = {
        {"removal of a refusing daemon", HelperClientError::readFailed(Presence::refused), Silence::refused, false},
        {"removal of a busy daemon", HelperClientError::replyTimedOut(3), Silence::busy, false},
        {"installation over a busy daemon", HelperClientError::replyTimedOut(3), Silence::busy, true},
        {"installation over a refusing daemon", HelperClientError::readFailed(Presence::refused), Silence::refused,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rig.daemon->setUnreachable(false);
        // Reachable, but every request throws the case's error, so the poll finds the daemon
        // present yet silent.
        rig.daemon->setResponder([error = c.error](const HelperRequest&) -> std::optional<HelperResponse> {
            throw error;
        });
        rig.poll(*state);
        ASSERT_EQ(state->helperSilence(), c.heard);
        ASSERT_TRUE(state->helperPresent());

        seen.reset();
        if (c.install) {
            state->installHelperDaemon();
        } else {
            state->uninstallHelperDaemon();
        }
        settle();
        // Set only if the operation's flag went back to false.
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->running, c.install);
        EXPECT_EQ(seen->silence, Silence::none);
        EXPECT_EQ(seen->present, c.install);
        EXPECT_EQ(seen->error, std::nullopt);
    }
}

TEST_F(ServiceFixture, AServiceErrorStaysThroughPollsUntilTheNextOperationSucceeds) {
    start(false);
    daemonFollowsTheInstaller();
    // A cancelled install comes first, then one that succeeds; an empty exception_ptr lets the
    // install go through.
    for (auto failure : {std::make_exception_ptr(HelperInstallerError::authorizationCancelled()), std::exception_ptr()}) {
        installer->failInstall(failure);
        state->installHelperDaemon();
        settle();
        if (failure) {
            const OptionalText cancelled(QStringLiteral("Administrator authorization was cancelled."));
            EXPECT_EQ(state->helperServiceError(), cancelled);
            EXPECT_EQ(state->lastError(), cancelled);
            // The daemon comes up by other means: its polls keep the message.
            rig.daemon->setUnreachable(false);
            rig.poll(*state);
            EXPECT_TRUE(state->helperRunning());
            EXPECT_EQ(state->helperServiceError(), cancelled);
            EXPECT_EQ(state->lastError(), cancelled);
        } else {
            // The successful install clears the message kept from the cancelled one.
            EXPECT_EQ(state->helperServiceError(), std::nullopt);
            EXPECT_EQ(state->lastError(), std::nullopt);
        }
    }
    // The same for a removal; a successful one ends the installation's error too.
    installer->failUninstall(std::make_exception_ptr(HelperInstallerError::executionFailed("rm: busy")));
    state->uninstallHelperDaemon();
    settle();
    EXPECT_EQ(state->helperServiceError(), OptionalText(QStringLiteral("The fan service could not be removed: rm: busy")));
    // nullptr lets the next uninstall succeed, and that success clears the removal's message.
    installer->failUninstall(nullptr);
    state->uninstallHelperDaemon();
    settle();
    EXPECT_EQ(state->helperServiceError(), std::nullopt);
    EXPECT_FALSE(state->helperRunning());
}

TEST_F(ServiceFixture, GoingAwayStopsAWaitingPingLoop) {
    start(false);
    state->installHelperDaemon();
    // Waits until the loop is under way; the daemon stays unreachable, so every ping would miss.
    ASSERT_TRUE(waitUntil([&] { return rig.daemon->count(HelperAction::ping) >= 1; }));
    // Destroying the state while the loop waits between pings must stop it.
    state.reset();
    // Without the stop the loop would run all sixteen pings first.
    EXPECT_LT(rig.daemon->count(HelperAction::ping), 16);
    spinFor(std::chrono::milliseconds(50));
    // No status refresh follows, so nothing from the end of the operation runs once the state is
    // gone.
    EXPECT_EQ(rig.daemon->count(HelperAction::status), 0);
}

}  // namespace
}  // namespace kelvane::test
