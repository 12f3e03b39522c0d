#include "state/AppState.hpp"

#include <algorithm>
#include <limits>

#include <QCoreApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include "common/PrintableText.hpp"
#include "history/ThermalHistoryStore.hpp"
#include "protocol/KelvaneConstants.hpp"
#include "state/ApplicationLog.hpp"
#include "state/AutostartLoginItem.hpp"
#include "state/HelperDaemonInstaller.hpp"
#include "state/MenuBarLabelState.hpp"
#include "state/SerialLatestSender.hpp"
#include "state/SocketDaemonClient.hpp"
#include "state/StateMessages.hpp"
#include "state/SystemHardware.hpp"
#include "state/SystemWakeMonitor.hpp"
#include "text/NumberFormat.hpp"
#include "theme/HexColorCodec.hpp"

namespace kelvane {

namespace {

constexpr int kWakeDelayMs = 500;
constexpr int kExitRestoreTimeoutSeconds = 1;
constexpr auto kExitRestoreWait = std::chrono::milliseconds(1000);
constexpr int kFailsafePushTimeoutSeconds = 2;
constexpr int kAbandonWorkAfterMs = 100;

std::atomic<bool> workAbandoned{false};

std::optional<std::filesystem::path> standardApplicationSupport() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (location.isEmpty()) return std::nullopt;
    return std::filesystem::path(location.toStdString());
}

// Stores `value`; true when it differs from what was there. A published
// member announces only a real change: a hidden view must not redraw or lay
// itself out again for every poll that publishes the same values.
template <class T>
bool assign(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

// Text from outside as the views show it and the log writes it: one line,
// without what would act on a terminal or reorder the words around it.
QString printableText(const QString& text) { return QString::fromStdString(printableLine(text.toStdString())); }

OptionalMessage printableMessage(const OptionalMessage& message) {
    if (!message) return std::nullopt;
    return BilingualText(printableText(message->in(AppLanguage::zhHans)), printableText(message->in(AppLanguage::en)));
}

// A refused setAuto whose fans show none forced and some that cannot be
// read: the daemon did not keep the fans, it could not read them.
bool cannotTellTheFansAreBack(const HelperResponse& reply) {
    if (!reply.fans()) return false;
    const auto& fans = *reply.fans();
    return std::none_of(fans.begin(), fans.end(), [](const FanSnapshot& f) { return isManual(f.mode); }) &&
           std::any_of(fans.begin(), fans.end(), [](const FanSnapshot& f) { return f.mode == FanMode::unknown; });
}

void requireMainThread(const char* what) {
    if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread())
        qFatal("%s must run on the main thread", what);
}

}  // namespace

std::optional<AppState::SettingsTab> AppState::settingsTabFromRaw(std::string_view raw) {
    if (raw == "curves") return SettingsTab::curves;
    if (raw == "sensors") return SettingsTab::sensors;
    if (raw == "settings") return SettingsTab::settings;
    return std::nullopt;
}

std::string_view AppState::rawValue(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::curves: return "curves";
        case SettingsTab::sensors: return "sensors";
        case SettingsTab::settings: return "settings";
    }
    return "curves";
}

