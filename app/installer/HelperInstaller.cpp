#include "installer/HelperInstaller.hpp"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

#include "common/PrintableText.hpp"
#include "protocol/KelvaneConstants.hpp"
#include "sysroot/SafeFolders.hpp"
#include "sysroot/sysroot.hpp"

namespace kelvane {

namespace {

std::string resolved(std::string_view fixedPath) { return systemPath(fixedPath); }

// Element content of the property list: the paths may sit under any root.
std::string xmlEscaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string currentExecutablePath() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string developmentHelperPath() {
#ifdef KELVANE_INSTALLER_BUILD_TREE_HELPER
    return KELVANE_INSTALLER_BUILD_TREE_HELPER;
#else
    return {};
#endif
}

std::string uuidText() {
    std::random_device device;
    std::array<unsigned char, 16> bytes{};
    for (auto& byte : bytes) byte = static_cast<unsigned char>(device() & 0xFF);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    std::string text;
    char hex[3];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
        std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
        text += hex;
    }
    return text;
}

void removeQuietly(const std::string& path) {
    if (!path.empty()) unlink(path.c_str());
}

// Writes beside the target, then renames, so the script never sees half a file.
void writeAtomically(const std::string& path, const std::string& text) {
    const std::string partial = path + ".part";
    const int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot write " + path);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            close(fd);
            removeQuietly(partial);
            throw std::system_error(error, std::generic_category(), "cannot write " + path);
        }
        done += static_cast<std::size_t>(n);
    }
    if (close(fd) != 0 || rename(partial.c_str(), path.c_str()) != 0) {
        const int error = errno;
        removeQuietly(partial);
        throw std::system_error(error, std::generic_category(), "cannot write " + path);
    }
}

std::string trimmed(const std::string& text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin])) ++begin;
    while (end > begin && isSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

}  // namespace

std::string HelperInstaller::shellQuoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'') out += "'\\''";
        else out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

std::string HelperInstaller::printableFunction() {
    // Bytes as sed sees them in the C locale. First each byte that belongs
    // to no character becomes U+FFFD: a line feed goes before every
    // well-formed sequence and in place of every other byte above 0x7F, then
    // those before a lead byte go again and the rest become U+FFFD (sed's
    // lines hold no line feed of their own). Then C1 and the bidirectional
    // controls go as whole characters, then C0 and DEL: nothing left out
    // can join its neighbours into another character.
    const std::string sequence =
        R"([\xc2-\xdf][\x80-\xbf]|\xe0[\xa0-\xbf][\x80-\xbf]|[\xe1-\xec\xee\xef][\x80-\xbf]{2}|)"
        R"(\xed[\x80-\x9f][\x80-\xbf]|\xf0[\x90-\xbf][\x80-\xbf]{2}|[\xf1-\xf3][\x80-\xbf]{3}|)"
        R"(\xf4[\x80-\x8f][\x80-\xbf]{2})";
    const std::string controls = R"(\xc2[\x80-\x9f]|\xd8\x9c|\xe2\x80[\x8e\x8f\xaa-\xae]|\xe2\x81[\xa6-\xa9])";
    return "printable() {\n"
           "  LC_ALL=C sed -E -e 's/(" + sequence + R"()|[\x80-\xff]/\n\1/g' \)" "\n"
           R"(    -e 's/\n([\xc2-\xf4])/\1/g' -e 's/\n/\xef\xbf\xbd/g' -e 's/)" + controls + R"(//g' |)" "\n"
           R"(    LC_ALL=C tr -d '\000-\037\177')" "\n"
           "  echo\n"
           "}\n";
}

std::string HelperInstaller::rootOwner() {
    std::array<char, 4096> buffer{};
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(0, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        const std::string name = found->gr_name;
        const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
        });
        if (plain) return "root:" + name;
    }
    return "root:0";
}

std::optional<std::string> HelperInstaller::locateBundledHelper() {
    return locateBundledHelper(currentExecutablePath(), developmentHelperPath());
}

