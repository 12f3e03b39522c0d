/*
 * Turns daemon pings into the verdicts on an installation or a removal. The install check retries
 * on a fixed budget until an ok reply or cancellation. The removal check polls against a
 * steady-clock deadline and sorts each failure by the client error's daemon presence; socketPing
 * captures the client by reference.
 */
#include "installer/HelperAnswerCheck.hpp"

#include <chrono>
#include <exception>
#include <thread>

#include "protocol/HelperClientError.hpp"

namespace kelvane {

namespace {

// Worst case is about 16 × (2 s + 0.15 s), roughly 34 s, before giving up.
constexpr int kInstallPingAttempts = 16;
constexpr int kInstallPingTimeoutSeconds = 2;
constexpr auto kInstallPingRetryDelay = std::chrono::milliseconds(150);
constexpr auto kRemovalStopWait = std::chrono::seconds(3);
constexpr auto kRemovalPingInterval = std::chrono::milliseconds(250);
constexpr int kRemovalPingTimeoutSeconds = 1;

// Only a daemon the client's rule finds absent is gone; a busy one, or one
// that refuses this user, is still there, unanswering.
HelperAfterRemoval pingAfterRemoval(const HelperPing& ping) {
    try {
        ping(kRemovalPingTimeoutSeconds);
        return HelperAfterRemoval::answers;
    } catch (const HelperClientError& error) {
        if (error.daemonPresence() == HelperClientError::DaemonPresence::absent) return HelperAfterRemoval::gone;
        return HelperAfterRemoval::busy;
    } catch (const std::exception&) {
        // Exceptions other than the client's also count as busy, never gone.
        return HelperAfterRemoval::busy;
    }
}

}  // namespace

HelperPing socketPing(const HelperIPCClient& client) {
    return [&client](int timeoutSeconds) { return client.send(HelperRequest(HelperAction::ping), timeoutSeconds); };
}

bool helperAnswersAfterInstall(const HelperPing& ping, const std::atomic<bool>& cancelled) {
    // Cancellation is seen only between attempts; a ping under way runs to its time-out.
    for (int attempt = 0; attempt < kInstallPingAttempts && !cancelled; ++attempt) {
        try {
            // A reply whose ok is false is a miss, like a throw, and is retried after the delay.
            if (ping(kInstallPingTimeoutSeconds).ok()) return true;
        } catch (const std::exception&) {
        }
        std::this_thread::sleep_for(kInstallPingRetryDelay);
    }
    return false;
}

HelperAfterRemoval helperAfterRemoval(const HelperPing& ping) {
    const auto deadline = std::chrono::steady_clock::now() + kRemovalStopWait;
    for (;;) {
        const HelperAfterRemoval found = pingAfterRemoval(ping);
        // The deadline is checked after each ping, so at least one ping always happens.
        if (found == HelperAfterRemoval::gone || std::chrono::steady_clock::now() >= deadline) return found;
        std::this_thread::sleep_for(kRemovalPingInterval);
    }
}

}  // namespace kelvane
