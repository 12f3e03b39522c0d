// AppState: the poll loop, the one-off refresh, the history sampling and
// the readings derived from the telemetry.
#include <algorithm>
#include <cmath>
#include <limits>

#include <QTimer>

#include "history/ThermalHistoryStore.hpp"
#include "state/AppState.hpp"
#include "state/StateMessages.hpp"

namespace kelvane {

namespace {

constexpr int kPollIntervalMs = 2000;
constexpr double kHistoryFileMinIntervalSeconds = 300;
constexpr auto kHistoryUIMinInterval = std::chrono::seconds(10);
constexpr double kDefaultSafeMinRPM = 1350;
constexpr double kDefaultSafeMaxRPM = 6250;

}  // namespace

void AppState::startPolling() {
    delete pollTimer_;
    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(kPollIntervalMs);
    connect(pollTimer_, &QTimer::timeout, this, [this] { pollTick(false); });
    pollTimer_->start();
}

void AppState::pollTick(bool forceApply) {
    if (isPollInFlight_) {
        // A plain tick that meets a running poll is dropped; forced ones
        // become one forced poll after it.
        if (forceApply) pendingForceApply_ = true;
        return;
    }
    isPollInFlight_ = true;
    PollWorker::Input input;
    input.activePreset = activePreset();
    input.forceApply = forceApply;
    input.independentFanControl = independentFanControl_;
    input.manualFanRPMs = manualFanRPMs_;
    input.previousTargets = lastAppliedTargets_;
    input.refusedSet = refusedSet_;
    input.now = now();
    runInBackground([input = std::move(input), hardware = hardware_, daemon = helperClient_,
                     gate = commandGate_](QPointer<AppState> weak) {
        PollWorker::PollResult result = PollWorker::run(input, *hardware, *daemon, gate.get());
        deliverToMain(std::move(weak),
                      [result = std::move(result)](AppState& self) { self.publishPollResult(result); });
    });
}

void AppState::updatePeaks(const ReadingList& readings) {
    for (const auto& reading : readings) {
        if (!std::isfinite(reading.celsius)) continue;
        auto [it, inserted] = latestPeakTempsBySensorID_.try_emplace(reading.id, reading.celsius);
        if (!inserted) it->second = std::max(it->second, reading.celsius);
    }
}

bool AppState::anyPanelOpen() const {
    return isPopoverVisible_ || isManagerWindowVisible_ || onboardingWindow_ != nullptr;
}

void AppState::publishPollResult(const PollWorker::PollResult& result) {
    isPollInFlight_ = false;
    latestFans_ = result.fans;
    latestSensors_ = result.sensors;
    updatePeaks(result.sensors);

    const bool wasRunning = helperRunning_;
    const bool wasEmergency = emergencyActive_;
    if (takeDaemonAnswer(result.daemonUnanswered)) setEmergency(result.emergencyActive, result.emergencyHold);
    lastAppliedTargets_ = result.targets;
    refusedSet_ = result.refusedSet;

    if (result.errorMessage) {
        setLastError(StateMessages::daemonReported(QString::fromStdString(*result.errorMessage)));
        lastErrorIsDaemonRefusal_ = true;
    } else if (lastErrorIsDaemonRefusal_ &&
               ((helperRunning_ && !refusedSet_) ||
                result.daemonUnanswered == HelperClientError::DaemonPresence::absent)) {
        // Only the daemon's refusal ends with a poll that goes through (not
        // one that holds the refused set back), or with the daemon gone (its
        // words no longer hold); the error of an action stays until that
        // action is tried again.
        setLastError(std::nullopt);
    }
    takeSMCReach(result.smcOpen);

    if (anyPanelOpen() || !hasPublishedInitialTelemetry_ || wasRunning != helperRunning_ ||
        wasEmergency != emergencyActive_) {
        publishCachedTelemetryIfNeeded();
        hasPublishedInitialTelemetry_ = true;
    }
    recordHistorySample(result.sensors, result.fans);
    syncMenuBarLabelState();
    resendFailsafeIfDaemonDiffers(result.daemonFailsafeTempC, result.daemonProcessID);
    emit telemetryPublished();
    if (pendingForceApply_) {
        pendingForceApply_ = false;
        pollTick(true);
    }
}

bool AppState::takeDaemonAnswer(std::optional<HelperClientError::DaemonPresence> unanswered) {
    using Presence = HelperClientError::DaemonPresence;
    HelperSilence silence = HelperSilence::none;
    if (unanswered == Presence::busy) silence = HelperSilence::busy;
    if (unanswered == Presence::refused) silence = HelperSilence::refused;
    // Announced so that no observer sees a daemon absent between two states
    // in which one is there: answering is told first, a silence before the
    // answering ends.
    if (!unanswered) {
        setHelperRunning(true);
        setHelperSilence(silence);
    } else {
        setHelperSilence(silence);
        setHelperRunning(false);
    }
    // The message that no longer holds is taken back first, so that the one
    // that holds takes its place.
    const Words shown = silenceWords(silence);
    for (const Words words : {silenceWords(HelperSilence::busy), silenceWords(HelperSilence::refused)})
        if (words != shown) showWhile(false, words);
    if (shown) showWhile(true, shown);
    return silence == HelperSilence::none;
}

AppState::Words AppState::silenceWords(HelperSilence silence) {
    switch (silence) {
        case HelperSilence::busy:
            return StateMessages::daemonBusy;
        case HelperSilence::refused:
            return StateMessages::daemonRefused;
        case HelperSilence::none:
            break;
    }
    return nullptr;
}

void AppState::takeSMCReach(bool open) {
    // Told before the readings it explains are published, so that no view
    // takes an SMC out of reach for a Mac without fans or sensors.
    setSmcOutOfReach(!open);
    showWhile(!open, StateMessages::smcUnavailable);
}

void AppState::showWhile(bool holds, Words message) {
    const BilingualText words = BilingualText::of(message);
    const bool shown = lastError_ == words;
    if (!holds) {
        if (shown) setLastError(std::nullopt);
    } else if (!lastError_) {
        setLastError(words);
    }
}

void AppState::publishCachedTelemetryIfNeeded() {
    if (fans_ != latestFans_) setFans(latestFans_);
    if (sensors_ != latestSensors_) setSensors(latestSensors_);
    if (peakTempsBySensorID_ != latestPeakTempsBySensorID_) setPeakTempsBySensorID(latestPeakTempsBySensorID_);
    if (historyDirtyForUI_ || historyRevision_ == 0) {
        historyDirtyForUI_ = false;
        lastHistoryUIPublishDate_ = now();
        setHistoryRevision(historyRevision_ + 1);  // unsigned: wraps
    }
}

void AppState::recordHistorySample(const ReadingList& sensors, const FanList& fans) {
    loadHistoryFile();
    const TimePoint at = now();
    const bool startedMinute = historyStore_->record(sensors, fans, at);
    historyStore_->persistIfNeeded(at, kHistoryFileMinIntervalSeconds);
    historyDirtyForUI_ = true;
    if (!anyPanelOpen()) return;
    // A sample held back here is passed on by the next poll's publish step
    // while a panel stays open. The time is compared by adding to the last
    // publication: the span from the distant past to now does not fit the
    // clock's nanoseconds.
    if (!startedMinute && at < lastHistoryUIPublishDate_ + kHistoryUIMinInterval) return;
    historyDirtyForUI_ = false;
    lastHistoryUIPublishDate_ = at;
    setHistoryRevision(historyRevision_ + 1);
}

void AppState::refreshHardwareOnce() {
    runInBackground([hardware = hardware_, daemon = helperClient_](QPointer<AppState> weak) {
        PollWorker::RefreshResult result = PollWorker::refresh(*hardware, *daemon);
        deliverToMain(std::move(weak),
                      [result = std::move(result)](AppState& self) { self.publishRefreshResult(result); });
    });
}

void AppState::publishRefreshResult(const PollWorker::RefreshResult& result) {
    latestFans_ = result.fans;
    latestSensors_ = result.sensors;
    updatePeaks(result.sensors);
    // A daemon that answers is running; a refusal shows its reason.
    const bool failsafeHeard = takeDaemonAnswer(result.daemonUnanswered);
    if (result.reply && !result.reply->ok() && result.reply->message()) {
        setLastError(StateMessages::daemonReported(QString::fromStdString(*result.reply->message())));
        lastErrorIsDaemonRefusal_ = true;
    }
    takeSMCReach(result.smcOpen);
    if (failsafeHeard) setEmergency(result.emergencyActive, result.emergencyHold);
    setFans(latestFans_);
    setSensors(latestSensors_);
    setPeakTempsBySensorID(latestPeakTempsBySensorID_);
    recordHistorySample(result.sensors, result.fans);
    hasPublishedInitialTelemetry_ = true;

    FanRPMMap manual = manualFanRPMs_;
    bool added = false;
    for (const auto& fan : result.fans) {
        if (manual.count(fan.id)) continue;
        manual[fan.id] = std::min(std::max(quickConstantRPM_, fan.safeMinRPM()), fan.safeMaxRPM());
        added = true;
    }
    if (added) setManualFanRPMs(manual);
    syncMenuBarLabelState();
    if (result.reply) resendFailsafeIfDaemonDiffers(result.reply->failsafeTempC(), result.daemonProcessID);
    emit telemetryPublished();
}

// MARK: Derived readings

FanPreset AppState::activePreset() const {
    for (const auto& preset : presets_)
        if (preset.id == activePresetID_) return preset;
    if (!presets_.empty()) return presets_.front();
    return FanPreset::builtInPresets().front();
}

std::optional<double> AppState::primaryTemperature() const {
    for (const char* id : {"cpu_peak", "soc_die"}) {
        for (const auto& reading : latestSensors_)
            if (reading.id == id) return reading.celsius;
    }
    if (!latestSensors_.empty()) return latestSensors_.front().celsius;
    return std::nullopt;
}

double AppState::averageActualRPM() const {
    const FanList& list = latestFans_.empty() ? fans_ : latestFans_;
    if (list.empty()) return 0;
    double sum = 0;
    for (const auto& fan : list) sum += fan.actualRPM;
    return sum / static_cast<double>(list.size());
}

double AppState::safeMinAllowedRPM() const {
    const FanList& list = fans_.empty() ? latestFans_ : fans_;
    if (list.empty()) return kDefaultSafeMinRPM;
    double lowest = std::numeric_limits<double>::infinity();
    for (const auto& fan : list) lowest = std::min(lowest, fan.safeMinRPM());
    return std::isfinite(lowest) ? lowest : kDefaultSafeMinRPM;
}

double AppState::safeMaxAllowedRPM() const {
    const FanList& list = fans_.empty() ? latestFans_ : fans_;
    const double lower = safeMinAllowedRPM();
    double highest = kDefaultSafeMaxRPM;
    if (!list.empty()) {
        highest = -std::numeric_limits<double>::infinity();
        for (const auto& fan : list) highest = std::max(highest, fan.safeMaxRPM());
    }
    if (highest > lower && std::isfinite(highest)) return highest;
    return std::max(lower + 1000, kDefaultSafeMaxRPM);
}

AppState::RPMRange AppState::safeAllowedRPMRange() const { return {safeMinAllowedRPM(), safeMaxAllowedRPM()}; }

AppState::RPMRange AppState::quickConstantRPMRange() const {
    const RPMRange safe = safeAllowedRPMRange();
    const RPMRange stored = kStoredQuickConstantRPMRange;
    const RPMRange both{std::max(safe.lower, stored.lower), std::min(safe.upper, stored.upper)};
    return both.lower <= both.upper ? both : safe;
}

}  // namespace kelvane