std::optional<std::string> HelperInstaller::locateBundledHelper(const std::string& executablePath,
                                                                const std::string& developmentHelper) {
    if (executablePath.empty()) return std::nullopt;
    const std::filesystem::path folder = std::filesystem::path(executablePath).parent_path();
    const std::filesystem::path prefix = folder.parent_path();
    const std::string candidates[] = {
        (prefix / "libexec/kelvane/kelvane-helper").string(),
        (folder / "kelvane-helper").string(),
        developmentHelper,
    };
    for (const auto& candidate : candidates) {
        if (isExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string HelperInstaller::propertyListText() {
    std::string text;
    text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    text +=
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
    text += "<plist version=\"1.0\">\n";
    text += "<dict>\n";
    text += "    <key>Label</key>\n";
    text += "    <string>" + xmlEscaped(KelvaneConstants::helperLabel) + "</string>\n";
    text += "    <key>ProgramArguments</key>\n";
    text += "    <array>\n";
    text += "        <string>" + xmlEscaped(resolved(KelvaneConstants::helperBinaryPath)) + "</string>\n";
    text += "    </array>\n";
    text += "    <key>RunAtLoad</key>\n";
    text += "    <true/>\n";
    text += "    <key>KeepAlive</key>\n";
    text += "    <true/>\n";
    text += "    <key>StandardErrorPath</key>\n";
    text += "    <string>" + xmlEscaped(resolved(logPath)) + "</string>\n";
    text += "</dict>\n";
    text += "</plist>";
    return text;
}

std::string HelperInstaller::installScript(const std::string& helperSource, const std::string& temporaryPlist) {
    const std::string label(KelvaneConstants::helperLabel);
    const std::string plistPath = resolved(KelvaneConstants::launchDaemonPlistPath);
    const std::string owner = rootOwner();
    const auto folderOf = [](const std::string& path) { return std::filesystem::path(path).parent_path().string(); };
    std::string s;
    // Folders made here are writable by root alone, whatever umask root's
    // shell came with: no one else may write where root does. (No default
    // ACL hands them to anyone else either: placesRefused() refuses one
    // that would, where they are made.)
    s += "umask 022\n";
    s += "dir=" + shellQuoted(resolved(KelvaneConstants::helperInstallDir)) + "\n";
    s += "bin=" + shellQuoted(resolved(KelvaneConstants::helperBinaryPath)) + "\n";
    s += "plist=" + shellQuoted(plistPath) + "\n";
    s += "plist_dir=" + shellQuoted(folderOf(plistPath)) + "\n";
    s += "log=" + shellQuoted(resolved(logPath)) + "\n";
    s += "sock=" + shellQuoted(resolved(KelvaneConstants::socketPath)) + "\n";
    s += "command -v launchctl >/dev/null 2>&1 || { echo 'launchctl, the service manager, was not found: the "
         "helper cannot be started. Nothing was installed.' >&2; exit 1; }\n";
    // The folders a failed installation made go again (under a fresh root
    // even those there on any real system): each folder it needs is noted
    // with the nearest one above it that is there, and is taken away up to
    // that one, as long as it is empty.
    s += "above() { b=$1; while [ -n \"$b\" ] && [ ! -d \"$b\" ]; do b=${b%/*}; done; }\n";
    s += "above \"$dir\"; dir_above=$b; above \"$plist_dir\"; plist_dir_above=$b; above \"${log%/*}\"; "
         "log_above=$b; above \"${sock%/*}\"; sock_above=$b\n";
    s += "unmake() { d=$1; while [ -n \"$d\" ] && [ \"$d\" != \"$2\" ]; do rmdir \"$d\" 2>/dev/null || [ ! -d \"$d\" ] "
         "|| return 0; d=${d%/*}; done; }\n";
    s += "unmake_all() { unmake \"$dir\" \"$dir_above\"; unmake \"$plist_dir\" \"$plist_dir_above\"; unmake "
         "\"${log%/*}\" \"$log_above\"; unmake \"${sock%/*}\" \"$sock_above\"; }\n";
    s += "staged_bin=; staged_plist=\n";
    s += "unstage() { rm -f ${staged_bin:+\"$staged_bin\"} ${staged_plist:+\"$staged_plist\"}; unmake_all; echo "
         "'Nothing was installed.' >&2; exit 1; }\n";
    s += "mkdir -p \"$dir\" \"$plist_dir\" \"${log%/*}\" \"${sock%/*}\" || unstage\n";
    // Staged beside their places first, so that a failure so far leaves an
    // earlier installation as it was, under names root makes afresh (mktemp
    // creates the file itself) rather than fixed ones a link may wait at.
    s += "staged_bin=$(mktemp \"$dir/.kelvane-helper.XXXXXX\") || unstage\n";
    s += "staged_plist=$(mktemp \"$plist_dir/." + label + ".plist.XXXXXX\") || unstage\n";
    s += "cp " + shellQuoted(helperSource) + " \"$staged_bin\" && chown " + owner + " \"$staged_bin\" && chmod 755 "
         "\"$staged_bin\" && cp " + shellQuoted(temporaryPlist) + " \"$staged_plist\" && chown " + owner +
         " \"$staged_plist\" && chmod 644 \"$staged_plist\" || unstage\n";
    s += "(launchctl bootout system/" + label + " 2>/dev/null || true)\n";
    s += "sleep 0.3\n";
    s += "remove_installed() { (launchctl bootout system/" + label + " >/dev/null 2>&1 || true); rm -f \"$bin\" "
         "\"$plist\" \"$staged_bin\" \"$staged_plist\"; rmdir \"$dir\" 2>/dev/null; unmake_all; }\n";
    s += "undo() { remove_installed; echo 'The helper did not start; the files installed for it were removed.' >&2; "
         "exit 1; }\n";
    s += "mv -f \"$staged_bin\" \"$bin\" && mv -f \"$staged_plist\" \"$plist\" || undo\n";
    s += "(launchctl enable system/" + label + " 2>/dev/null || true)\n";
    // What the daemon logs from its start on says why it did not come up.
    // Root reads the log only as a regular file: never through a link at
    // its name, never from a FIFO there (which would block for good), and
    // no more than its last 64 KiB.
    s += "log_size() { st=$(stat -c '%F:%s' -- \"$log\" 2>/dev/null); case $st in 'regular file:'*|'regular empty "
         "file:'*) echo \"${st##*:}\";; *) echo 0;; esac; }\n";
    s += "logged_before=$(log_size)\n";
    s += "sock_before=$(ls -di \"$sock\" 2>/dev/null)\n";
    // The retry's error is the one said: the same words twice say nothing more.
    s += "{ launchctl bootstrap system \"$plist\" 2>/dev/null || { sleep 0.5 && launchctl bootstrap system "
         "\"$plist\"; }; } || undo\n";
    s += "launchctl kickstart -k system/" + label + " || undo\n";
    // A daemon that ends as it starts (no device, another daemon on the
    // socket) would be started again and again: it is taken away with its
    // files, and its last word is the reason. It is up once a socket of its
    // own is there; one still starting after 5 s is left to come up. The
    // start watched is the one that stays, after the kickstart.
    s += "logged() { to=$(log_size); from=$logged_before; [ \"$to\" -gt \"$from\" ] || return 0; [ $((to - from)) -le "
         "65536 ] || from=$((to - 65536)); dd if=\"$log\" iflag=nofollow,nonblock,skip_bytes,count_bytes skip=\"$from\" "
         "count=$((to - from)) status=none 2>/dev/null; }\n";
    // Nor does a control character in it act on the terminal it is shown in.
    s += printableFunction();
    s += "not_up() { why=$(logged | sed -n 's/^.*\\[kelvane-helper\\] //p' | tail -n 1); [ -n \"$why\" ] || "
         "why=$(logged | tail -n 1); remove_installed; printf '%s\\n' \"$why\" | printable >&2; exit " +
         std::to_string(kHelperDidNotStartStatus) + "; }\n";
    s += "pid=; tries=0\n";
    s += "until [ -S \"$sock\" ] && [ \"$(ls -di \"$sock\" 2>/dev/null)\" != \"$sock_before\" ]; do\n";
    s += "  now=$(launchctl print system/" + label + " 2>/dev/null | sed -n 's/^[[:space:]]*pid = //p')\n";
    s += "  [ -n \"$now\" ] && [ \"${pid:=$now}\" = \"$now\" ] || not_up\n";
    s += "  [ $((tries += 1)) -lt 50 ] || break\n";
    s += "  sleep 0.1\n";
    s += "done\n";
    return s;
}

std::string HelperInstaller::uninstallScript() {
    const std::string label(KelvaneConstants::helperLabel);
    std::string s;
    s += "dir=" + shellQuoted(resolved(KelvaneConstants::helperInstallDir)) + "\n";
    s += "command -v launchctl >/dev/null 2>&1 || { echo 'launchctl, the service manager, was not found: the "
         "helper cannot be stopped. Nothing was removed.' >&2; exit 1; }\n";
    // Not loaded (113, or 3 on older systems) is fine: nothing runs as the job.
    // Any other failure may leave it running, so nothing is removed then.
    s += "out=$(launchctl bootout system/" + label + " 2>&1); status=$?\n";
    // launchctl says what it stopped and what is left running.
    s += "case $status in 0|3|113) ;; *) printf '%s\\n' \"$out\" >&2; echo \"The helper's job could not be "
         "unloaded. Nothing was removed.\" >&2; exit 1;; esac\n";
    // The socket is the daemon's own: it takes it away when it stops, and
    // replaces a stale one when it starts. One that still answers belongs to
    // a daemon that no service manager runs, and must stay.
    s += "rm -f " + shellQuoted(resolved(KelvaneConstants::launchDaemonPlistPath)) + " " +
         shellQuoted(resolved(KelvaneConstants::helperBinaryPath)) + " || exit 1\n";
    // The folder stays when it holds anything else.
    s += "rmdir \"$dir\" 2>/dev/null\n";
    s += "exit 0\n";
    return s;
}

std::optional<std::string> HelperInstaller::placesRefused() {
    const std::string plistPath = resolved(KelvaneConstants::launchDaemonPlistPath);
    const std::string plistFolder = std::filesystem::path(plistPath).parent_path().string();
    const std::string helperFolder = resolved(KelvaneConstants::helperInstallDir);
    // A link at one of these names would make root write wherever it points.
    for (const std::string& path : {helperFolder, resolved(KelvaneConstants::helperBinaryPath), plistFolder, plistPath}) {
        std::error_code error;
        if (std::filesystem::is_symlink(path, error))
            return path + " is a symbolic link, which the installer does not write through.";
    }
    // Where the script makes folders, writes, and reads the daemon's log.
    // (launchctl looks after its own.)
    for (const std::string& folder :
         {helperFolder, plistFolder, std::filesystem::path(resolved(logPath)).parent_path().string(),
          std::filesystem::path(resolved(KelvaneConstants::socketPath)).parent_path().string()}) {
        if (auto unsafe = unsafeFolderOnTheWay(folder)) return unsafe;
    }
    return std::nullopt;
}

std::string HelperInstaller::temporaryPlistPath() {
    std::string folder = std::filesystem::temp_directory_path().string();
    if (folder.empty() || folder.back() != '/') folder.push_back('/');
    return folder + std::string(temporaryPlistPrefix) + uuidText() + ".plist";
}

void HelperInstaller::checkScriptResult(const AdminScriptResult& result) {
    if (result.exitStatus == 0 && !result.authorizationDismissed) return;
    if (result.authorizationDismissed) throw HelperInstallerError::authorizationCancelled();
    // A byte that is not UTF-8 (a path's, the daemon's) costs one character,
    // not the reason.
    const std::string text = trimmed(validUtf8(result.standardError));
    if (result.exitStatus == kHelperDidNotStartStatus) throw HelperInstallerError::helperDidNotStart(text);
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (text.find("-128") != std::string::npos || lower.find("canceled") != std::string::npos ||
        lower.find("cancelled") != std::string::npos)
        throw HelperInstallerError::authorizationCancelled();
    throw HelperInstallerError::executionFailed(text);
}

void HelperInstaller::runWithAdminPrivileges(const std::string& script, const AdminScriptRunner& runner) {
    AdminScriptResult result;
    try {
        result = runner.run(script);
    } catch (const std::system_error& error) {
        const int code = error.code().value();
        if (runner.promptsForAuthorization() && (code == ENOENT || code == EACCES))
            throw HelperInstallerError::administratorPromptMissing(error.what());
        throw;
    }
    // pkexec's own wording when there is no agent to show its prompt.
    if (runner.promptsForAuthorization() && result.exitStatus == 127 &&
        result.standardError.find("No authentication agent") != std::string::npos)
        throw HelperInstallerError::noAuthenticationAgent(trimmed(result.standardError));
    checkScriptResult(result);
}

void HelperInstaller::install() {
    const auto runner = AdminScriptRunner::forCurrentUser();
    install(locateBundledHelper(), *runner);
}

void HelperInstaller::install(const std::optional<std::string>& bundledHelper, const AdminScriptRunner& runner) {
    if (!bundledHelper) throw HelperInstallerError::bundledHelperMissing();
    if (const auto refusal = placesRefused()) throw HelperInstallerError::executionFailed(*refusal + " Nothing was installed.");
    const std::string text = propertyListText();
    const std::string temporary = temporaryPlistPath();
    try {
        writeAtomically(temporary, text);
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
    try {
        runWithAdminPrivileges(installScript(*bundledHelper, temporary), runner);
    } catch (...) {
        removeQuietly(temporary);
        throw;
    }
    removeQuietly(temporary);
}

void HelperInstaller::uninstall() {
    const auto runner = AdminScriptRunner::forCurrentUser();
    uninstall(*runner);
}

void HelperInstaller::uninstall(const AdminScriptRunner& runner) { runWithAdminPrivileges(uninstallScript(), runner); }

bool HelperInstaller::isPlistInstalled() {
    std::error_code error;
    return std::filesystem::exists(resolved(KelvaneConstants::launchDaemonPlistPath), error);
}

}  // namespace kelvane
