// The emergency strip on the virtual device and the real daemon: on the
// machine whose mode keys never take writes it said the fans were boosted to
// max while they sat at their minimum.
#include <algorithm>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "popover/EmergencyBanner.hpp"
#include "popover/HelperPromptBanner.hpp"
#include "popover/MenuBarView.hpp"
#include "state/StateMessages.hpp"
#include "state/WindowRouter.hpp"
#include "support/Daemon.hpp"
#include "support/Stall.hpp"
#include "support/VirtualDevice.hpp"

namespace kelvane::test {
namespace {

struct Case {
    const char* profile;
    QString en;
    QString zh;
    std::string logged;
};

TEST(EmergencyBannerOnDevice, SaysWhatTheFailsafeDoesWithTheFans) {
    const QString why = QStringLiteral("Failed to write SMC key 'F0md' (rc=-2, smc=0x86).");
    const Case cases[] = {
        {"locked-no-ftst", QStringLiteral("Thermal failsafe active — could not force fans to max: ") + why,
         QStringLiteral("触发高温熔断保护，但无法将风扇设为全速：") + why,
         "[Kelvane] The daemon's thermal failsafe is active but could not force the fans to full speed: " +
             why.toStdString()},
        // A working unlock: the hold takes.
        {"ftst-unlock", QStringLiteral("Thermal failsafe active — fans boosted to max"),
         QStringLiteral("触发高温熔断保护，风扇已自动全速降温"),
         "[Kelvane] The daemon's thermal failsafe holds every fan at full speed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        TempDir root;
        ScopedEnv rootEnv("KELVANE_ROOT", root.path().string());
        VirtualDevice device(root.path(), c.profile);
        Daemon daemon(root.path());
        TempDir home;
        LogRecorder log;
        auto state = makeRealState(home, [&](AppStateServices& services) { services.log = log.log(); });
        EmergencyBanner banner(*state);
        ASSERT_TRUE(device.ctl({"pin", "TC0P", "99"}).value("ok", false));

        // Polled as the timer would, until the strip says what it will keep saying.
        ASSERT_TRUE(waitUntil([&] {
            if (!state->isPollInFlight()) state->pollTick(false);
            return state->emergencyActive() && banner.text() == c.en;
        })) << banner.text().toStdString();
        const auto fans = device.ctl("status").at("fans");
        for (const auto& fan : fans) {
            // At their minimum where the strip says it could not force them,
            // at their maximum where it says so.
            EXPECT_EQ(fan.at("target"), c.en.contains(QStringLiteral("boosted")) ? fan.at("max") : fan.at("min"));
        }
        EXPECT_EQ(log.messages().back(), c.logged);
        state->setLanguage(AppLanguage::zhHans);
        EXPECT_EQ(banner.text(), c.zh);
    }
}

// The failsafe holds the fans and the daemon is stopped (SIGSTOP) for a few
// polls: only a reply ends the failsafe, so the state, the strip and the log
// go on saying it holds, and say that the daemon does not answer; the panel
// offers no install step for a daemon that is there. After SIGCONT the log
// has one line, the daemon answering again: no end and no new start.
TEST(EmergencyBannerOnDevice, AStoppedDaemonLeavesTheFailsafeAsItWasLastHeard) {
    TempDir root;
    ScopedEnv rootEnv("KELVANE_ROOT", root.path().string());
    VirtualDevice device(root.path());
    Daemon daemon(root.path());
    TempDir home;
    LogRecorder log;
    auto state = makeRealState(home, [&](AppStateServices& services) { services.log = log.log(); });
    WindowRouter router;
    MenuBarView view(*state, router);
    const QString held = QStringLiteral("Thermal failsafe active — fans boosted to max");
    const auto pollUntil = [&](const std::function<bool()>& done) { return pollBetweenPollsUntil(*state, done); };
    const auto heldAndNoInstallStep = [&] {
        const auto shown = view.shownSections();
        return state->emergencyActive() && state->emergencyFansHeld() && state->menuBarLabelState()->isEmergency() &&
               view.emergencyBanner()->text() == held &&
               std::find(shown.begin(), shown.end(), view.helperPromptBanner()) == shown.end();
    };
    ASSERT_TRUE(device.ctl({"pin", "TC0P", "99"}).value("ok", false));
    ASSERT_TRUE(pollUntil(heldAndNoInstallStep)) << view.emergencyBanner()->text().toStdString();
    const std::size_t before = log.messages().size();

    ASSERT_TRUE(stall(daemon.process().pid()));
    ASSERT_TRUE(pollUntil([&] { return state->helperSilence() == AppState::HelperSilence::busy; }));
    // Two more polls that go unanswered.
    for (int poll = 0; poll < 2; ++poll) {
        SCOPED_TRACE(poll);
        state->pollTick(false);
        ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
        EXPECT_TRUE(heldAndNoInstallStep());
        EXPECT_FALSE(state->helperRunning());
        EXPECT_EQ(state->helperSilence(), AppState::HelperSilence::busy);
        EXPECT_EQ(state->lastError(), OptionalText(StateMessages::daemonBusy(AppLanguage::en)));
    }
    const auto fans = device.ctl("status").at("fans");
    for (const auto& fan : fans) EXPECT_EQ(fan.at("target"), fan.at("max"));

    resume(daemon.process().pid());
    ASSERT_TRUE(pollUntil([&] { return state->helperRunning(); }));
    EXPECT_TRUE(heldAndNoInstallStep());
    EXPECT_EQ(state->lastError(), std::nullopt);
    const std::vector<std::string> messages = log.messages();
    EXPECT_EQ(std::vector<std::string>(messages.begin() + static_cast<std::ptrdiff_t>(before), messages.end()),
              (std::vector<std::string>{
                  "[Kelvane] The helper daemon is running but does not answer in time: monitor-only.",
                  "[Kelvane] Error shown: " + StateMessages::daemonBusy(AppLanguage::en).toStdString(),
                  "[Kelvane] The helper daemon answers.",
              }));
}

}  // namespace
}  // namespace kelvane::test