AppState::AppState(AppStateServices services, QObject* parent)
    : QObject(parent), services_(std::move(services)) {
    // 1. Published members take their start values.
    menuBarLabelState_ = new MenuBarLabelState(this);
    activePresetID_ = FanPreset::defaultAutoID();
    language_ = AppLanguage::systemDefault();
    customAccentHex_ = QStringLiteral("#D95780");
    selectedHistorySensorID_ = "cpu_peak";
    for (auto changed : {&AppState::telemetryPublished, &AppState::activePresetIDChanged, &AppState::presetsChanged})
        connect(this, changed, this, &AppState::syncPresetRefusal);

    log_ = services_.log ? services_.log : std::make_shared<ApplicationLog>();

    // 2. The daemon client.
    helperClient_ = services_.daemon ? services_.daemon : std::make_shared<SocketDaemonClient>();

    // 3. Plain fields.
    defaults_ = services_.defaults ? services_.defaults : openStandardDefaults();
    // The distant past: the earliest time the clock holds (the year 1 would
    // overflow its nanoseconds).
    lastHistoryUIPublishDate_ = TimePoint::min();
    commandGate_ = std::make_shared<PollWorker::CommandGate>();
    pool_ = new QThreadPool;
    pool_->setThreadPriority(QThread::LowPriority);
    failsafeSender_ = std::make_unique<SerialLatestSender>(*pool_);
    installer_ = services_.installer ? services_.installer : std::make_shared<HelperDaemonInstaller>();
    loginItem_ = services_.loginItem ? services_.loginItem
                                     : std::make_shared<AutostartLoginItem>(AutostartLoginItem::forThisApplication());
    updateTransport_ = services_.updateTransport;
    // The user is waiting on an installation: it runs above the polls.
    servicePool_.setMaxThreadCount(1);
    servicePool_.setThreadPriority(QThread::HighPriority);
    serviceCancelled_ = std::make_shared<std::atomic<bool>>(false);

    // 4, 5. The SMC (absent when it cannot be opened) and the sensor reader.
    hardware_ = services_.makeHardware ? services_.makeHardware() : std::make_shared<SystemHardware>();

    // 6. Snapshot mode.
    arguments_ = services_.arguments ? *services_.arguments
                                     : (QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList());
    skipRestoreOnExit_ = arguments_.contains(QString::fromUtf8(snapshotOption.data(), snapshotOption.size()));
    if (!skipRestoreOnExit_) {
        log_->write(QStringLiteral("Kelvane %1 started (process %2).")
                        .arg(currentAppVersion())
                        .arg(QCoreApplication::applicationPid()));
        log_->watch(*this);
    }

    // 7. The history store; no file in snapshot mode.
    std::optional<std::filesystem::path> historyFolder;
    if (!skipRestoreOnExit_) {
        historyFolder = ThermalHistoryStore::defaultFolder(services_.applicationSupport ? services_.applicationSupport()
                                                                                         : standardApplicationSupport());
    }
    ThermalHistoryStore::Clock historyClock = ThermalHistoryStore::systemClock;
    if (services_.clock) historyClock = services_.clock;
    historyStore_ = std::make_unique<ThermalHistoryStore>(historyFolder, historyClock);

    // 8. Settings. An SMC that did not open is said at once, in the
    // settings' language, so the first panel is drawn with it.
    loadSettings();
    if (!hardware_->hasSMC()) takeSMCReach(false);

    // 9. The history file.
    if (services_.loadHistoryAtStart) loadHistoryFile();

    // 10. Launch at login.
    refreshLaunchAtLoginStatus();

    // 11. First refresh, the poll timer and the first-run tour check.
    if (!skipRestoreOnExit_) {
        refreshHardwareOnce();
        startPolling();
        QTimer::singleShot(kFirstRunCheckDelayMs, this, [this] { runFirstRunCheck(); });
    }

    // 12. Termination.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &AppState::restoreAutoOnExit);

    // 13. Wake from sleep.
    if (services_.watchSystemWake) {
        wakeMonitor_ = new SystemWakeMonitor(this);
        connect(wakeMonitor_, &SystemWakeMonitor::didWake, this, &AppState::handleSystemWake);
    }
}

AppState::~AppState() {
    // A queued removal or installation is dropped and a ping loop stops at
    // its next attempt; a script already running is left to finish.
    serviceCancelled_->store(true);
    servicePool_.clear();
    servicePool_.waitForDone();
    // Workers hold their own references to the services and only a weak one
    // to this object. One stuck in the device (each call waits seconds for
    // it) is abandoned with its pool rather than awaited, so quitting takes
    // no longer than the restore.
    if (pool_->waitForDone(kAbandonWorkAfterMs)) {
        delete pool_;
    } else {
        workAbandoned.store(true);
    }
}

void AppState::loadHistoryFile() {
    if (historyFileLoaded_) return;
    historyFileLoaded_ = true;
    if (skipRestoreOnExit_) return;
    historyStore_->loadFromDisk(now());
    // An open panel redraws its history now, a hidden one when it shows.
    historyDirtyForUI_ = true;
    if (!anyPanelOpen()) return;
    historyDirtyForUI_ = false;
    lastHistoryUIPublishDate_ = now();
    setHistoryRevision(historyRevision_ + 1);
}

bool AppState::backgroundWorkAbandoned() { return workAbandoned.load(); }

AppState::TimePoint AppState::now() const {
    return services_.clock ? services_.clock() : std::chrono::system_clock::now();
}

void AppState::runInBackground(std::function<void(QPointer<AppState>)> work) {
    QPointer<AppState> weak(this);
    pool_->start([work = std::move(work), weak] { work(weak); });
}

