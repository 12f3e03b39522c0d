// The manual update check's guards and publication, and the rule of the
// one-time probe-ready prompt.
#include <algorithm>
#include <condition_variable>
#include <mutex>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "history/ThermalHistoryStore.hpp"
#include "protocol/KelvaneConstants.hpp"
#include "state/SettingsKeys.hpp"
#include "update/HttpTransport.hpp"

namespace kelvane::test {
namespace {

namespace K = SettingsKeys;

// Answers each request with the next queued reply once the test lets it.
class FakeTransport final : public HttpTransport {
public:
    // Runs on the update check's own thread: it records the request, wakes anything waiting on the
    // condition, then blocks until a reply is queued. This lets the test decide when a check
    // finishes. With no reply ever queued, the calling thread waits forever.
    HttpResult get(const HttpRequest& request) override {
        std::unique_lock<std::mutex> lock(mutex_);
        requests_.push_back(request);
        changed_.notify_all();
        // The predicate covers spurious wakeups, and a reply queued before the request arrived,
        // which is then taken at once.
        changed_.wait(lock, [this] { return !replies_.empty(); });
        HttpResult reply = replies_.front();
        // Replies are taken from the front, so several queued replies answer requests in the order
        // they were queued.
        replies_.erase(replies_.begin());
        ++answered_;
        return reply;
    }
    void reply(long status, std::string body) {
        std::lock_guard<std::mutex> guard(mutex_);
        // The first field marks the exchange as a completed HTTP answer, so a 500 reaches the
        // check as a status and not as a transport failure; the second test expects reason
        // httpStatus for it.
        replies_.push_back(HttpResult{HttpResponse{true, status, std::move(body)}, {}});
        changed_.notify_all();
    }
    // Returns a copy taken under the lock, because the check's thread may append while the test
    // reads.
    std::vector<HttpRequest> requests() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return requests_;
    }
    int answered() const {
        std::lock_guard<std::mutex> guard(mutex_);
        return answered_;
    }

private:
    // Mutable so the const accessors can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<HttpRequest> requests_;
    std::vector<HttpResult> replies_;
    int answered_ = 0;
};

// The check reads this manifest as an update: the first test expects UpdateAvailable with
// latestVersion 1.2.0.
const char* const kNewerManifest =
    R"({"macos":{"version":"1.2.0","releaseDate":"2027-03-01","downloadUrl":"https://vantrel.example/k.dmg"}})";

struct UpdateFixture : ::testing::Test {
    StateRig rig;
    std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();

    // Each state gets the shared fake transport in place of a real one, and system-wake watching
    // is off.
    std::unique_ptr<AppState> make() {
        AppStateServices services;
        services.arguments = QStringList{QStringLiteral("Kelvane"), QStringLiteral("--snapshot-dir")};
        services.makeHardware = [hardware = rig.hardware] { return hardware; };
        services.daemon = rig.daemon;
        services.defaults = rig.settings;
        services.watchSystemWake = false;
        // The fixture keeps its own reference, so transport.use_count() counts the holders; the
        // third test relies on this.
        services.updateTransport = transport;
        return std::make_unique<AppState>(std::move(services));
    }
};

TEST_F(UpdateFixture, TwoQuickPressesMakeOneRequestAndTheResultArrivesOnTheMainThread) {
    auto state = make();
    EXPECT_EQ(state->updateCheckResult(), std::nullopt);
    state->checkForUpdates();
    // The second press comes while the first check is still pending, and must not start another
    // request.
    state->checkForUpdates();
    EXPECT_TRUE(state->isCheckingUpdates());
    ASSERT_TRUE(waitUntil([&] { return transport->requests().size() == 1; }));
    // Gives a wrongly started second request time to reach the transport before the count is
    // checked again.
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(transport->requests().size(), 1u);

    const HttpRequest request = transport->requests().front();
    EXPECT_EQ(request.url, std::string(KelvaneConstants::updateManifestURLString));
    const std::pair<std::string, std::string> userAgent{"User-Agent", "Kelvane/" + state->currentAppVersion().toStdString()};
    // The request must carry a User-Agent header made from the running version.
    EXPECT_NE(std::find(request.headers.begin(), request.headers.end(), userAgent), request.headers.end());

    transport->reply(200, kNewerManifest);
    ASSERT_TRUE(waitUntil([&] { return !state->isCheckingUpdates(); }));
    ASSERT_TRUE(state->updateCheckResult());
    const auto* available = std::get_if<UpdateCheckResult::UpdateAvailable>(&state->updateCheckResult()->value);
    ASSERT_NE(available, nullptr);
    EXPECT_EQ(available->latestVersion, "1.2.0");
}

TEST_F(UpdateFixture, ANewCheckKeepsTheEarlierResultUntilItsOwnArrives) {
    auto state = make();
    state->checkForUpdates();
    transport->reply(200, kNewerManifest);
    ASSERT_TRUE(waitUntil([&] { return !state->isCheckingUpdates(); }));
    const auto earlier = state->updateCheckResult();
    ASSERT_TRUE(earlier);

    // A second check on the same state must send a second request, while the first result stays
    // readable.
    state->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return transport->requests().size() == 2; }));
    spinFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(state->isCheckingUpdates());
    EXPECT_EQ(state->updateCheckResult(), earlier);

    // A 500 replaces the earlier result only when this check completes.
    transport->reply(500, "");
    ASSERT_TRUE(waitUntil([&] { return !state->isCheckingUpdates(); }));
    EXPECT_EQ(state->updateCheckResult(), OptionalUpdateCheckResult(UpdateCheckResult::failed(
                                                 "HTTP 500", UpdateCheckResult::Failed::Reason::httpStatus)));
}

