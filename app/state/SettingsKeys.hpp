/*
 * Names, as shared string constants, the keys under which the application's settings are stored.
 * Every key carries the application's prefix and ends in a version mark. Changing a key's text
 * means values saved under the old text are no longer read, which is why such a change would also
 * need a new version mark.
 */
#pragma once

#include <QString>

// The keys of the application's settings in the user's defaults.
namespace kelvane::SettingsKeys {

// Because these are inline variables, each key is one object shared by every file that includes
// this header, not a copy per file.
inline const QString language = QStringLiteral("kelvane.language.v1");
inline const QString theme = QStringLiteral("kelvane.theme.v1");
inline const QString customAccentHex = QStringLiteral("kelvane.customAccentHex.v1");
inline const QString surface = QStringLiteral("kelvane.surface.v1");
inline const QString menuBarStyle = QStringLiteral("kelvane.menuBarStyle.v1");
inline const QString menuBarTempDisplayMode = QStringLiteral("kelvane.menuBarTempDisplayMode.v1");
inline const QString hasSeenProbeReadyPrompt = QStringLiteral("kelvane.hasSeenProbeReadyPrompt.v1");
inline const QString menuBarLayoutStyle = QStringLiteral("kelvane.menuBarLayoutStyle.v1");
inline const QString historyDisplayMode = QStringLiteral("kelvane.historyDisplayMode.v1");
inline const QString showHistoryRPMOverlay = QStringLiteral("kelvane.showHistoryRPMOverlay.v1");
inline const QString failsafeTempC = QStringLiteral("kelvane.failsafeTempC.v1");
inline const QString quickConstantRPM = QStringLiteral("kelvane.quickConstantRPM.v1");
inline const QString activePresetID = QStringLiteral("kelvane.activePresetID.v1");
inline const QString hasCompletedOnboarding = QStringLiteral("kelvane.hasCompletedOnboarding.v1");
// This one key holds every stored preset, so the limits StoredPresets enforces when reading them
// apply to everything kept under it.
inline const QString presets = QStringLiteral("kelvane.presets.v1");
// Read only when the display-mode key is absent or unreadable; never written.
inline const QString legacyShowMenuBarProbeStrip = QStringLiteral("kelvane.showMenuBarProbeStrip.v1");

}  // namespace kelvane::SettingsKeys
