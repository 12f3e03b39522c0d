// What the state says about the daemon when its word alone would mislead: a
// failsafe that is active but cannot hold the fans at full speed, and a
// daemon that is there but too busy to answer or refusing this user.
#include <algorithm>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "protocol/HelperClientError.hpp"
#include "state/StateMessages.hpp"

namespace kelvane::test {
namespace {

const std::string kWhy = "Failed to write SMC key 'F0md' (rc=-2, smc=0x86).";
const std::string kUnreachable = "Unable to open AppleSMC IOKit service.";
const std::string kUnread = "Fan 1 cannot be read: Failed to read SMC key 'F1Tg' (rc=-2, smc=0x86).";

FanSnapshot heldFan(int id) { return makeFan(id, 1200, 5800, FanMode::manual, 5800); }
FanSnapshot lockedFan(int id) { return makeFan(id, 1200, 5800, FanMode::systemLocked, 1200); }

// The failsafe trips on a machine that will not let it force the fans, the
// fans then come under its hold, and it ends: the state and the log follow
// each step, and say "full speed" only while the fans are held there.
TEST(AppStateFailsafeHold, TheStateAndTheLogSayWhetherTheFansAreHeld) {
    StateRig rig;
    rig.hardware->setFans({lockedFan(0), lockedFan(1)});
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    QSignalSpy holdChanges(state.get(), &AppState::emergencyHoldChanged);

    struct Step {
        const char* name;
        bool emergency;
        std::optional<std::string> failure;
        std::vector<FanSnapshot> fans;
        bool fansHeld;
        std::string logged;
        bool outOfReach = false;
        bool unreadable = false;
    } steps[] = {
        {"tripped, forcing", true, std::nullopt, {lockedFan(0), lockedFan(1)}, false,
         "[Kelvane] The daemon's thermal failsafe is active; the fans are not at full speed yet."},
        {"cannot force", true, kWhy, {lockedFan(0), lockedFan(1)}, false,
         "[Kelvane] The daemon's thermal failsafe is active but could not force the fans to full speed: " + kWhy},
        // A fan it cannot judge may well run at full speed.
        {"a fan cannot be read", true, kUnread, {heldFan(0), lockedFan(1)}, false,
         "[Kelvane] The daemon's thermal failsafe is active but cannot tell whether every fan is at full speed: " +
             kUnread,
         false, true},
        // Its SMC out of reach, the daemon reads no fans: it cannot reach
        // them, which is not to say they left full speed.
        {"out of reach", true, kUnreachable, {}, false,
         "[Kelvane] The daemon's thermal failsafe is active but the daemon cannot reach the fans: " + kUnreachable,
         true},
        {"one fan held", true, std::nullopt, {heldFan(0), lockedFan(1)}, false,
         "[Kelvane] The daemon's thermal failsafe is active; the fans are not at full speed yet."},
        {"held", true, std::nullopt, {heldFan(0), heldFan(1)}, true,
         "[Kelvane] The daemon's thermal failsafe holds every fan at full speed."},
        {"ended", false, std::nullopt, {heldFan(0), heldFan(1)}, false,
         "[Kelvane] The daemon's thermal failsafe has ended."},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        rig.daemon->setResponder([&](const HelperRequest&) -> std::optional<HelperResponse> {
            return HelperResponse(true, std::nullopt, step.fans, step.emergency, 92.0, step.failure);
        });
        rig.poll(*state);
        EXPECT_EQ(state->emergencyActive(), step.emergency);
        EXPECT_EQ(state->emergencyFansHeld(), step.fansHeld);
        EXPECT_EQ(state->emergencyFansOutOfReach(), step.outOfReach);
        EXPECT_EQ(state->emergencyFanUnreadable(), step.unreadable);
        EXPECT_EQ(state->emergencyHoldFailure(),
                  step.failure ? OptionalText(QString::fromStdString(*step.failure)) : std::nullopt);
        ASSERT_FALSE(rig.log->messages().empty());
        EXPECT_EQ(rig.log->messages().back(), step.logged);
    }
    // Each step said once: polls that bring nothing new log nothing.
    const std::size_t logged = rig.log->messages().size();
    rig.poll(*state);
    EXPECT_EQ(rig.log->messages().size(), logged);
    EXPECT_EQ(holdChanges.count(), 6);  // a failure, an unread fan, out of reach, none again, held, the end
}

struct BusyFixture : ::testing::Test {
    StateRig rig;
    std::unique_ptr<AppState> state;

