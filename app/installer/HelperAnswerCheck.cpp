#include "installer/HelperAnswerCheck.hpp"

#include <chrono>
#include <thread>

namespace kelvane {

namespace {

constexpr int kInstallPingAttempts = 16;
constexpr int kInstallPingTimeoutSeconds = 2;
constexpr auto kInstallPingRetryDelay = std::chrono::milliseconds(150);
constexpr auto kRemovalStopWait = std::chrono::seconds(3);
constexpr auto kRemovalPingInterval = std::chrono::milliseconds(250);
constexpr int kRemovalPingTimeoutSeconds = 1;

}  // namespace

bool helperAnswersAfterInstall(const HelperPing& ping, const std::atomic<bool>& cancelled) {
    for (int attempt = 0; attempt < kInstallPingAttempts && !cancelled; ++attempt) {
        const auto reply = ping(kInstallPingTimeoutSeconds);
        if (reply && reply->ok()) return true;
        std::this_thread::sleep_for(kInstallPingRetryDelay);
    }
    return false;
}

bool helperStillAnswersAfterRemoval(const HelperPing& ping) {
    const auto deadline = std::chrono::steady_clock::now() + kRemovalStopWait;
    for (;;) {
        if (!ping(kRemovalPingTimeoutSeconds)) return false;
        if (std::chrono::steady_clock::now() >= deadline) return true;
        std::this_thread::sleep_for(kRemovalPingInterval);
    }
}

}  // namespace kelvane