void AppState::deliverToMain(QPointer<AppState> weak, std::function<void(AppState&)> task) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(
        app,
        [weak = std::move(weak), task = std::move(task)] {
            if (AppState* self = weak.data()) task(*self);
        },
        Qt::QueuedConnection);
}

// MARK: Published members

void AppState::setFans(const FanList& value) {
    const bool hadNoFans = hasNoFans();
    if (!assign(fans_, value)) return;
    emit fansChanged();
    if (hasNoFans() != hadNoFans) emit hasNoFansChanged();
}

void AppState::setSensors(const ReadingList& value) {
    if (assign(sensors_, value)) emit sensorsChanged();
}

void AppState::setPeakTempsBySensorID(const PeakMap& value) {
    if (assign(peakTempsBySensorID_, value)) emit peakTempsBySensorIDChanged();
}

void AppState::setHelperRunning(bool value) {
    if (assign(helperRunning_, value)) emit helperRunningChanged();
}

void AppState::setHelperSilence(HelperSilence value) {
    if (assign(helperSilence_, value)) emit helperSilenceChanged();
}

QString AppState::sensorCountText() const {
    return sensorsUnreadable() ? NumberFormat::kNoValue : QString::number(static_cast<qulonglong>(sensors_.size()));
}

void AppState::setSmcOutOfReach(bool value) {
    const bool hadNoFans = hasNoFans();
    if (!assign(smcOutOfReach_, value)) return;
    emit smcOutOfReachChanged();
    if (hasNoFans() != hadNoFans) emit hasNoFansChanged();
}

double AppState::quotedMaxRPM() const {
    return fansUnreadable() ? std::numeric_limits<double>::quiet_NaN() : safeMaxAllowedRPM();
}

QString AppState::fullBlastSubtitle() const {
    const L10n words = l10n();
    if (hasNoFans()) return words.t(QStringLiteral("无风扇"), QStringLiteral("No fans"));
    FanPreset fullBlast;
    fullBlast.mode = PresetMode::fullBlast();
    return words.presetSubtitle(fullBlast, quotedMaxRPM());
}

QString AppState::presetSubtitle(const FanPreset& preset) const {
    if (preset.mode.is<PresetMode::FullBlast>()) return fullBlastSubtitle();
    return l10n().presetSubtitle(preset, quotedMaxRPM());
}

void AppState::syncPresetRefusal() {
    if (!refusedSet_) {
        refusedPresetID_.reset();
    } else if (refusedSet_ != refusalSeen_) {
        // A new refusal: of the preset whose targets the poll sent.
        refusedPresetID_ = activePresetID_;
    }
    refusalSeen_ = refusedSet_;
    const bool refused = refusedPresetID_ == activePresetID_ && !activePreset().mode.is<PresetMode::Automatic>();
    if (assign(activePresetRefused_, refused)) emit activePresetRefusedChanged();
}

void AppState::setEmergencyActive(bool value) {
    if (assign(emergencyActive_, value)) emit emergencyActiveChanged();
}

void AppState::setEmergency(bool active, const PollWorker::EmergencyHold& hold) {
    const OptionalText failure =
        active && hold.failure ? OptionalText(QString::fromStdString(printableLine(*hold.failure))) : OptionalText();
    const bool activeChanged = assign(emergencyActive_, active);
    const bool heldChanged = assign(emergencyFansHeld_, active && hold.fansHeld);
    const bool failureChanged = assign(emergencyHoldFailure_, failure);
    const bool reachChanged = assign(emergencyFansOutOfReach_, failure && hold.fansOutOfReach);
    const bool readChanged = assign(emergencyFanUnreadable_, failure && hold.fanUnreadable);
    if (activeChanged) emit emergencyActiveChanged();
    if (heldChanged || failureChanged || reachChanged || readChanged) emit emergencyHoldChanged();
}

void AppState::setLastError(const OptionalMessage& value) {
    lastErrorIsDaemonRefusal_ = false;
    if (assign(lastError_, printableMessage(value))) emit lastErrorChanged();
}

void AppState::setHelperServiceError(const OptionalMessage& value) {
    if (assign(helperServiceError_, printableMessage(value))) emit helperServiceErrorChanged();
}

void AppState::setLaunchAtLoginError(const OptionalMessage& value) {
    if (assign(launchAtLoginError_, printableMessage(value))) emit launchAtLoginErrorChanged();
}

OptionalText AppState::shownIn(const OptionalMessage& message) const {
    if (!message) return std::nullopt;
    return message->in(language_);
}