    void SetUp() override {
        rig.hardware->setFans({makeFan(0, 1350, 6000), makeFan(1, 1400, 6250)});
        state = rig.make();
        rig.waitForStartupRefresh(*state);
        ASSERT_TRUE(state->helperRunning());
    }
    void answerLate(bool late) {
        if (!late) {
            rig.daemon->setResponder({});
            return;
        }
        failWith(HelperClientError::replyTimedOut(3));
    }
    void failWith(const HelperClientError& error) {
        rig.daemon->setResponder([error](const HelperRequest&) -> std::optional<HelperResponse> { throw error; });
    }
};

// A daemon too busy to answer the heartbeat in time is not a missing one:
// the panel says it is busy, and the fan actions say so too instead of
// sending the person to the tour to install it.
TEST_F(BusyFixture, ABusyDaemonIsShownAsBusyAndNotOfferedForInstall) {
    QSignalSpy tour(state.get(), &AppState::onboardingPresented);
    answerLate(true);
    rig.poll(*state);
    EXPECT_FALSE(state->helperRunning());
    EXPECT_EQ(state->lastError(), OptionalText(StateMessages::daemonBusy(AppLanguage::en)));
    EXPECT_EQ(StateMessages::daemonBusy(AppLanguage::en),
              QStringLiteral("The fan service runs but did not answer in time: monitor-only for now. Kelvane keeps "
                             "trying."));

    EXPECT_FALSE(state->updateQuickConstantRPM(3000));
    state->selectPreset(FanPreset::defaultCoolCurveID(), true);
    state->updateIndividualFanRPM(0, 3000);
    EXPECT_EQ(state->lastError(), OptionalText(StateMessages::daemonBusy(AppLanguage::en)));
    EXPECT_EQ(tour.count(), 0);
    EXPECT_EQ(rig.log->messages().back(),
              "[Kelvane] Error shown: " + StateMessages::daemonBusy(AppLanguage::en).toStdString());

    EXPECT_EQ(state->helperSilence(), AppState::HelperSilence::busy);
    EXPECT_TRUE(state->helperPresent());

    // It answers again: the message goes.
    answerLate(false);
    rig.poll(*state);
    EXPECT_TRUE(state->helperRunning());
    EXPECT_EQ(state->helperSilence(), AppState::HelperSilence::none);
    EXPECT_EQ(state->lastError(), std::nullopt);

    // Gone altogether: monitor-only without the busy message, and the
    // actions offer the tour again.
    answerLate(true);
    rig.poll(*state);
    rig.daemon->setResponder({});
    rig.daemon->setUnreachable(true);
    rig.poll(*state);
    EXPECT_EQ(state->lastError(), std::nullopt);
    EXPECT_FALSE(state->helperPresent());
    EXPECT_FALSE(state->updateQuickConstantRPM(3000));
    EXPECT_EQ(state->lastError(), OptionalText(AppState::speedNeedsHelperText(AppLanguage::en)));
    EXPECT_EQ(tour.count(), 1);
}

// A daemon that closes this user's connection unanswered, and goes on
// listening, runs and refuses them (neither root nor the user at the
// console): the state says so and why, in the person's language, offers no
// install, and the log tells it once; a busy spell after it replaces the
// message rather than adding one.
TEST_F(BusyFixture, ARefusedUserIsToldTheDaemonRunsAndWhy) {
    QSignalSpy tour(state.get(), &AppState::onboardingPresented);
    state->setLanguage(AppLanguage::zhHans);
    using Presence = HelperClientError::DaemonPresence;
    for (const HelperClientError& error :
         {HelperClientError::readFailed(Presence::refused), HelperClientError::writeFailed(Presence::refused)}) {
        SCOPED_TRACE(error.what());
        failWith(error);
        rig.poll(*state);
        EXPECT_FALSE(state->helperRunning());
        EXPECT_EQ(state->helperSilence(), AppState::HelperSilence::refused);
        EXPECT_TRUE(state->helperPresent());
        EXPECT_EQ(state->lastError(), OptionalText(StateMessages::daemonRefused(AppLanguage::zhHans)));
    }
    EXPECT_EQ(StateMessages::daemonRefused(AppLanguage::en),
              QStringLiteral("The fan service runs but refused this user: only root or the user at the console may "
                             "use it."));
    EXPECT_FALSE(state->updateQuickConstantRPM(3000));
    state->selectPreset(FanPreset::defaultCoolCurveID(), true);
    EXPECT_EQ(tour.count(), 0);
    EXPECT_EQ(state->lastError(), OptionalText(StateMessages::daemonRefused(AppLanguage::zhHans)));
    const std::vector<std::string> logged = rig.log->messages();
    EXPECT_EQ(std::count(logged.begin(), logged.end(),
                         "[Kelvane] The helper daemon is running but refuses this user (only root or the user at the "
                         "console may use it): monitor-only."),
              1);

    failWith(HelperClientError::replyTimedOut(3));
    rig.poll(*state);
    EXPECT_EQ(state->helperSilence(), AppState::HelperSilence::busy);
    EXPECT_EQ(state->lastError(), OptionalText(StateMessages::daemonBusy(AppLanguage::zhHans)));
    EXPECT_EQ(rig.log->messages().back(),
              "[Kelvane] Error shown: " + StateMessages::daemonBusy(AppLanguage::zhHans).toStdString());
}

// The failsafe holds the fans and the daemon stops answering in time (it is
// stopped, say): only a reply ends the failsafe, so the state keeps what it
// last heard and says the daemon does not answer; when it answers again the
// log has one line for it, not an end and a new start. A daemon that is gone
// altogether holds nothing, and told no end either.
TEST_F(BusyFixture, ASilentDaemonLeavesTheFailsafeAsItWasLastHeard) {
    const std::vector<FanSnapshot> held = {heldFan(0), heldFan(1)};
    rig.daemon->setFans(held);
    rig.daemon->setEmergency(true);
    rig.poll(*state);
    ASSERT_TRUE(state->emergencyActive());
    ASSERT_TRUE(state->emergencyFansHeld());
    const std::size_t before = rig.log->messages().size();

    for (const HelperClientError& error : {HelperClientError::replyTimedOut(3), HelperClientError::connectTimedOut(11, 3)}) {
        failWith(error);
        rig.poll(*state);
        EXPECT_TRUE(state->emergencyActive());
        EXPECT_TRUE(state->emergencyFansHeld());
        EXPECT_TRUE(state->menuBarLabelState()->isEmergency());
        EXPECT_EQ(state->helperSilence(), AppState::HelperSilence::busy);
        EXPECT_EQ(state->lastError(), OptionalText(StateMessages::daemonBusy(AppLanguage::en)));
    }
    rig.daemon->setResponder({});
    rig.poll(*state);
    EXPECT_TRUE(state->emergencyActive());
    EXPECT_EQ(state->lastError(), std::nullopt);
    const std::vector<std::string> logged = rig.log->messages();
    EXPECT_EQ(std::vector<std::string>(logged.begin() + static_cast<std::ptrdiff_t>(before), logged.end()),
              (std::vector<std::string>{
                  "[Kelvane] The helper daemon is running but does not answer in time: monitor-only.",
                  "[Kelvane] Error shown: " + StateMessages::daemonBusy(AppLanguage::en).toStdString(),
                  "[Kelvane] The helper daemon answers.",
              }));

    // The status request of a refresh is heard the same way.
    failWith(HelperClientError::replyTimedOut(2));
    state->refreshHardwareOnce();
    ASSERT_TRUE(waitUntil([&] { return state->helperSilence() == AppState::HelperSilence::busy; }));
    EXPECT_TRUE(state->emergencyActive());

    rig.daemon->setResponder({});
    rig.daemon->setUnreachable(true);
    rig.poll(*state);
    EXPECT_FALSE(state->emergencyActive());
    EXPECT_FALSE(state->helperPresent());
    // Gone, it told no end: the log claims none (a killed daemon leaves the
    // fans where it forced them).
    EXPECT_EQ(rig.log->messages().back(),
              "[Kelvane] No helper daemon is there: its thermal failsafe is no longer in force.");
    for (const std::string& line : rig.log->messages())
        EXPECT_EQ(line.find("failsafe has ended"), std::string::npos) << line;
}

}  // namespace
}  // namespace kelvane::test
