// The application state when the daemon is slow to answer at quit, and when a
// daemon started afresh reports another failsafe limit than the stored one.
#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "state/PollWorker.hpp"
#include "state/SettingsKeys.hpp"

namespace kelvane::test {
namespace {

namespace K = SettingsKeys;

TEST(CommandGate, ClosingWaitsForTheWriteOfACommandInProgressNotForItsReply) {
    PollWorker::CommandGate gate;
    std::promise<void> entered, writeNow, replyNow;
    std::shared_future<void> write = writeNow.get_future().share(), reply = replyNow.get_future().share();
    bool abandonedBeforeClose = true;
    bool abandonedAfterClose = false;
    auto sender = std::async(std::launch::async, [&] {
        return gate.pass([&](const HelperExchangeHooks& hooks) -> std::optional<HelperResponse> {
            abandonedBeforeClose = hooks.abandoned();
            entered.set_value();
            write.wait();
            hooks.written();
            reply.wait();
            abandonedAfterClose = hooks.abandoned();
            return HelperResponse(true);
        });
    });
    entered.get_future().wait();
    auto closing = std::async(std::launch::async, [&] { gate.close(std::chrono::seconds(60)); });
    // Nothing has been written yet, so the close must still be waiting.
    EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    writeNow.set_value();
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(sender.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);  // still on its reply
    replyNow.set_value();
    EXPECT_TRUE(sender.get());
    // Nobody waits for that reply any more.
    EXPECT_FALSE(abandonedBeforeClose);
    EXPECT_TRUE(abandonedAfterClose);

    bool ran = false;
    EXPECT_FALSE(gate.pass([&](const HelperExchangeHooks&) {
        ran = true;
        return std::optional<HelperResponse>();
    }));
    EXPECT_FALSE(ran);
}

TEST(CommandGate, ClosingGivesUpOnAWriteThatNeverEnds) {
    PollWorker::CommandGate gate;
    std::promise<void> entered, finish;
    std::shared_future<void> finished = finish.get_future().share();
    auto sender = std::async(std::launch::async, [&] {
        return gate.pass([&](const HelperExchangeHooks&) -> std::optional<HelperResponse> {
            entered.set_value();
            finished.wait();
            return std::nullopt;
        });
    });
    entered.get_future().wait();
    auto closing = std::async(std::launch::async, [&] { gate.close(std::chrono::milliseconds(50)); });
    EXPECT_EQ(closing.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    finish.set_value();
    sender.get();
}

TEST(Termination, QuitDoesNotWaitForTheReplyOfAFanCommandOnItsWay) {
    StateRig rig;
    rig.hardware->setFans({makeFan(0, 1200, 6000)});
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    state->updateQuickConstantRPM(3000);
    ASSERT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    rig.daemon->clear();

    // The daemon has the targets and is slow to answer when the user quits.
    rig.daemon->holdFanCommands();
    state->pollTick(true);
    ASSERT_TRUE(waitUntil([&] { return rig.daemon->fanCommandWaiting(); }));
    state->restoreAutoOnExit();
    EXPECT_EQ(rig.daemon->actions(),
              (std::vector<HelperAction>{HelperAction::heartbeat, HelperAction::setAllFans, HelperAction::setAuto}));
    // Nor does anything else wait for it: the poll ends without the reply,
    // so the application's end does not wait for the daemon either.
    EXPECT_TRUE(waitUntil([&] { return !state->isPollInFlight(); }));
    EXPECT_EQ(rig.daemon->fanCommandsAbandoned(), 1);
    rig.daemon->releaseFanCommands();
}

// A daemon that keeps its limit like the real one: 92 °C when it starts,
// what setFailsafeTemp says afterwards (clamped to 80...100).
struct LimitKeepingDaemon {
    std::atomic<double> limit{92.0};
    bool obeys = true;

    void attach(FakeDaemon& daemon) {
        daemon.setResponder([this](const HelperRequest& request) -> std::optional<HelperResponse> {
            if (request.action() == HelperAction::setFailsafeTemp && request.failsafeTempC() && obeys)
                limit = std::clamp(*request.failsafeTempC(), 80.0, 100.0);
            return HelperResponse(true, std::nullopt, std::nullopt, false, limit.load());
        });
    }
};

std::vector<double> limitsSent(const FakeDaemon& daemon) {
    std::vector<double> sent;
    for (const auto& s : daemon.sent()) {
        if (s.request.action() == HelperAction::setFailsafeTemp) sent.push_back(s.request.failsafeTempC().value_or(-1));
    }
    return sent;
}

TEST(FailsafeLimit, ADaemonOnAnotherLimitGetsTheStoredOneOnce) {
    StateRig rig;
    rig.settings->setValue(K::failsafeTempC, 85.0);
    rig.settings->setValue(K::hasCompletedOnboarding, true);
    LimitKeepingDaemon daemon;
    daemon.attach(*rig.daemon);
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    // The start-up status reply showed 92.
    ASSERT_TRUE(waitUntil([&] { return daemon.limit == 85.0; }));
    for (int i = 0; i < 3; ++i) rig.poll(*state);
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(limitsSent(*rig.daemon), std::vector<double>{85});

    // The daemon restarts, back on its own limit: the next poll mends it.
    daemon.limit = 92.0;
    rig.poll(*state);
    ASSERT_TRUE(waitUntil([&] { return daemon.limit == 85.0; }));
    rig.poll(*state);
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(limitsSent(*rig.daemon), (std::vector<double>{85, 85}));
    EXPECT_EQ(state->failsafeTempC(), 85);

    // That one ends right after taking the limit, before any poll saw it: the
    // next daemon reports the same 92 from another process and gets it too.
    daemon.limit = 92.0;
    rig.daemon->setProcessID(2000);
    rig.poll(*state);
    ASSERT_TRUE(waitUntil([&] { return daemon.limit == 85.0; }));
    daemon.limit = 92.0;
    rig.daemon->setProcessID(3000);
    rig.poll(*state);
    ASSERT_TRUE(waitUntil([&] { return daemon.limit == 85.0; }));
    EXPECT_EQ(limitsSent(*rig.daemon), (std::vector<double>{85, 85, 85, 85}));
}

TEST(FailsafeLimit, ADaemonThatKeepsItsOwnLimitIsNotAskedOnEveryPoll) {
    StateRig rig;
    rig.settings->setValue(K::failsafeTempC, 85.0);
    rig.settings->setValue(K::hasCompletedOnboarding, true);
    LimitKeepingDaemon daemon;
    daemon.obeys = false;
    daemon.attach(*rig.daemon);
    auto state = rig.make();
    rig.waitForStartupRefresh(*state);
    for (int i = 0; i < 4; ++i) rig.poll(*state);
    ASSERT_TRUE(waitUntil([&] { return limitsSent(*rig.daemon).size() == 1; }));
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(limitsSent(*rig.daemon), std::vector<double>{85});
    // The same limit stored as the daemon reports: nothing to mend.
    rig.daemon->clear();
    daemon.limit = 85.0;
    for (int i = 0; i < 2; ++i) rig.poll(*state);
    spinFor(std::chrono::milliseconds(50));
    EXPECT_TRUE(limitsSent(*rig.daemon).empty());
}

}  // namespace
}  // namespace kelvane::test