void AppState::setIsInstallingHelper(bool value) {
    if (assign(isInstallingHelper_, value)) emit isInstallingHelperChanged();
}

void AppState::setIsUninstallingHelper(bool value) {
    if (assign(isUninstallingHelper_, value)) emit isUninstallingHelperChanged();
}

void AppState::setPresets(const PresetList& value) {
    if (assign(presets_, value)) emit presetsChanged();
}

void AppState::setActivePresetID(const Uuid& value) {
    if (assign(activePresetID_, value)) emit activePresetIDChanged();
}

void AppState::setQuickConstantRPM(double value) {
    if (assign(quickConstantRPM_, value)) emit quickConstantRPMChanged();
}

void AppState::setIndependentFanControlValue(bool value) {
    if (assign(independentFanControl_, value)) emit independentFanControlChanged();
}

void AppState::setManualFanRPMs(const FanRPMMap& value) {
    if (assign(manualFanRPMs_, value)) emit manualFanRPMsChanged();
}

void AppState::setLanguage(AppLanguage value) {
    const AppLanguage before = language_;
    if (assign(language_, value)) {
        emit languageChanged();
        // A shown error reads in the new language like every other text.
        const auto reworded = [before, value](const OptionalMessage& message) {
            return message && message->in(before) != message->in(value);
        };
        if (reworded(lastError_)) emit lastErrorChanged();
        if (reworded(helperServiceError_)) emit helperServiceErrorChanged();
        if (reworded(launchAtLoginError_)) emit launchAtLoginErrorChanged();
    }
    if (isLoadingSettings_) return;
    saveSettings();
    syncMenuBarLabelState();
}

void AppState::setTheme(KelvTheme value) {
    if (assign(theme_, value)) {
        emit themeChanged();
        emit lookChanged();
    }
    if (!isLoadingSettings_) saveSettings();
}

void AppState::setCustomAccentHex(const QString& value) {
    if (assign(customAccentHex_, value)) {
        emit customAccentHexChanged();
        emit lookChanged();
    }
    if (!isLoadingSettings_) saveSettings();
}

void AppState::setSurface(AppearanceSurface value) {
    if (assign(surface_, value)) {
        emit surfaceChanged();
        emit lookChanged();
    }
    if (!isLoadingSettings_) saveSettings();
}

void AppState::setMenuBarStyle(MenuBarStyle value) {
    if (assign(menuBarStyle_, value)) emit menuBarStyleChanged();
    if (isLoadingSettings_) return;
    saveSettings();
    syncMenuBarLabelState();
}

void AppState::setMenuBarTempDisplayMode(MenuBarTempDisplayMode value) {
    if (assign(menuBarTempDisplayMode_, value)) emit menuBarTempDisplayModeChanged();
    if (isLoadingSettings_) return;
    // Turning the probe strip on anywhere retires the probe-ready prompt.
    if (value != MenuBarTempDisplayMode::sensorsOnly && !hasSeenProbeReadyPrompt_) setHasSeenProbeReadyPrompt(true);
    saveSettings();
}

void AppState::setHasSeenProbeReadyPrompt(bool value) {
    if (assign(hasSeenProbeReadyPrompt_, value)) emit hasSeenProbeReadyPromptChanged();
    if (!isLoadingSettings_) saveSettings();
}

void AppState::setMenuBarLayoutStyle(MenuBarLayoutStyle value) {
    if (assign(menuBarLayoutStyle_, value)) emit menuBarLayoutStyleChanged();
    if (!isLoadingSettings_) saveSettings();
}

void AppState::selectHistoryRange(ThermalHistoryRange range) {
    if (assign(selectedHistoryRange_, range)) emit selectedHistoryRangeChanged();
}

void AppState::setSelectedHistorySensorID(const std::string& value) {
    if (assign(selectedHistorySensorID_, value)) emit selectedHistorySensorIDChanged();
}

void AppState::setHistoryDisplayMode(ThermalHistoryDisplayMode value) {
    if (assign(historyDisplayMode_, value)) emit historyDisplayModeChanged();
    if (!isLoadingSettings_) saveSettings();
}

void AppState::setShowHistoryRPMOverlay(bool value) {
    if (assign(showHistoryRPMOverlay_, value)) emit showHistoryRPMOverlayChanged();
    if (!isLoadingSettings_) saveSettings();
}

void AppState::setHistoryRevision(quint64 value) {
    if (assign(historyRevision_, value)) emit historyRevisionChanged();
}

