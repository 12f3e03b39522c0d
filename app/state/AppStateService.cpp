// AppState: installing and removing the fan daemon.
#include <exception>
#include <memory>
#include <optional>

#include "installer/HelperAnswerCheck.hpp"
#include "state/AppState.hpp"
#include "state/ApplicationLog.hpp"
#include "state/DaemonClient.hpp"
#include "state/DaemonInstaller.hpp"
#include "state/StateMessages.hpp"

namespace kelvane {

namespace {

constexpr int kUninstallSetAutoTimeoutSeconds = 2;

// The installer call's failure, if any, for the main thread to word (in
// both languages, so that its text follows a switch of the language).
template <typename Work>
std::exception_ptr failureOf(Work&& work) {
    try {
        work();
        return nullptr;
    } catch (...) {
        return std::current_exception();
    }
}

HelperPing pingThrough(const std::shared_ptr<DaemonClient>& client) {
    return [client](int timeoutSeconds) { return client->send(HelperRequest(HelperAction::ping), timeoutSeconds); };
}

QString stillBusyAfterRemovalText(AppLanguage language) {
    return L10n(language).t(QStringLiteral("卸载未能停止后台服务：它仍在运行，但忙碌或未应答。它不是由系统服务管理器（launchd）"
                                           "启动的，请在启动它的地方将其停止。"),
                            QString::fromUtf8(helperStillBusyMessage.data(),
                                              static_cast<qsizetype>(helperStillBusyMessage.size())));
}

}  // namespace

QString AppState::helperNotRespondingText(AppLanguage language) { return StateMessages::helperNotResponding(language); }

QString AppState::helperStillAnsweringText(AppLanguage language) {
    return L10n(language).t(QStringLiteral("卸载未能停止后台服务：它仍在应答。它不是由系统服务管理器（launchd）启动的，"
                                           "请在启动它的地方将其停止。"),
                            QString::fromUtf8(helperStillAnsweringMessage.data(),
                                              static_cast<qsizetype>(helperStillAnsweringMessage.size())));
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
        if (std::exception_ptr error = failureOf([&] { installer->install(); })) {
            deliverToMain(std::move(weak), [error](AppState& self) {
                // The outcome first: whoever waits for the end of the
                // installation finds it there.
                self.failService(StateMessages::ServiceAction::install, error);
                self.setIsInstallingHelper(false);
            });
            return;
        }
        const bool answered = helperAnswersAfterInstall(pingThrough(client), *cancelled);
        deliverToMain(std::move(weak), [answered](AppState& self) { self.finishInstall(answered); });
    });
}

void AppState::failService(const BilingualText& message) {
    // In the popover's banner, and in the card the action started from.
    setLastError(message);
    setHelperServiceError(message);
}

void AppState::failService(StateMessages::ServiceAction action, const std::exception_ptr& error) {
    const StateMessages::ServiceFailure failure = StateMessages::serviceFailed(action, error);
    if (!failure.raw.isEmpty()) log_->write(QStringLiteral("Installer: ") + failure.raw);
    failService(failure.shown);
}

void AppState::finishInstall(bool daemonAnswered) {
    // The outcome first, then the end of the installation.
    if (daemonAnswered) {
        takeDaemonAnswer(std::nullopt);
        setHelperServiceError(std::nullopt);
    } else {
        setHelperRunning(false);
        failService(BilingualText::of(StateMessages::helperNotResponding));
    }
    setIsInstallingHelper(false);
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
        if (std::exception_ptr error = failureOf([&] { installer->uninstall(); })) {
            deliverToMain(std::move(weak), [error](AppState& self) {
                self.failService(StateMessages::ServiceAction::uninstall, error);
                self.setIsUninstallingHelper(false);
            });
            return;
        }
        // Success means no daemon is there any more, whoever started it; a
        // busy one is still there.
        const HelperAfterRemoval left = helperAfterRemoval(pingThrough(client));
        if (left != HelperAfterRemoval::gone) {
            deliverToMain(std::move(weak), [left](AppState& self) {
                self.failService(BilingualText::of(left == HelperAfterRemoval::answers ? helperStillAnsweringText
                                                                                      : stillBusyAfterRemovalText));
                self.setIsUninstallingHelper(false);
            });
            return;
        }
        deliverToMain(std::move(weak), [](AppState& self) { self.finishUninstall(); });
    });
}

void AppState::finishUninstall() {
    setIsUninstallingHelper(false);
    setHelperServiceError(std::nullopt);
    takeDaemonAnswer(HelperClientError::DaemonPresence::absent);
    setIndependentFanControlValue(false);
    setActivePresetID(FanPreset::defaultAutoID());
    saveSettings();
    syncMenuBarLabelState();
    // No forced poll: the next timer poll finds no daemon and stays monitor-only.
    refreshHardwareOnce();
}

}  // namespace kelvane
