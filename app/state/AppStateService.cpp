// AppState: installing and removing the fan daemon.
#include <chrono>
#include <exception>
#include <thread>

#include "state/AppState.hpp"
#include "state/DaemonClient.hpp"
#include "state/DaemonInstaller.hpp"

namespace kelvane {

namespace {

// The new daemon gets up to 16 pings of 2 s, with 0.15 s after each miss.
constexpr int kInstallPingAttempts = 16;
constexpr int kPingTimeoutSeconds = 2;
constexpr auto kPingRetryDelay = std::chrono::milliseconds(150);
constexpr int kUninstallSetAutoTimeoutSeconds = 2;

// The installer's own text for its errors, the system's for file and
// process errors.
template <typename Work>
std::optional<QString> failureOf(Work&& work) {
    try {
        work();
        return std::nullopt;
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

bool daemonAnswers(DaemonClient& client, const std::atomic<bool>& cancelled) {
    for (int attempt = 0; attempt < kInstallPingAttempts && !cancelled; ++attempt) {
        const auto reply = PollWorker::trySend(client, HelperRequest(HelperAction::ping), kPingTimeoutSeconds);
        if (reply && reply->ok()) return true;
        std::this_thread::sleep_for(kPingRetryDelay);
    }
    return false;
}

}  // namespace

QString AppState::helperNotRespondingText(AppLanguage language) {
    return L10n(language).t(QStringLiteral("后台服务已安装但暂未响应，请稍候重试。"),
                            QStringLiteral("Helper installed but is not responding yet. Please try again."));
}

void AppState::runServiceWork(std::function<void(QPointer<AppState>)> work) {
    QPointer<AppState> weak(this);
    servicePool_.start([work = std::move(work), weak] { work(weak); });
}

void AppState::installHelperDaemon() {
    if (isInstallingHelper_) return;
    setIsInstallingHelper(true);
    setLastError(std::nullopt);
    runServiceWork([installer = installer_, client = helperClient_,
                    cancelled = serviceCancelled_](QPointer<AppState> weak) {
        if (auto failure = failureOf([&] { installer->install(); })) {
            deliverToMain(std::move(weak), [failure](AppState& self) {
                self.setIsInstallingHelper(false);
                self.setLastError(failure);
            });
            return;
        }
        const bool answered = daemonAnswers(*client, *cancelled);
        deliverToMain(std::move(weak), [answered](AppState& self) { self.finishInstall(answered); });
    });
}

void AppState::finishInstall(bool daemonAnswered) {
    setIsInstallingHelper(false);
    setHelperRunning(daemonAnswered);
    if (!daemonAnswered) setLastError(helperNotRespondingText(language_));
    // Also when it did not answer: a daemon that comes up late gets the
    // limit and the active preset from these and the next polls.
    refreshHardwareOnce();
    pushFailsafeToHelper();
    pollTick(true);
}

void AppState::uninstallHelperDaemon() {
    if (isUninstallingHelper_) return;
    setIsUninstallingHelper(true);
    setLastError(std::nullopt);
    runServiceWork([installer = installer_, client = helperClient_](QPointer<AppState> weak) {
        // The fans go back to automatic before the daemon goes away.
        PollWorker::trySend(*client, HelperRequest(HelperAction::setAuto), kUninstallSetAutoTimeoutSeconds);
        if (auto failure = failureOf([&] { installer->uninstall(); })) {
            deliverToMain(std::move(weak), [failure](AppState& self) {
                self.setIsUninstallingHelper(false);
                self.setLastError(failure);
            });
            return;
        }
        deliverToMain(std::move(weak), [](AppState& self) { self.finishUninstall(); });
    });
}

void AppState::finishUninstall() {
    setIsUninstallingHelper(false);
    setHelperRunning(false);
    setIndependentFanControlValue(false);
    setActivePresetID(FanPreset::defaultAutoID());
    saveSettings();
    syncMenuBarLabelState();
    // No forced poll: the next timer poll finds no daemon and stays monitor-only.
    refreshHardwareOnce();
}

}  // namespace kelvane