void AppState::setIsCheckingUpdates(bool value) {
    if (assign(isCheckingUpdates_, value)) emit isCheckingUpdatesChanged();
}

void AppState::setUpdateCheckResult(const OptionalUpdateCheckResult& value) {
    if (assign(updateCheckResult_, value)) emit updateCheckResultChanged();
}

void AppState::setFailsafeTempC(double value) {
    if (assign(failsafeTempC_, value)) emit failsafeTempCChanged();
    if (isLoadingSettings_) return;
    saveSettings();
    pushFailsafeToHelper();
}

void AppState::setLaunchAtLoginValue(bool value) {
    if (assign(launchAtLogin_, value)) emit launchAtLoginChanged();
}

void AppState::setOnboardingStep(OnboardingStep value) {
    if (assign(onboardingStep_, value)) emit onboardingStepChanged();
}

void AppState::setHasCompletedOnboarding(bool value) {
    if (assign(hasCompletedOnboarding_, value)) emit hasCompletedOnboardingChanged();
}

void AppState::setSelectedWindowTab(SettingsTab value) {
    if (assign(selectedWindowTab_, value)) emit selectedWindowTabChanged();
}

// MARK: Visibility

void AppState::setPopoverVisible(bool visible) {
    setPanelVisible(isPopoverVisible_, &AppState::isPopoverVisibleChanged, visible);
}

void AppState::setManagerWindowVisible(bool visible) {
    setPanelVisible(isManagerWindowVisible_, &AppState::isManagerWindowVisibleChanged, visible);
}

// The first showing of a panel, outside snapshot mode, brings the cached
// telemetry up and refreshes the hardware once.
void AppState::setPanelVisible(bool& flag, void (AppState::*changed)(), bool visible) {
    const bool wasVisible = flag;
    if (assign(flag, visible)) emit(this->*changed)();
    if (!visible || wasVisible || skipRestoreOnExit_) return;
    publishCachedTelemetryIfNeeded();
    refreshHardwareOnce();
}

// MARK: Derived from the settings

QColor AppState::accentColor() const {
    if (theme_ == KelvTheme::custom) return HexColorCodec::color(customAccentHex_);
    return theme_.accent();
}

void AppState::pickCustomAccent(const QColor& color) {
    const QString hex = HexColorCodec::hex(color);
    const bool newColour = hex != customAccentHex_;
    const bool newTheme = theme_ != KelvTheme::custom;
    if (!newColour && !newTheme) return;
    // What changes is set before the one save: a colour panel reports every
    // step of a drag, and each step is one write of the settings.
    if (newColour) {
        customAccentHex_ = hex;
        emit customAccentHexChanged();
    }
    if (newTheme) {
        theme_ = KelvTheme::custom;
        emit themeChanged();
    }
    emit lookChanged();
    if (!isLoadingSettings_) saveSettings();
}

ResolvedPalette AppState::palette() const {
    ResolvedPalette palette;
    palette.accent = accentColor();
    palette.surface = surface_;
    return palette;
}

QString AppState::appVersion(const QVariant& bundleShortVersion) {
    if (bundleShortVersion.typeId() == QMetaType::QString) {
        const QString trimmed = bundleShortVersion.toString().trimmed();
        if (!trimmed.isEmpty()) return trimmed;
    }
    return QString::fromUtf8(KelvaneConstants::appVersion.data(), KelvaneConstants::appVersion.size());
}

QString AppState::currentAppVersion() const {
    // The application's version string stands in for the bundle's short
    // version; it is unset unless the packaging sets it.
    QVariant bundleValue;
    if (QCoreApplication::instance() && !QCoreApplication::applicationVersion().isNull())
        bundleValue = QCoreApplication::applicationVersion();
    return appVersion(bundleValue);
}

QString AppState::currentReleaseDate() {
    return QString::fromUtf8(KelvaneConstants::releaseDate.data(), KelvaneConstants::releaseDate.size());
}

// MARK: Tour

void AppState::runFirstRunCheck() {
    auto has = [this](const char* option) { return arguments_.contains(QString::fromLatin1(option)); };
    if (arguments_.contains(QString::fromUtf8(previewOnboardingOption.data(), previewOnboardingOption.size()))) {
        OnboardingStep step = OnboardingStep::menuBarLocator;
        if (has("--step2")) {
            step = OnboardingStep::helperService;
        } else if (has("--step3")) {
            step = OnboardingStep::coolingModes;
        } else if (has("--step4")) {
            step = OnboardingStep::settingsAndFinish;
        }
        presentOnboarding(step);
    } else if (!hasCompletedOnboarding_) {
        presentOnboarding(OnboardingStep::menuBarLocator);
    }
}

