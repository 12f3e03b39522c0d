#pragma once

#include <exception>

#include <QString>

#include "text/AppLanguage.hpp"
#include "text/BilingualText.hpp"
#include "update/UpdateCheckResult.hpp"

namespace kelvane {
class LoginItemError;
}

// Texts the application state shows in its error banner about the machine
// and the user's stored data, in each language (the state keeps them in
// both and shows the current one). Where the system gave a reason, its own
// text follows the application's words as it is.
namespace kelvane::StateMessages {

// AppleSMC cannot be opened: no fans or temperatures of its own.
QString smcUnavailable(AppLanguage language);

// The daemon is there but did not answer in time (busy, or stuck): it is
// not missing, so installing it is not the remedy.
QString daemonBusy(AppLanguage language);

// The daemon runs but closed the connection unanswered, as it does for a
// user who is neither root nor at the console: installing it is no remedy.
QString daemonRefused(AppLanguage language);

// The daemon was installed but answered none of the pings.
QString helperNotResponding(AppLanguage language);

// The daemon turned a request down or could not carry it out: its own
// (English) words after the application's. A fan set refused because a fan
// key takes no writes, with no fan set after all, is said first as what it
// means: the fans cannot be set by hand on this Mac and stay under the
// system's control.
BilingualText daemonReported(const QString& reason);

// The settings file is something other than a regular file (a pipe, a
// folder...): it is neither read nor written.
QString settingsNotAFile(AppLanguage language);
// A settings change did not reach the disk.
QString settingsNotSaved(AppLanguage language);

// The stored presets are not a list this version can read at all.
QString presetsUnreadable(AppLanguage language);
// Stored presets left out of the list: `unknown` this version cannot read,
// `oversized` beyond what it loads. Both stay stored as they were.
QString presetsLeftOut(AppLanguage language, int unknown, int oversized);

// Launch at login could not be switched: what failed, on which file or
// folder, then the system's reason.
BilingualText loginItemFailed(const LoginItemError& error);
// The same from the login item service's own failure (the system's words).
BilingualText loginItemFailed(const QString& reason);

// The update check's failure line: "Update check failed: " and the check's
// own text; in Chinese what failed in Chinese, the HTTP client's or the
// decoder's text after it.
QString updateCheckFailed(AppLanguage language, const UpdateCheckResult::Failed& failure);

// Why installing or removing the fan daemon failed: `shown` is the
// installer's own words; or the application's words, then the script's own
// lines in the same language and after them, as its reason, what the tools
// it ran said (one line, "; " between lines); or the system's text (a file
// or process error's) after the application's words; or, for a daemon that
// ended as it started, that it did not start, that nothing was left
// installed, and the daemon's words. `raw` is what the system said where
// `shown` does not quote it (for the log), else empty.
struct ServiceFailure {
    BilingualText shown;
    QString raw;
};
enum class ServiceAction { install, uninstall };
ServiceFailure serviceFailed(ServiceAction action, const std::exception_ptr& error);

}  // namespace kelvane::StateMessages
