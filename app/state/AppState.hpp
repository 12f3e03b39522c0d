#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QVariant>

#include "curves/FanPreset.hpp"
#include "curves/Uuid.hpp"
#include "history/ThermalHistoryDisplayMode.hpp"
#include "history/ThermalHistoryRange.hpp"
#include "sensors/TemperatureReading.hpp"
#include "smc/FanSnapshot.hpp"
#include "state/MenuBarLabelState.hpp"
#include "state/OnboardingStep.hpp"
#include "state/PollWorker.hpp"
#include "state/StoredPresets.hpp"
#include "text/AppLanguage.hpp"
#include "text/BilingualText.hpp"
#include "text/L10n.hpp"
#include "theme/AppearanceSurface.hpp"
#include "theme/KelvTheme.hpp"
#include "theme/MenuBarLayoutStyle.hpp"
#include "theme/MenuBarStyle.hpp"
#include "theme/MenuBarTempDisplayMode.hpp"
#include "theme/ResolvedPalette.hpp"
#include "update/UpdateCheckResult.hpp"

class QSettings;
class QTimer;

namespace kelvane {

class ApplicationLog;
class DaemonClient;
class DaemonInstaller;
class HardwareReader;
class HttpTransport;
class LoginItemService;
class SerialLatestSender;
class SystemWakeMonitor;
class ThermalHistoryStore;
namespace StateMessages {
enum class ServiceAction;
}

using FanList = std::vector<FanSnapshot>;
using ReadingList = std::vector<TemperatureReading>;
using PeakMap = std::map<std::string, double>;
using FanRPMMap = std::map<int, double>;
using PresetList = std::vector<FanPreset>;
using OptionalText = std::optional<QString>;
// An error as it was made, in both languages; shown in the language of the moment.
using OptionalMessage = std::optional<BilingualText>;
using OptionalUpdateCheckResult = std::optional<UpdateCheckResult>;

// What AppState runs on. Every empty member means "this machine's own": the
// real SMC and sensors, the daemon socket, the standard user settings, the
// Application Support folder, the system clock, the process arguments.
// Tests put fakes and temporary folders here.
struct AppStateServices {
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    std::optional<QStringList> arguments;
    // Made in place of the SMC and sensor reader (start-up steps 4 and 5).
    std::function<std::shared_ptr<HardwareReader>()> makeHardware;
    std::shared_ptr<DaemonClient> daemon;
    std::shared_ptr<QSettings> defaults;
    // The Application Support folder; the history lives in its "Kelvane" folder.
    std::function<std::optional<std::filesystem::path>()> applicationSupport;
    Clock clock;
    // Installs and removes the daemon; empty: HelperInstaller through the
    // administrator prompt.
    std::shared_ptr<DaemonInstaller> installer;
    // The main-application login item; empty: this user's XDG autostart entry.
    std::shared_ptr<LoginItemService> loginItem;
    // How the update check reaches the manifest; empty: libcurl.
    std::shared_ptr<HttpTransport> updateTransport;
    // Listen for the system's wake (logind over D-Bus) where it exists.
    bool watchSystemWake = true;
    // Where the application logs; empty: standard error.
    std::shared_ptr<ApplicationLog> log;
    // Read the history file while the state is made (start-up step 9). The
    // application leaves it until its icon shows and then calls
    // loadHistoryFile(); the views show no history meanwhile.
    bool loadHistoryAtStart = true;
};

// The application's single state object and controller: everything the views
// draw and every operation they call. Lives on the main thread; background
// work (polls, refreshes, daemon requests) runs on its low-priority pool and
// hands its results back through the main event loop.
//
// Every published member is a property whose change signal fires when an
// assignment changes its value, never for an equal one; the settings' change
// rules run on every assignment, equal or not, except while the settings load.
class AppState final : public QObject {
    Q_OBJECT
    Q_PROPERTY(kelvane::FanList fans READ fans WRITE setFans NOTIFY fansChanged)
    Q_PROPERTY(kelvane::ReadingList sensors READ sensors WRITE setSensors NOTIFY sensorsChanged)
    Q_PROPERTY(kelvane::PeakMap peakTempsBySensorID READ peakTempsBySensorID WRITE setPeakTempsBySensorID NOTIFY
                   peakTempsBySensorIDChanged)
    Q_PROPERTY(bool helperRunning READ helperRunning WRITE setHelperRunning NOTIFY helperRunningChanged)
    Q_PROPERTY(kelvane::AppState::HelperSilence helperSilence READ helperSilence WRITE setHelperSilence NOTIFY
                   helperSilenceChanged)
    Q_PROPERTY(bool smcOutOfReach READ smcOutOfReach WRITE setSmcOutOfReach NOTIFY smcOutOfReachChanged)
    Q_PROPERTY(bool emergencyActive READ emergencyActive WRITE setEmergencyActive NOTIFY emergencyActiveChanged)
    Q_PROPERTY(kelvane::OptionalText lastError READ lastError WRITE setLastError NOTIFY lastErrorChanged)
    Q_PROPERTY(kelvane::OptionalText helperServiceError READ helperServiceError WRITE setHelperServiceError NOTIFY
                   helperServiceErrorChanged)
    Q_PROPERTY(kelvane::OptionalText launchAtLoginError READ launchAtLoginError WRITE setLaunchAtLoginError NOTIFY
                   launchAtLoginErrorChanged)
    Q_PROPERTY(kelvane::MenuBarLabelState* menuBarLabelState READ menuBarLabelState CONSTANT)
    Q_PROPERTY(bool isPopoverVisible READ isPopoverVisible WRITE setPopoverVisible NOTIFY isPopoverVisibleChanged)
    Q_PROPERTY(bool isManagerWindowVisible READ isManagerWindowVisible WRITE setManagerWindowVisible NOTIFY
                   isManagerWindowVisibleChanged)
    Q_PROPERTY(bool isInstallingHelper READ isInstallingHelper WRITE setIsInstallingHelper NOTIFY
                   isInstallingHelperChanged)
    Q_PROPERTY(bool isUninstallingHelper READ isUninstallingHelper WRITE setIsUninstallingHelper NOTIFY
                   isUninstallingHelperChanged)
    Q_PROPERTY(kelvane::PresetList presets READ presets WRITE setPresets NOTIFY presetsChanged)
    Q_PROPERTY(kelvane::Uuid activePresetID READ activePresetID WRITE setActivePresetID NOTIFY activePresetIDChanged)
    Q_PROPERTY(double quickConstantRPM READ quickConstantRPM WRITE setQuickConstantRPM NOTIFY quickConstantRPMChanged)
    Q_PROPERTY(bool independentFanControl READ independentFanControl WRITE setIndependentFanControlValue NOTIFY
                   independentFanControlChanged)
    Q_PROPERTY(kelvane::FanRPMMap manualFanRPMs READ manualFanRPMs WRITE setManualFanRPMs NOTIFY manualFanRPMsChanged)
    Q_PROPERTY(kelvane::AppLanguage language READ language WRITE setLanguage NOTIFY languageChanged)
    Q_PROPERTY(kelvane::KelvTheme theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(QString customAccentHex READ customAccentHex WRITE setCustomAccentHex NOTIFY customAccentHexChanged)
    Q_PROPERTY(kelvane::AppearanceSurface surface READ surface WRITE setSurface NOTIFY surfaceChanged)
    Q_PROPERTY(kelvane::MenuBarStyle menuBarStyle READ menuBarStyle WRITE setMenuBarStyle NOTIFY menuBarStyleChanged)
    Q_PROPERTY(kelvane::MenuBarTempDisplayMode menuBarTempDisplayMode READ menuBarTempDisplayMode WRITE
                   setMenuBarTempDisplayMode NOTIFY menuBarTempDisplayModeChanged)
    Q_PROPERTY(bool hasSeenProbeReadyPrompt READ hasSeenProbeReadyPrompt WRITE setHasSeenProbeReadyPrompt NOTIFY
                   hasSeenProbeReadyPromptChanged)
    Q_PROPERTY(kelvane::MenuBarLayoutStyle menuBarLayoutStyle READ menuBarLayoutStyle WRITE setMenuBarLayoutStyle
                   NOTIFY menuBarLayoutStyleChanged)
    Q_PROPERTY(kelvane::ThermalHistoryRange selectedHistoryRange READ selectedHistoryRange WRITE selectHistoryRange
                   NOTIFY selectedHistoryRangeChanged)
    Q_PROPERTY(std::string selectedHistorySensorID READ selectedHistorySensorID WRITE setSelectedHistorySensorID
                   NOTIFY selectedHistorySensorIDChanged)
    Q_PROPERTY(kelvane::ThermalHistoryDisplayMode historyDisplayMode READ historyDisplayMode WRITE
                   setHistoryDisplayMode NOTIFY historyDisplayModeChanged)
    Q_PROPERTY(bool showHistoryRPMOverlay READ showHistoryRPMOverlay WRITE setShowHistoryRPMOverlay NOTIFY
                   showHistoryRPMOverlayChanged)
    Q_PROPERTY(quint64 historyRevision READ historyRevision WRITE setHistoryRevision NOTIFY historyRevisionChanged)
    Q_PROPERTY(bool isCheckingUpdates READ isCheckingUpdates WRITE setIsCheckingUpdates NOTIFY isCheckingUpdatesChanged)
    Q_PROPERTY(kelvane::OptionalUpdateCheckResult updateCheckResult READ updateCheckResult WRITE setUpdateCheckResult
                   NOTIFY updateCheckResultChanged)
    Q_PROPERTY(double failsafeTempC READ failsafeTempC WRITE setFailsafeTempC NOTIFY failsafeTempCChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin WRITE setLaunchAtLoginValue NOTIFY launchAtLoginChanged)
    Q_PROPERTY(kelvane::OnboardingStep onboardingStep READ onboardingStep WRITE setOnboardingStep NOTIFY
                   onboardingStepChanged)
    Q_PROPERTY(bool hasCompletedOnboarding READ hasCompletedOnboarding WRITE setHasCompletedOnboarding NOTIFY
                   hasCompletedOnboardingChanged)
    Q_PROPERTY(kelvane::AppState::SettingsTab selectedWindowTab READ selectedWindowTab WRITE setSelectedWindowTab
                   NOTIFY selectedWindowTabChanged)

public:
    // The manager window's tab; raw values "curves", "sensors", "settings". Never stored.
    enum class SettingsTab { curves, sensors, settings };
    Q_ENUM(SettingsTab)

    // A daemon that is there but does not serve this application, as the
    // daemon client's rule tells it (HelperClientError::daemonPresence): too
    // busy to answer in time, or refusing this user (neither root nor the
    // user at the console). None while it answers, and while none is there.
    enum class HelperSilence { none, busy, refused };
    Q_ENUM(HelperSilence)
    static std::optional<SettingsTab> settingsTabFromRaw(std::string_view raw);
    static std::string_view rawValue(SettingsTab tab);

    struct RPMRange {
        double lower = 0;
        double upper = 0;
    };

    // Command-line options.
    static constexpr std::string_view snapshotOption = "--snapshot-dir";
    static constexpr std::string_view previewOnboardingOption = "--preview-onboarding";
    // How long after start the first-run check looks whether the tour was seen.
    static constexpr int kFirstRunCheckDelayMs = 650;

    // Builds the whole state in its fixed start-up order; cannot fail.
    explicit AppState(AppStateServices services = {}, QObject* parent = nullptr);
    ~AppState() override;

    // Published members.
    const FanList& fans() const { return fans_; }
    const ReadingList& sensors() const { return sensors_; }
    const PeakMap& peakTempsBySensorID() const { return peakTempsBySensorID_; }
    bool helperRunning() const { return helperRunning_; }
    HelperSilence helperSilence() const { return helperSilence_; }
    // A daemon runs, answering or not: no install step is offered then.
    bool helperPresent() const { return helperRunning_ || helperSilence_ != HelperSilence::none; }
    // AppleSMC could not be opened for the last reads: what it would have
    // given is unknown, not absent. A Mac without fans has an open SMC.
    bool smcOutOfReach() const { return smcOutOfReach_; }
    // The daemon answers but AppleSMC is out of reach: until it is back
    // nothing is written to the fans and the failsafe cannot act.
    bool helperWithoutSMC() const { return helperRunning_ && smcOutOfReach_; }
    // No fans, or no readings, because the SMC is out of reach: the views
    // say they cannot be read rather than show an empty list or a zero.
    bool fansUnreadable() const { return smcOutOfReach_ && fans_.empty(); }
    bool sensorsUnreadable() const { return smcOutOfReach_ && sensors_.empty(); }
    // The SMC answers with no fans: a Mac without fans, where a top speed
    // would be made up and nothing is there to drive.
    bool hasNoFans() const { return !smcOutOfReach_ && fans_.empty(); }
    // No daemon is there and this Mac has fans for one to set: the views
    // offer its installation. Without fans it would set nothing, and its
    // failsafe would have nothing to force.
    bool offersHelperInstall() const { return !helperPresent() && !hasNoFans(); }
    // How many readings there are, as the views count them: the kit's
    // no-value text while they cannot be read, which is not none.
    QString sensorCountText() const;
    bool emergencyActive() const { return emergencyActive_; }
    // While the daemon's failsafe is active: whether its reply's fans are all
    // held at maximum, and why not, when it could not force or read them (the
    // daemon's words, as one printable line).
    // Neither while it is still bringing them there. With a failure, whether
    // the daemon cannot reach the fans at all rather than could not force them.
    bool emergencyFansHeld() const { return emergencyFansHeld_; }
    const OptionalText& emergencyHoldFailure() const { return emergencyHoldFailure_; }
    bool emergencyFansOutOfReach() const { return emergencyFansOutOfReach_; }
    // The failure is that a fan cannot be read, not that it could not be forced.
    bool emergencyFanUnreadable() const { return emergencyFanUnreadable_; }
    // The daemon refused the active preset's targets and its refusal still
    // stands: the preset is chosen but not applied, and the fans are not its.
    bool activePresetRefused() const { return activePresetRefused_; }
    // The errors, in the current language: a switch of the language
    // announces each shown one again, in its new words.
    OptionalText lastError() const { return shownIn(lastError_); }
    // The failure of the last installation or removal of the daemon, and of
    // the last launch-at-login change: shown where the person acted until
    // that action next succeeds or the person dismisses it (sets none).
    OptionalText helperServiceError() const { return shownIn(helperServiceError_); }
    OptionalText launchAtLoginError() const { return shownIn(launchAtLoginError_); }
    // The same errors in both languages. Each is kept as the views show it
    // and the log writes it: one line, without control characters (what
    // the system and the daemon say may hold them).
    const OptionalMessage& lastErrorMessage() const { return lastError_; }
    const OptionalMessage& helperServiceErrorMessage() const { return helperServiceError_; }
    const OptionalMessage& launchAtLoginErrorMessage() const { return launchAtLoginError_; }
    MenuBarLabelState* menuBarLabelState() const { return menuBarLabelState_; }
    bool isPopoverVisible() const { return isPopoverVisible_; }
    bool isManagerWindowVisible() const { return isManagerWindowVisible_; }
    bool isInstallingHelper() const { return isInstallingHelper_; }
    bool isUninstallingHelper() const { return isUninstallingHelper_; }
    const PresetList& presets() const { return presets_; }
    const Uuid& activePresetID() const { return activePresetID_; }
    double quickConstantRPM() const { return quickConstantRPM_; }
    bool independentFanControl() const { return independentFanControl_; }
    const FanRPMMap& manualFanRPMs() const { return manualFanRPMs_; }
    AppLanguage language() const { return language_; }
    KelvTheme theme() const { return theme_; }
    const QString& customAccentHex() const { return customAccentHex_; }
    AppearanceSurface surface() const { return surface_; }
    MenuBarStyle menuBarStyle() const { return menuBarStyle_; }
    MenuBarTempDisplayMode menuBarTempDisplayMode() const { return menuBarTempDisplayMode_; }
    bool hasSeenProbeReadyPrompt() const { return hasSeenProbeReadyPrompt_; }
    MenuBarLayoutStyle menuBarLayoutStyle() const { return menuBarLayoutStyle_; }
    ThermalHistoryRange selectedHistoryRange() const { return selectedHistoryRange_; }
    const std::string& selectedHistorySensorID() const { return selectedHistorySensorID_; }
    ThermalHistoryDisplayMode historyDisplayMode() const { return historyDisplayMode_; }
    bool showHistoryRPMOverlay() const { return showHistoryRPMOverlay_; }
    quint64 historyRevision() const { return historyRevision_; }
    bool isCheckingUpdates() const { return isCheckingUpdates_; }
    const OptionalUpdateCheckResult& updateCheckResult() const { return updateCheckResult_; }
    double failsafeTempC() const { return failsafeTempC_; }
    bool launchAtLogin() const { return launchAtLogin_; }
    OnboardingStep onboardingStep() const { return onboardingStep_; }
    bool hasCompletedOnboarding() const { return hasCompletedOnboarding_; }
    SettingsTab selectedWindowTab() const { return selectedWindowTab_; }

    // Assignments: each announces itself; stored settings then follow their
    // change rule (save, label, daemon) unless the settings are loading.
    void setFans(const FanList& value);
    void setSensors(const ReadingList& value);
    void setPeakTempsBySensorID(const PeakMap& value);
    void setHelperRunning(bool value);
    void setHelperSilence(HelperSilence value);
    void setSmcOutOfReach(bool value);
    void setEmergencyActive(bool value);
    // The failsafe as one reply tells it, announced once all of it is
    // assigned; outside an emergency the hold is none.
    void setEmergency(bool active, const PollWorker::EmergencyHold& hold);
    // A text from outside (the daemon's, a view's) reads the same in both
    // languages. Line breaks and tabs become spaces and control characters
    // are left out.
    void setLastError(const OptionalMessage& value);
    void setHelperServiceError(const OptionalMessage& value);
    void setLaunchAtLoginError(const OptionalMessage& value);
    void setIsInstallingHelper(bool value);
    void setIsUninstallingHelper(bool value);
    void setPresets(const PresetList& value);
    void setActivePresetID(const Uuid& value);
    void setQuickConstantRPM(double value);
    void setIndependentFanControlValue(bool value);
    void setManualFanRPMs(const FanRPMMap& value);
    void setLanguage(AppLanguage value);
    void setTheme(KelvTheme value);
    void setCustomAccentHex(const QString& value);
    void setSurface(AppearanceSurface value);
    void setMenuBarStyle(MenuBarStyle value);
    void setMenuBarTempDisplayMode(MenuBarTempDisplayMode value);
    void setHasSeenProbeReadyPrompt(bool value);
    void setMenuBarLayoutStyle(MenuBarLayoutStyle value);
    void selectHistoryRange(ThermalHistoryRange range);
    void setSelectedHistorySensorID(const std::string& value);
    void setHistoryDisplayMode(ThermalHistoryDisplayMode value);
    void setShowHistoryRPMOverlay(bool value);
    void setHistoryRevision(quint64 value);
    void setIsCheckingUpdates(bool value);
    void setUpdateCheckResult(const OptionalUpdateCheckResult& value);
    void setFailsafeTempC(double value);
    void setLaunchAtLoginValue(bool value);
    void setOnboardingStep(OnboardingStep value);
    void setHasCompletedOnboarding(bool value);
    void setSelectedWindowTab(SettingsTab value);

    // Visibility of the popover and the manager window. The first showing
    // publishes the last known values and refreshes the hardware.
    void setPopoverVisible(bool visible);
    void setManagerWindowVisible(bool visible);

    // Derived from the settings.
    L10n l10n() const { return L10n(language_); }
    QColor accentColor() const;
    ResolvedPalette palette() const;
    // A colour picked for the custom accent: its code and the custom theme
    // are set together and saved once; a pick that changes neither does nothing.
    void pickCustomAccent(const QColor& color);
    QString currentAppVersion() const;
    static QString currentReleaseDate();
    // The version text for a bundle value: a text trimmed of white space when
    // not blank, else the product version.
    static QString appVersion(const QVariant& bundleShortVersion);

    // Snapshot mode ("--snapshot-dir"): no disk, no daemon, no timers.
    bool skipRestoreOnExit() const { return skipRestoreOnExit_; }

    // Settings: writes all fifteen keys (not while loading, not in snapshot mode).
    void saveSettings();

    // The poll loop.
    void startPolling();
    void pollTick(bool forceApply);
    void refreshHardwareOnce();
    void publishCachedTelemetryIfNeeded();

    // Derived readings.
    FanPreset activePreset() const;
    std::optional<double> primaryTemperature() const;
    double averageActualRPM() const;
    double safeMinAllowedRPM() const;
    double safeMaxAllowedRPM() const;
    RPMRange safeAllowedRPMRange() const;
    // The fans' highest safe speed where a text quotes it (full blast's
    // "Max ... RPM"): NaN, shown as no value, while the fans cannot be read,
    // so that no default is told as theirs.
    double quotedMaxRPM() const;
    // A preset's line (L10n::presetSubtitle) as this Mac's fans make it:
    // full blast quotes quotedMaxRPM(), and says there are no fans on a Mac
    // without them.
    QString presetSubtitle(const FanPreset& preset) const;
    QString fullBlastSubtitle() const;
    // The quick constant speed is kept only within these bounds, so a speed
    // outside them would be lost at the next start.
    static constexpr RPMRange kStoredQuickConstantRPMRange{1200, 7000};
    // Where the shared quick speed may go: the safe range of all fans within
    // the stored bounds (the safe range alone when the two do not overlap).
    RPMRange quickConstantRPMRange() const;

    // The menu-bar label text for the current style and readings.
    QString menuBarLabelText() const;

    // Preset and speed actions.
    void selectPreset(const Uuid& id, bool triggerWizardIfNoHelper);
    // False when refused (no daemon); the speed is then not stored.
    bool updateQuickConstantRPM(double rpm);
    void setIndependentFanControl(bool on);
    void updateIndividualFanRPM(int fanID, double rpm);
    void saveEditedPreset(const FanPreset& preset);
    std::optional<FanPreset> createCustomPreset();
    void deletePreset(const Uuid& id);
    void resetPeakTemperatures();
    void applyActivePresetImmediately();

    // The tour: shows it at `step` / ends it and records that it was seen.
    void presentOnboarding(OnboardingStep step);
    void completeOnboarding();
    // The tour's overlay window while it is open (the poll then publishes
    // as for a visible panel); null when closed.
    QObject* onboardingWindow() const { return onboardingWindow_.data(); }
    void setOnboardingWindow(QObject* window) { onboardingWindow_ = window; }

    // The daemon service. Each returns at once; the work runs in the
    // background and its outcome is published here. A second request of the
    // same kind while one runs is ignored; an installation and a removal
    // queue up behind each other and never run at the same time.
    void installHelperDaemon();
    void uninstallHelperDaemon();
    // Shown when the daemon was installed but answered none of the pings
    // (StateMessages::helperNotResponding).
    static QString helperNotRespondingText(AppLanguage language);
    // Shown when a daemon still answers after its removal: one that no
    // service manager runs (started by hand) cannot be stopped from here.
    static QString helperStillAnsweringText(AppLanguage language);

    // Launch at login: read the login item's status / register or unregister it.
    void refreshLaunchAtLoginStatus();
    void setLaunchAtLogin(bool enabled);

    // One update check against the release manifest, on request only; a
    // second call while one runs is ignored.
    void checkForUpdates();

    // The one-time suggestion to turn the thermal probe strip on.
    static constexpr int probeReadyThresholdMinutes = 30;
    int recordedThermalMinutes() const;
    bool shouldShowProbeReadyPrompt() const;
    void enableMenuBarProbeFromPrompt();
    void dismissProbeReadyPrompt();

    // Termination: flush the history and return the fans to automatic, once.
    void restoreAutoOnExit();
    // Whether a state that went away left background work running (stuck in
    // the device): the process should then end without tearing down what
    // that work still uses.
    static bool backgroundWorkAbandoned();
    // System wake: 0.5 s later every fan target is sent again.
    void handleSystemWake();

    // The state's clock: the views query the history with it, so a test's
    // clock moves what they draw too.
    using TimePoint = std::chrono::system_clock::time_point;
    TimePoint now() const;

    // Services and loop state, for the views and for tests.
    ThermalHistoryStore& historyStore() const { return *historyStore_; }
    // Reads the history file once (not in snapshot mode) and has the history
    // views redraw; later calls do nothing. A sample recorded before it
    // reads the file first, so the file never replaces newer samples.
    void loadHistoryFile();
    bool historyFileLoaded() const { return historyFileLoaded_; }
    const FanRPMMap& lastAppliedTargets() const { return lastAppliedTargets_; }
    const FanList& latestFans() const { return latestFans_; }
    const ReadingList& latestSensors() const { return latestSensors_; }
    const PeakMap& latestPeakTempsBySensorID() const { return latestPeakTempsBySensorID_; }
    bool isPollInFlight() const { return isPollInFlight_; }
    QTimer* pollTimer() const { return pollTimer_; }
    bool hasPublishedInitialTelemetry() const { return hasPublishedInitialTelemetry_; }

    // Refusal texts of the fan actions.
    static QString presetNeedsHelperText(AppLanguage language);
    static QString speedNeedsHelperText(AppLanguage language);

signals:
    void fansChanged();
    void sensorsChanged();
    void peakTempsBySensorIDChanged();
    void helperRunningChanged();
    void helperSilenceChanged();
    void smcOutOfReachChanged();
    // hasNoFans() turned: announced after the change that turned it.
    void hasNoFansChanged();
    void emergencyActiveChanged();
    void emergencyHoldChanged();
    void activePresetRefusedChanged();
    void lastErrorChanged();
    void helperServiceErrorChanged();
    void launchAtLoginErrorChanged();
    void isPopoverVisibleChanged();
    void isManagerWindowVisibleChanged();
    void isInstallingHelperChanged();
    void isUninstallingHelperChanged();
    void presetsChanged();
    void activePresetIDChanged();
    void quickConstantRPMChanged();
    void independentFanControlChanged();
    void manualFanRPMsChanged();
    void languageChanged();
    void themeChanged();
    void customAccentHexChanged();
    void surfaceChanged();
    // A setting of the look changed (the theme, the custom accent colour or
    // the surface), once per change and after that setting's own signal; a
    // pick that sets the accent and the theme together is one change. Views
    // that draw with the look follow this signal alone.
    void lookChanged();
    void menuBarStyleChanged();
    void menuBarTempDisplayModeChanged();
    void hasSeenProbeReadyPromptChanged();
    void menuBarLayoutStyleChanged();
    void selectedHistoryRangeChanged();
    void selectedHistorySensorIDChanged();
    void historyDisplayModeChanged();
    void showHistoryRPMOverlayChanged();
    void historyRevisionChanged();
    // A poll's or a refresh's results were published, whether or not they
    // changed any member.
    void telemetryPublished();
    void isCheckingUpdatesChanged();
    void updateCheckResultChanged();
    void failsafeTempCChanged();
    void launchAtLoginChanged();
    void onboardingStepChanged();
    void hasCompletedOnboardingChanged();
    void selectedWindowTabChanged();
    // The tour was asked to show (its window follows this).
    void onboardingPresented(kelvane::OnboardingStep step);
    // The tour ended; its window closes on this.
    void onboardingCompleted();

private:
    void setPanelVisible(bool& flag, void (AppState::*changed)(), bool visible);
    OptionalText shownIn(const OptionalMessage& message) const;
    void loadSettings();
    // The user's standard defaults; a settings file that is not a regular
    // file is neither read nor written (a pipe would block the read).
    std::shared_ptr<QSettings> openStandardDefaults();
    // Writes the saved settings to disk on the next turn of the event loop
    // (one write for a burst of saves) and says so when that fails.
    void flushSettingsSoon();
    // One of StateMessages, made in the language given.
    using Words = QString (*)(AppLanguage);
    // Shows `message` while `holds`, and takes it back once it no longer
    // does; another message (the daemon's reason, say) is not covered up.
    void showWhile(bool holds, Words message);
    // What is said of a daemon that is there but silent; null for none.
    static Words silenceWords(HelperSilence silence);
    // The daemon as a heartbeat or status request found it, or as an
    // installation or removal left it: answering (no `unanswered`), or why
    // not. A daemon that is there but silent is shown as such while it
    // lasts (the fan actions then say so rather than offer to install it),
    // and leaves the failsafe as it was last heard of. True when the
    // failsafe is to be taken from this request's reply.
    bool takeDaemonAnswer(std::optional<HelperClientError::DaemonPresence> unanswered);
    // Whether AppleSMC was open for the last reads, and said while it is not.
    void takeSMCReach(bool open);
    // Refuses a fan action while the daemon does not answer.
    void refuseWithoutDaemon(const OptionalMessage& message);
    void pushFailsafeToHelper();
    // A daemon started afresh is back on its own limit: a reply that carries
    // another limit than the stored one gets the stored one sent, once per
    // daemon process, limit it reports and limit stored.
    void resendFailsafeIfDaemonDiffers(std::optional<double> daemonLimit, std::optional<std::int64_t> daemonProcessID);
    void syncMenuBarLabelState();
    // Follows a new or ended refusal of a poll's set (after each poll) and
    // the choice of preset into activePresetRefused.
    void syncPresetRefusal();
    void runFirstRunCheck();
    void publishPollResult(const PollWorker::PollResult& result);
    void publishRefreshResult(const PollWorker::RefreshResult& result);
    void updatePeaks(const ReadingList& readings);
    void recordHistorySample(const ReadingList& sensors, const FanList& fans);
    bool anyPanelOpen() const;
    void commonTail();
    void openTourAtDaemonStep();
    void finishInstall(bool daemonAnswered);
    void failService(const BilingualText& message);
    // The installer's failure, worded in both languages.
    void failService(StateMessages::ServiceAction action, const std::exception_ptr& error);
    void finishUninstall();
    // Runs installer work on the service pool, one job at a time.
    void runServiceWork(std::function<void(QPointer<AppState>)> work);
    // Runs `work` on the low-priority pool. It hands results back with
    // deliverToMain(), whose task runs on the main thread only while this
    // object still exists.
    void runInBackground(std::function<void(QPointer<AppState>)> work);
    static void deliverToMain(QPointer<AppState> weak, std::function<void(AppState&)> task);

    // Published members, in declaration order.
    FanList fans_;
    ReadingList sensors_;
    PeakMap peakTempsBySensorID_;
    bool helperRunning_ = false;
    HelperSilence helperSilence_ = HelperSilence::none;
    bool smcOutOfReach_ = false;
    bool emergencyActive_ = false;
    bool emergencyFansHeld_ = false;
    OptionalText emergencyHoldFailure_;
    bool emergencyFansOutOfReach_ = false;
    bool emergencyFanUnreadable_ = false;
    bool activePresetRefused_ = false;
    OptionalMessage lastError_;
    OptionalMessage helperServiceError_;
    OptionalMessage launchAtLoginError_;
    MenuBarLabelState* menuBarLabelState_ = nullptr;
    bool isPopoverVisible_ = false;
    bool isManagerWindowVisible_ = false;
    bool isInstallingHelper_ = false;
    bool isUninstallingHelper_ = false;
    PresetList presets_;
    Uuid activePresetID_;
    double quickConstantRPM_ = 2400;
    bool independentFanControl_ = false;
    FanRPMMap manualFanRPMs_;
    AppLanguage language_ = AppLanguage::en;
    KelvTheme theme_ = KelvTheme::rose;
    QString customAccentHex_;
    AppearanceSurface surface_ = AppearanceSurface::system;
    MenuBarStyle menuBarStyle_ = MenuBarStyle::iconAndTemp;
    MenuBarTempDisplayMode menuBarTempDisplayMode_ = MenuBarTempDisplayMode::sensorsOnly;
    bool hasSeenProbeReadyPrompt_ = false;
    MenuBarLayoutStyle menuBarLayoutStyle_ = MenuBarLayoutStyle::compactWide;
    ThermalHistoryRange selectedHistoryRange_ = ThermalHistoryRange::twentyFourHours;
    std::string selectedHistorySensorID_;
    ThermalHistoryDisplayMode historyDisplayMode_ = ThermalHistoryDisplayMode::wave;
    bool showHistoryRPMOverlay_ = true;
    quint64 historyRevision_ = 0;
    bool isCheckingUpdates_ = false;
    OptionalUpdateCheckResult updateCheckResult_;
    double failsafeTempC_ = 92;
    bool launchAtLogin_ = false;
    OnboardingStep onboardingStep_ = OnboardingStep::menuBarLocator;
    bool hasCompletedOnboarding_ = false;
    SettingsTab selectedWindowTab_ = SettingsTab::curves;

    // Plain fields, in declaration order.
    QPointer<QObject> onboardingWindow_;
    std::shared_ptr<HardwareReader> hardware_;
    std::unique_ptr<ThermalHistoryStore> historyStore_;
    bool historyFileLoaded_ = false;
    std::shared_ptr<DaemonClient> helperClient_;
    QTimer* pollTimer_ = nullptr;
    FanRPMMap lastAppliedTargets_;
    // The set the daemon last refused, held back from the polls after it.
    std::optional<PollWorker::RefusedSet> refusedSet_;
    // The refused set last seen after a poll, and the preset that was
    // active when it was refused: a refusal belongs to that preset alone.
    std::optional<PollWorker::RefusedSet> refusalSeen_;
    std::optional<Uuid> refusedPresetID_;
    std::shared_ptr<QSettings> defaults_;
    // False when the settings file is not a regular file: nothing is saved.
    bool defaultsWritable_ = true;
    bool settingsFlushPending_ = false;
    // Stored presets left out of the list (written back as they were), and
    // whether the stored list could not be read at all (never written over).
    StoredPresets storedPresets_;
    bool isLoadingSettings_ = false;
    bool isPollInFlight_ = false;
    bool pendingForceApply_ = false;
    bool hasPublishedInitialTelemetry_ = false;
    bool hasRestoredOnExit_ = false;
    TimePoint lastHistoryUIPublishDate_;
    bool historyDirtyForUI_ = false;
    bool skipRestoreOnExit_ = false;
    FanList latestFans_;
    ReadingList latestSensors_;
    PeakMap latestPeakTempsBySensorID_;
    // What the stored limit was last sent for: the daemon process (when
    // known), the other limit it reported, and the limit sent.
    struct FailsafeResend {
        std::optional<std::int64_t> daemonProcessID;
        double reported = 0;
        double sent = 0;
        bool operator==(const FailsafeResend&) const = default;
    };
    std::optional<FailsafeResend> failsafeResentFor_;
    // lastError holds the daemon's refusal of a poll's fan command, which the
    // next poll that goes through clears while no refused set is held back
    // (no other error is cleared by a poll).
    bool lastErrorIsDaemonRefusal_ = false;

    AppStateServices services_;
    std::shared_ptr<ApplicationLog> log_;
    QStringList arguments_;
    // Closed at termination, so that no fan command of a poll still running
    // can follow the final setAuto.
    std::shared_ptr<PollWorker::CommandGate> commandGate_;
    // Polls, refreshes and daemon requests. Left running, never deleted,
    // when work in it is still stuck in the device as this object goes.
    QThreadPool* pool_ = nullptr;
    // The failsafe limit's sends, one at a time, the latest winning.
    std::unique_ptr<SerialLatestSender> failsafeSender_;
    SystemWakeMonitor* wakeMonitor_ = nullptr;

    std::shared_ptr<DaemonInstaller> installer_;
    std::shared_ptr<LoginItemService> loginItem_;
    std::shared_ptr<HttpTransport> updateTransport_;
    // Installation and removal: one thread, so they never overlap. Set when
    // this object goes away, so a waiting ping loop stops early.
    QThreadPool servicePool_;
    std::shared_ptr<std::atomic<bool>> serviceCancelled_;
};

}  // namespace kelvane