void AppState::presentOnboarding(OnboardingStep step) {
    setOnboardingStep(step);
    const bool wasOpen = onboardingWindow_ != nullptr;
    emit onboardingPresented(step);
    // A newly opened tour shows current values at once.
    if (!wasOpen) publishCachedTelemetryIfNeeded();
}

void AppState::completeOnboarding() {
    setHasCompletedOnboarding(true);
    saveSettings();
    emit onboardingCompleted();
    onboardingWindow_ = nullptr;
}

// MARK: Termination and wake

void AppState::restoreAutoOnExit() {
    requireMainThread("The termination restore");
    if (skipRestoreOnExit_ || hasRestoredOnExit_) return;
    hasRestoredOnExit_ = true;
    historyStore_->persistImmediatelySync();
    // The gate's wait and the wait for the reply share one second: once the
    // request is written the daemon has it, whenever it answers.
    const auto deadline = std::chrono::steady_clock::now() + kExitRestoreWait;
    // A poll still running could otherwise send its targets after the
    // setAuto below; closing waits until a command already on its way has
    // been written (not for its reply), for about a second at most.
    commandGate_->close(kExitRestoreWait);
    if (helperRunning_ || !activePreset().mode.is<PresetMode::Automatic>()) {
        HelperExchangeHooks hooks;
        bool written = false;
        hooks.written = [&written] { written = true; };
        hooks.abandoned = [deadline] { return std::chrono::steady_clock::now() >= deadline; };
        const auto reply = PollWorker::trySend(*helperClient_, HelperRequest(HelperAction::setAuto),
                                               kExitRestoreTimeoutSeconds, hooks);
        if (!reply && written) {
            log_->write("Quitting: the helper daemon has the request to hand the fans back to automatic control "
                        "but did not answer in time (its watchdog does so 20 s after the last heartbeat otherwise).");
        } else if (!reply) {
            log_->write("Quitting: the helper daemon did not answer; the fans could not be handed back to "
                        "automatic control (the daemon's watchdog does so 20 s after the last heartbeat).");
        } else if (!reply->ok() && cannotTellTheFansAreBack(*reply)) {
            log_->write("Quitting: the helper daemon cannot tell whether every fan is back under automatic control: " +
                        reply->message().value_or("no reason given"));
        } else if (!reply->ok()) {
            log_->write("Quitting: the helper daemon refused to hand the fans back to automatic control: " +
                        reply->message().value_or("no reason given"));
        } else {
            log_->write("Quitting: the fans are back under automatic control.");
        }
    } else {
        log_->write("Quitting: no daemon runs and no preset holds the fans; nothing to hand back.");
    }
}

void AppState::handleSystemWake() {
    requireMainThread("The wake handler");
    QTimer::singleShot(kWakeDelayMs, this, [this] {
        if (skipRestoreOnExit_) return;
        lastAppliedTargets_.clear();
        pollTick(true);
    });
}

// MARK: Daemon

void AppState::resendFailsafeIfDaemonDiffers(std::optional<double> daemonLimit,
                                              std::optional<std::int64_t> daemonProcessID) {
    if (!daemonLimit || skipRestoreOnExit_) return;
    if (*daemonLimit == failsafeTempC_) {
        failsafeResentFor_.reset();
        return;
    }
    // Once per daemon and value: a daemon that keeps another value (its own
    // clamp) is not asked again on every poll, while one started afresh,
    // even right after the last one took the limit, is.
    const FailsafeResend resend{daemonProcessID, *daemonLimit, failsafeTempC_};
    if (failsafeResentFor_ == resend) return;
    failsafeResentFor_ = resend;
    pushFailsafeToHelper();
}

void AppState::pushFailsafeToHelper() {
    if (isLoadingSettings_) return;
    const double limit = failsafeTempC_;
    std::shared_ptr<DaemonClient> client = helperClient_;
    // A slider drag posts a limit for every step: sent one after another, a
    // later limit replacing one not yet sent, the daemon ends on the last.
    failsafeSender_->post([client, limit] {
        PollWorker::trySend(*client,
                            HelperRequest(HelperAction::setFailsafeTemp, std::nullopt, std::nullopt, std::nullopt, limit),
                            kFailsafePushTimeoutSeconds);
    });
}

}  // namespace kelvane
