#pragma once

#include <QString>

#include "text/AppLanguage.hpp"

// Texts the application state shows in its error banner about the machine
// and the user's stored data, in the user's language.
namespace kelvane::StateMessages {

// AppleSMC cannot be opened: no fans or temperatures of its own.
QString smcUnavailable(AppLanguage language);
// Whether `text` is that message, in either language.
bool isSMCUnavailable(const QString& text);

// The daemon is there but did not answer in time (busy, or stuck): it is
// not missing, so installing it is not the remedy.
QString daemonBusy(AppLanguage language);
bool isDaemonBusy(const QString& text);

// The settings file is something other than a regular file (a pipe, a
// folder...): it is neither read nor written.
QString settingsNotAFile(AppLanguage language);
// A settings change did not reach the disk.
QString settingsNotSaved(AppLanguage language);
bool isSettingsNotSaved(const QString& text);

// The stored presets are not a list this version can read at all.
QString presetsUnreadable(AppLanguage language);
// Stored presets left out of the list: `unknown` this version cannot read,
// `oversized` beyond what it loads. Both stay stored as they were.
QString presetsLeftOut(AppLanguage language, int unknown, int oversized);

}  // namespace kelvane::StateMessages
