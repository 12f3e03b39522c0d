// The application's log: what a person can later read in Kelvane.log about
// a run, each event one line with its time.
#include <algorithm>

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "installer/HelperInstallerError.hpp"
#include "support/LogLines.hpp"

namespace kelvane::test {
namespace {

int count(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

TEST(ApplicationLog, LinesAreTimedAndOneLineEach) {
    std::vector<std::string> lines;
    const ApplicationLog log([&](const std::string& line) { lines.push_back(line); });
    log.write("two\nlines");
    // What a daemon says acts on no terminal the log is shown in.
    log.write("Refused: \x1b]0;title\x07\x1b[2Jcleared\r\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(everyLineTimed(lines[0])) << lines[0];
    EXPECT_EQ(untimed(lines[0]), "[Kelvane] two lines");
    EXPECT_EQ(untimed(lines[1]), "[Kelvane] Refused: ]0;title[2Jcleared  ");
}

TEST(ApplicationLog, ARunFromStartToQuit) {
    StateRig rig;
    rig.hardware->setFans({makeFan(0, 1200, 6000)});
    rig.daemon->setUnreachable(true);
    auto installer = std::make_shared<FakeInstaller>();
    installer->failInstall(std::make_exception_ptr(
        HelperInstallerError::administratorPromptMissing("cannot start /usr/bin/pkexec: No such file or directory")));
    AppStateServices services = rig.services();
    services.installer = installer;
    auto state = std::make_unique<AppState>(std::move(services));
    state->pollTimer()->stop();
    rig.waitForStartupRefresh(*state);

    // An installation that fails: its error once, though the banner and the
    // card both show it, and what the system really said.
    state->installHelperDaemon();
    ASSERT_TRUE(waitUntil([&] { return !state->isInstallingHelper(); }));
    // The daemon comes, its failsafe trips and ends.
    rig.daemon->setUnreachable(false);
    rig.poll(*state);
    rig.daemon->setFans(std::vector<FanSnapshot>{makeFan(0, 1200, 6000, FanMode::manual, 6000)});  // held
    rig.daemon->setEmergency(true);
    rig.poll(*state);
    rig.daemon->setEmergency(false);
    rig.poll(*state);
    // A refusal repeated by every poll is one event.
    rig.daemon->setResponder([](const HelperRequest& request) -> std::optional<HelperResponse> {
        if (request.action() == HelperAction::setAuto) return HelperResponse(false, std::string("Refused."));
        return std::nullopt;
    });
    rig.poll(*state, true);
    rig.poll(*state, true);
    state->restoreAutoOnExit();

    const auto lines = rig.log->lines();
    for (const auto& line : lines) EXPECT_TRUE(everyLineTimed(line)) << line;
    const std::string shown = HelperInstallerError::administratorPromptMissing("").what();
    EXPECT_EQ(rig.log->messages(),
              (std::vector<std::string>{
                  std::string("[Kelvane] Kelvane 1.1.0 started (process ") +
                      std::to_string(QCoreApplication::applicationPid()) + ").",
                  std::string("[Kelvane] The helper daemon does not answer: monitor-only."),
                  "[Kelvane] Installing the helper daemon.",
                  "[Kelvane] Installer: cannot start /usr/bin/pkexec: No such file or directory",
                  "[Kelvane] Error shown: " + shown,
                  "[Kelvane] The helper daemon answers.",
                  "[Kelvane] The daemon's thermal failsafe holds every fan at full speed.",
                  "[Kelvane] The daemon's thermal failsafe has ended.",
                  "[Kelvane] Error shown: The fan service reports: Refused.",
                  "[Kelvane] Quitting: the helper daemon refused to hand the fans back to automatic control: Refused.",
              }));
    EXPECT_EQ(count(rig.log->messages(), "[Kelvane] Error shown: The fan service reports: Refused."), 1);
}

// A setAuto refused at the quit: a fan that reads forced was not handed
// back; a fan that cannot be read, with none forced, may well be back, and
// the daemon cannot tell (it used to read as a refusal).
TEST(ApplicationLog, TheQuitTellsAFanLeftForcedFromOneThatCannotBeRead) {
    const std::string reason = "Fan 1 cannot be read: Failed to read SMC key 'F1Md' (rc=-2, smc=0x86).";
    const struct {
        std::vector<FanMode> modes;
        std::string line;
    } cases[] = {
        {{FanMode::auto_, FanMode::unknown},
         "[Kelvane] Quitting: the helper daemon cannot tell whether every fan is back under automatic control: " +
             reason},
        {{FanMode::manual, FanMode::unknown},
         "[Kelvane] Quitting: the helper daemon refused to hand the fans back to automatic control: " + reason},
    };
    for (const auto& c : cases) {
        StateRig rig;
        rig.hardware->setFans({makeFan(0, 1200, 6000)});
        auto state = rig.make();
        rig.waitForStartupRefresh(*state);
        std::vector<FanSnapshot> fans;
        for (std::size_t i = 0; i < c.modes.size(); ++i) fans.push_back(makeFan(static_cast<int>(i), 1200, 6000, c.modes[i]));
        rig.daemon->setResponder([&](const HelperRequest& request) -> std::optional<HelperResponse> {
            if (request.action() != HelperAction::setAuto) return std::nullopt;
            return HelperResponse(false, reason, fans);
        });
        state->restoreAutoOnExit();
        EXPECT_EQ(rig.log->messages().back(), c.line);
    }
}

// An error is one event: shown again in the other language after a switch,
// it is not logged again.
TEST(ApplicationLog, AnErrorReadInAnotherLanguageIsNotLoggedAgain) {
    StateRig rig;
    rig.daemon->setUnreachable(true);
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    state->setLanguage(AppLanguage::en);
    state->selectPreset(FanPreset::defaultCoolCurveID(), true);
    state->setLanguage(AppLanguage::zhHans);
    ASSERT_EQ(state->lastError(), OptionalText(AppState::presetNeedsHelperText(AppLanguage::zhHans)));
    const std::string english = AppState::presetNeedsHelperText(AppLanguage::en).toStdString();
    EXPECT_EQ(count(rig.log->messages(), "[Kelvane] Error shown: " + english), 1);
    for (const auto& line : rig.log->messages())
        EXPECT_EQ(line.find(AppState::presetNeedsHelperText(AppLanguage::zhHans).toStdString()), std::string::npos)
            << line;
}

// What the system or the daemon said is shown as the log writes it: one
// line, without what would act on a terminal or turn the words round, a
// stray byte replaced and not the reason lost.
TEST(ApplicationLog, TheViewsShowAnErrorAsTheLogWritesIt) {
    StateRig rig;
    rig.daemon->setUnreachable(true);
    auto installer = std::make_shared<FakeInstaller>();
    installer->failInstall(std::make_exception_ptr(HelperInstallerError::executionFailed(
        "cp: /Library/Kel\x1b[31mvane\x07\xc2\x9b\xff: Permission denied\nNothing was installed.\t"
        "\xe2\x80\xaetxt")));
    AppStateServices services = rig.services();
    services.installer = installer;
    auto state = std::make_unique<AppState>(std::move(services));
    state->pollTimer()->stop();
    rig.waitForStartupRefresh(*state);
    state->setLanguage(AppLanguage::en);

    state->installHelperDaemon();
    ASSERT_TRUE(waitUntil([&] { return !state->isInstallingHelper(); }));
    const QString installFailed = QStringLiteral(
        "The fan service could not be installed: cp: /Library/Kel[31mvane\uFFFD: Permission denied; Nothing was "
        "installed. txt");
    EXPECT_EQ(state->lastError(), OptionalText(installFailed));
    EXPECT_EQ(state->helperServiceError(), OptionalText(installFailed));

    // A fan left forced: the poll hands it back, and the daemon refuses.
    rig.daemon->setUnreachable(false);
    rig.daemon->setFans(std::vector<FanSnapshot>{makeFan(0, 1200, 6000, FanMode::manual, 3000)});
    rig.daemon->setResponder([](const HelperRequest& request) -> std::optional<HelperResponse> {
        if (request.action() == HelperAction::setAuto)
            return HelperResponse(false, std::string("Refused\r\n\x1b]0;title\x07 by \xe2\x81\xa6root"));
        return std::nullopt;
    });
    rig.poll(*state, true);
    const QString refused = QStringLiteral("The fan service reports: Refused  ]0;title by root");
    EXPECT_EQ(state->lastError(), OptionalText(refused));

    for (const QString& shown : {installFailed, refused})
        EXPECT_EQ(count(rig.log->messages(), "[Kelvane] Error shown: " + shown.toStdString()), 1)
            << shown.toStdString();
}

}  // namespace
}  // namespace kelvane::test
