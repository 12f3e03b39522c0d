// AppState: the preset and fan-speed actions of the views.
#include <algorithm>
#include <cmath>

#include "state/AppState.hpp"

namespace kelvane {

// Handed to BilingualText::of as a function of the language, not as a finished string, so the same
// callable serves either language.
QString AppState::presetNeedsHelperText(AppLanguage language) {
    return L10n(language).t(QStringLiteral("请先开启本地风扇服务，才能真正接管转速控温。"),
                            QStringLiteral("Enable the fan control service first to actively regulate fan speed."));
}

QString AppState::speedNeedsHelperText(AppLanguage language) {
    return L10n(language).t(QStringLiteral("请先开启本地风扇服务，再拖动转速滑块。"),
                            QStringLiteral("Enable the fan control service first before adjusting RPM."));
}

// The order matters: the settings are saved first, then the label is brought up to date, and then
// a forced poll applies the new state. If a poll is already running, the forced tick is remembered
// as pendingForceApply_ and runs once that poll has published.
void AppState::commonTail() {
    saveSettings();
    syncMenuBarLabelState();
    pollTick(true);
}

void AppState::openTourAtDaemonStep() { presentOnboarding(OnboardingStep::helperService); }

// A daemon that is busy or refusing shows those words and nothing else, even when a message was
// passed. Otherwise the message, if there is one, replaces the last error. With std::nullopt the
// tour opens and the existing error stays.
void AppState::refuseWithoutDaemon(const OptionalMessage& message) {
    // It is installed and running: the tour's install step is no remedy.
    if (const Words silence = silenceWords(helperSilence_)) {
        setLastError(BilingualText::of(silence));
        return;
    }
    if (message) setLastError(message);
    openTourAtDaemonStep();
}

// An id that matches no preset changes nothing. Only non-automatic presets need the daemon, and
// only when triggerWizardIfNoHelper is true. With false, such a preset is selected even while no
// daemon runs.
void AppState::selectPreset(const Uuid& id, bool triggerWizardIfNoHelper) {
    auto it = std::find_if(presets_.begin(), presets_.end(), [&](const FanPreset& p) { return p.id == id; });
    if (it == presets_.end()) return;
    const PresetMode mode = it->mode;
    if (!mode.is<PresetMode::Automatic>() && !helperRunning_ && triggerWizardIfNoHelper) {
        refuseWithoutDaemon(BilingualText::of(presetNeedsHelperText));
        return;
    }
    setActivePresetID(id);
    // A constant-speed preset carries its rpm over into the quick speed. Any other mode leaves the
    // quick speed alone and switches independent fan control off.
    if (const auto* constant = mode.as<PresetMode::ConstantRPM>()) {
        setQuickConstantRPM(constant->rpm);
    } else {
        setIndependentFanControlValue(false);
    }
    setLastError(std::nullopt);
    // The emptied map becomes the next poll's previousTargets, so that poll starts with no targets
    // left from the former preset.
    lastAppliedTargets_.clear();
    commonTail();
}

// Returns false only when no daemon runs; it then shows the same refusal as selectPreset.
bool AppState::updateQuickConstantRPM(double rpm) {
    if (!helperRunning_) {
        refuseWithoutDaemon(BilingualText::of(speedNeedsHelperText));
        return false;
    }
    const RPMRange range = quickConstantRPMRange();
    // A speed that is not finite falls to the range's lower end; any other speed is clamped and
    // then rounded. For a range of 1350 to 6250: 7000.4 gives 6250, 2000.6 gives 2001, and NaN
    // gives 1350.
    const double wanted = std::isfinite(rpm) ? rpm : range.lower;
    setQuickConstantRPM(std::round(std::min(std::max(wanted, range.lower), range.upper)));
    // The default gentle preset becomes a constant-speed preset at the new quick speed and is made
    // active. If that preset is not in the list, only the quick speed changes.
    auto gentle = std::find_if(presets_.begin(), presets_.end(),
                               [](const FanPreset& p) { return p.id == FanPreset::defaultGentleID(); });
    if (gentle != presets_.end()) {
        // The change goes to a copy, and setPresets receives the whole new list.
        PresetList updated = presets_;
        updated[static_cast<std::size_t>(gentle - presets_.begin())].mode = PresetMode::constantRPM(quickConstantRPM_);
        setPresets(updated);
        setActivePresetID(FanPreset::defaultGentleID());
    }
    setLastError(std::nullopt);
    commonTail();
    return true;
}

// Turning the mode off leaves manualFanRPMs_ as it is. Unlike commonTail, this path does not call
// saveSettings.
void AppState::setIndependentFanControl(bool on) {
    setIndependentFanControlValue(on);
    if (on) {
        // Every fan starts from the quick speed of this moment: an entry left
        // from an earlier refresh or split session holds a speed the person
        // no longer sees, and the next drag of another fan would apply it.
        const FanList& list = fans_.empty() ? latestFans_ : fans_;
        // Keys of fans missing from the list keep their old speeds. Each listed fan gets the quick
        // speed clamped to its own safe range. For example, a quick speed of 1200 and a safe range
        // of 1400 to 5800 give 1400.
        FanRPMMap manual = manualFanRPMs_;
        for (const auto& fan : list)
            manual[fan.id] = std::round(std::min(std::max(quickConstantRPM_, fan.safeMinRPM()), fan.safeMaxRPM()));
        setManualFanRPMs(manual);
    }
    syncMenuBarLabelState();
    pollTick(true);
}

// Without a daemon this opens the tour without changing the error. Otherwise it switches into
// independent mode and marks the gentle preset active.
void AppState::updateIndividualFanRPM(int fanID, double rpm) {
    if (!helperRunning_) {
        refuseWithoutDaemon(std::nullopt);
        return;
    }
    setIndependentFanControlValue(true);
    FanRPMMap manual = manualFanRPMs_;
    // Not clamped here: the poll limits each fan to its own safe range, and
    // turns a speed that is not a number into the fan's safe minimum.
    manual[fanID] = std::round(rpm);
    setManualFanRPMs(manual);
    setActivePresetID(FanPreset::defaultGentleID());
    setLastError(std::nullopt);
    commonTail();
}

// A preset whose id is not in the list is added to the end, and it counts as changed in mode. The
// settings are always saved. The fans are re-applied only when the edited preset is the active one
// and its mode changed.
void AppState::saveEditedPreset(const FanPreset& preset) {
    PresetList updated = presets_;
    auto it = std::find_if(updated.begin(), updated.end(), [&](const FanPreset& p) { return p.id == preset.id; });
    // Only the mode drives the fans: a new name or symbol re-applies nothing.
    const bool modeChanged = it == updated.end() || it->mode != preset.mode;
    if (it != updated.end()) {
        *it = preset;
    } else {
        updated.push_back(preset);
    }
    setPresets(updated);
    const bool isActive = preset.id == activePresetID_;
    if (isActive) {
        // The quick speed follows an active constant-speed preset even when only its name or
        // symbol changed.
        if (const auto* constant = preset.mode.as<PresetMode::ConstantRPM>()) setQuickConstantRPM(constant->rpm);
    }
    saveSettings();
    if (isActive && modeChanged) {
        lastAppliedTargets_.clear();
        syncMenuBarLabelState();
        pollTick(true);
    }
}

std::optional<FanPreset> AppState::createCustomPreset() {
    // The numbering starts after the count of user presets and steps up until no preset carries
    // that name. For example, with "Custom Curve 1" and "Custom Curve 3", k starts at 3, which is
    // taken, so the new preset is named "Custom Curve 4".
    const auto userPresets = std::count_if(presets_.begin(), presets_.end(), [](const FanPreset& p) { return !p.isBuiltIn(); });
    const std::string prefix = language_ == AppLanguage::zhHans ? "自定义曲线 " : "Custom Curve ";
    long long k = static_cast<long long>(userPresets) + 1;
    auto nameFor = [&](long long n) { return prefix + std::to_string(n); };
    auto taken = [&](const std::string& name) {
        return std::any_of(presets_.begin(), presets_.end(), [&](const FanPreset& p) { return p.name == name; });
    };
    while (taken(nameFor(k))) ++k;

    // The new preset is added and saved but not made active. This function returns a value on
    // every path.
    FanPreset preset;
    preset.id = Uuid::random();
    preset.name = nameFor(k);
    preset.symbol = "slider.horizontal.3";
    preset.mode = PresetMode::sensorCurve("cpu_peak", {CurvePoint(Uuid::random(), 48, 0.2),
                                                       CurvePoint(Uuid::random(), 65, 0.5),
                                                       CurvePoint(Uuid::random(), 82, 1.0)});
    PresetList updated = presets_;
    updated.push_back(preset);
    setPresets(updated);
    saveSettings();
    return preset;
}

// Unknown ids and built-in presets are ignored.
void AppState::deletePreset(const Uuid& id) {
    auto it = std::find_if(presets_.begin(), presets_.end(), [&](const FanPreset& p) { return p.id == id; });
    if (it == presets_.end() || it->isBuiltIn()) return;
    PresetList remaining;
    std::copy_if(presets_.begin(), presets_.end(), std::back_inserter(remaining),
                 [&](const FanPreset& p) { return p.id != id; });
    setPresets(remaining);
    // Deleting the active preset falls back to the default automatic preset and applies it at
    // once. Otherwise, only the list and the label change.
    if (activePresetID_ == id) {
        setActivePresetID(FanPreset::defaultAutoID());
        setIndependentFanControlValue(false);
        lastAppliedTargets_.clear();
        commonTail();
    } else {
        saveSettings();
        syncMenuBarLabelState();
    }
}

// The peaks restart from the current readings, and readings that are not finite are left out. The
// map is written both to the cache and to the published state. Because the two then match,
// publishCachedTelemetryIfNeeded finds no difference to publish.
void AppState::resetPeakTemperatures() {
    PeakMap peaks;
    for (const auto& reading : latestSensors_) {
        if (std::isfinite(reading.celsius)) peaks[reading.id] = reading.celsius;
    }
    latestPeakTempsBySensorID_ = peaks;
    setPeakTempsBySensorID(peaks);
}

// A forced poll, which is queued behind any poll already in flight.
void AppState::applyActivePresetImmediately() { pollTick(true); }

}  // namespace kelvane
