#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "installer/AdminScriptRunner.hpp"
#include "installer/HelperInstallerError.hpp"

namespace kelvane {

// Puts the root daemon in place and takes it away again, each with one shell
// script run with administrator rights. No state; every call blocks until
// the script has ended (including the time spent at the password prompt).
//
// The fixed system paths in the scripts and the property list are resolved
// through kelvane::systemPath(), and launchctl is whatever the script's PATH
// finds.
class HelperInstaller {
public:
    HelperInstaller() = delete;

    static constexpr std::string_view logPath = "/var/log/kelvane-helper.log";
    static constexpr std::string_view temporaryPlistPrefix = "app.vantrel.kelvane.helper-";
    // The install script's status when the daemon it started ended at
    // once; its standard error is then the daemon's last log line.
    static constexpr int kHelperDidNotStartStatus = 3;

    // The daemon executable that travels with the running application. The
    // application's "bundle" is the folder of its executable and the install
    // prefix above it; the candidates, first executable file wins:
    //   1. <prefix>/libexec/kelvane/kelvane-helper  (installed layout)
    //   2. <folder of the executable>/kelvane-helper (side by side)
    //   3. the daemon of the build tree this program was built in
    //      (development builds only: KELVANE_INSTALLER_BUILD_TREE_HELPER).
    static std::optional<std::string> locateBundledHelper();
    // The same search for a given executable path (none when it is empty)
    // and development candidate (skipped when empty).
    static std::optional<std::string> locateBundledHelper(const std::string& executablePath,
                                                          const std::string& developmentHelper);

    // Copies the daemon into the install folder, writes its property list and
    // (re)starts it, creating the folders it writes into; refuses, writing
    // nothing, where placesRefused() says why. A failure leaves nothing half
    // installed: before the old job is stopped, an earlier installation stays
    // as it was; after, every file of this one is removed, also when the
    // daemon ends as it starts (helperDidNotStart, with its reason); either
    // way the folders it made go again, as long as they are empty.
    // Throws HelperInstallerError (bundledHelperMissing, authorizationCancelled,
    // administratorPromptUnavailable, executionFailed, helperDidNotStart), or
    // std::system_error when the temporary property list cannot be written or
    // the runner cannot start.
    static void install();
    static void install(const std::optional<std::string>& bundledHelper, const AdminScriptRunner& runner);

    // Stops the daemon's job and deletes its files; fails, removing nothing,
    // when launchctl is missing or cannot stop the job. A daemon that no
    // service manager runs is not stopped here (the caller checks that none
    // answers any more). Throws as install() does.
    static void uninstall();
    static void uninstall(const AdminScriptRunner& runner);

    static bool isPlistInstalled();

    // Why root must not install here, or nothing: a link at one of the
    // fixed names, or a folder on the way to the helper's, the property
    // list's, the log's or the socket's folder that another user can
    // change, or whose default ACL would let them change what root makes in
    // it (unsafeFolderOnTheWay). launchctl refuses a state folder of its own
    // that others can change, and the script then takes the files away.
    static std::optional<std::string> placesRefused();

    // The pieces of the above.
    static std::string propertyListText();
    static std::string installScript(const std::string& helperSource, const std::string& temporaryPlist);
    static std::string uninstallScript();
    // 'text' for the POSIX shell, each ' written as '\''.
    static std::string shellQuoted(std::string_view text);
    // The install script's shell function `printable`: its standard input
    // as one line of UTF-8 without control characters, as
    // withoutControlCharacters makes it, then a line feed.
    static std::string printableFunction();
    // A fresh path in the user's temporary folder:
    // <tmp>/app.vantrel.kelvane.helper-<UUID>.plist.
    static std::string temporaryPlistPath();
    // The owner given to installed files: root and the group of id 0 ("wheel"
    // on macOS, "root" on Linux), "root:0" when that name cannot be used.
    static std::string rootOwner();
    // Maps a finished script to success (returns) or the error to throw.
    static void checkScriptResult(const AdminScriptResult& result);

private:
    static void runWithAdminPrivileges(const std::string& script, const AdminScriptRunner& runner);
};

}  // namespace kelvane