TEST_F(UpdateFixture, AResultForAStateThatIsGoneIsDropped) {
    auto state = make();
    state->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return transport->requests().size() == 1; }));
    // The state is destroyed while its check's thread is blocked inside get().
    state.reset();
    // Its successor (likely at the same address) never asked: a result that
    // outlived its state must not land there.
    auto successor = make();
    QSignalSpy published(successor.get(), &AppState::updateCheckResultChanged);
    // Three holders here: the fixture, the successor's services and the blocked check, so the wait
    // below ends once the check's thread drops its copy.
    const long held = transport.use_count();  // ours, the successor's and the waiting check's
    transport->reply(200, kNewerManifest);
    // The check's thread lets the transport go only after handing its result on.
    ASSERT_TRUE(waitUntil([&] { return transport.use_count() == held - 1; }));
    // Leaves time for any delivery already queued to the event loop to run before the spy is read.
    spinFor(std::chrono::milliseconds(50));
    EXPECT_EQ(published.count(), 0);
    EXPECT_EQ(successor->updateCheckResult(), std::nullopt);
    EXPECT_FALSE(successor->isCheckingUpdates());
}

struct PromptFixture : ::testing::Test {
    StateRig rig;
    std::unique_ptr<AppState> state;
    // Starts at the rig clock's time; each recorded reading moves it one minute forward.
    std::chrono::system_clock::time_point at = rig.clock->now();

    void SetUp() override {
        rig.settings->setValue(K::hasCompletedOnboarding, true);
        state = rig.makeSnapshot();
    }
    // Records whole minutes of history until `minutes` are counted.
    void recordUntil(int minutes) {
        // One reading per simulated minute until the counter reaches the target. A record that
        // adds no minute would make this loop never end; the assert catches an overshoot.
        while (state->recordedThermalMinutes() < minutes) {
            at += std::chrono::minutes(1);
            state->historyStore().record({makeReading("cpu_peak", 60)}, {}, at);
        }
        ASSERT_EQ(state->recordedThermalMinutes(), minutes);
    }
};

TEST_F(PromptFixture, ShownFromThirtyRecordedMinutesInSensorsOnlyMode) {
    // With a threshold of 30, 29 recorded minutes give no prompt and 30 do.
    EXPECT_EQ(AppState::probeReadyThresholdMinutes, 30);
    recordUntil(29);
    EXPECT_FALSE(state->shouldShowProbeReadyPrompt());
    recordUntil(30);
    EXPECT_TRUE(state->shouldShowProbeReadyPrompt());
    // Only in sensors-only mode: the other modes already show the probe.
    state->setMenuBarTempDisplayMode(MenuBarTempDisplayMode::probeOnly);
    EXPECT_FALSE(state->shouldShowProbeReadyPrompt());
}

TEST_F(PromptFixture, AcceptingTurnsTheProbeOnAndDismissingKeepsSensorsOnly) {
    struct Case {
        const char* name;
        std::function<void(AppState&)> answer;
        MenuBarTempDisplayMode modeAfter;
    };
    const Case cases[] = {
        {"accept", [](AppState& s) { s.enableMenuBarProbeFromPrompt(); }, MenuBarTempDisplayMode::both},
        {"dismiss", [](AppState& s) { s.dismissProbeReadyPrompt(); }, MenuBarTempDisplayMode::sensorsOnly},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from cleared settings and a new state, so the first case's saved answer
        // cannot hide the prompt in the second.
        rig.settings->clear();
        rig.settings->setValue(K::hasCompletedOnboarding, true);
        state = rig.make();
        rig.waitForStartupRefresh(*state);
        recordUntil(30);
        ASSERT_TRUE(state->shouldShowProbeReadyPrompt());
        c.answer(*state);
        EXPECT_TRUE(state->hasSeenProbeReadyPrompt());
        EXPECT_EQ(state->menuBarTempDisplayMode(), c.modeAfter);
        EXPECT_FALSE(state->shouldShowProbeReadyPrompt());
        // Passing the threshold again after an answer does not bring the prompt back.
        recordUntil(31);
        EXPECT_FALSE(state->shouldShowProbeReadyPrompt());
        // Both answers are saved; the next start does not ask again.
        EXPECT_EQ(rig.settings->value(K::hasSeenProbeReadyPrompt).toString(), "true");
        EXPECT_EQ(rig.settings->value(K::menuBarTempDisplayMode).toString(),
                  QString::fromUtf8(c.modeAfter.rawValue().data(), c.modeAfter.rawValue().size()));
        // A state built from the same settings reads the seen flag back.
        EXPECT_TRUE(rig.make()->hasSeenProbeReadyPrompt());
    }
}

TEST_F(PromptFixture, TurningTheProbeOnEarlyMeansThePromptNeverShows) {
    recordUntil(5);
    // Turning the probe on, even briefly, before the threshold means the prompt stays hidden after
    // returning to sensors-only, even at 40 minutes.
    state->setMenuBarTempDisplayMode(MenuBarTempDisplayMode::probeOnly);
    state->setMenuBarTempDisplayMode(MenuBarTempDisplayMode::sensorsOnly);
    recordUntil(40);
    EXPECT_FALSE(state->shouldShowProbeReadyPrompt());
}

}  // namespace
}  // namespace kelvane::test
