/*
 * Keeps one XDG autostart desktop entry for the running program. The constructor fixes the entry's
 * path. register_ checks the executable path through entryText before touching the disk, creates
 * missing folders, then writes through a temporary file and a rename. unregister deletes the
 * entry, and status reads it back, looking only at the [Desktop Entry] group. Every failure is
 * thrown as a LoginItemError that carries the step, the path involved and an errno value.
 */
#include "state/AutostartLoginItem.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include <QByteArray>
#include <QString>

#include "protocol/KelvaneConstants.hpp"

namespace kelvane {

namespace {

using Step = LoginItemError::Step;

[[noreturn]] void fail(Step step, int error, const std::string& subject) {
    throw LoginItemError(step, subject, error);
}

// Folders that do not exist yet are made private to the user, as the XDG
// base directory rules ask.
void makeFolders(const std::filesystem::path& folder) {
    std::filesystem::path partial;
    struct stat info {};
    for (const auto& part : folder) {
        partial /= part;
        // A component that exists but is not a directory falls through to mkdir, which fails with
        // EEXIST and is let pass here; the stat after the loop catches it.
        if (stat(partial.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) fail(Step::createFolder, errno, partial.string());
    }
    if (stat(folder.c_str(), &info) != 0) fail(Step::createFolder, errno, folder.string());
    // This reports the case where EEXIST was tolerated but the final path is a file.
    if (!S_ISDIR(info.st_mode)) fail(Step::createFolder, ENOTDIR, folder.string());
}

// Writes beside the entry, then renames, so the session never reads half a file.
void writeAtomically(const std::filesystem::path& path, const std::string& text) {
    // mkstemp replaces the six X's and creates the file with mode 0600 in the entry's own folder,
    // so the rename below stays within one filesystem.
    std::string pattern = path.string() + ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) fail(Step::writeEntry, errno, path.string());
    std::size_t done = 0;
    int error = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write that returns zero would loop forever, so it ends the loop as EIO.
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error == 0 && fchmod(fd, 0644) != 0) error = errno;
    // close runs even after a failed write so the descriptor is not kept; its error counts only
    // when nothing failed before it.
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(pattern.c_str(), path.c_str()) != 0) error = errno;
    // On any failure the temporary is removed and an existing entry is left as it was.
    if (error != 0) {
        unlink(pattern.c_str());
        fail(Step::writeEntry, error, path.string());
    }
}

std::string trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos) return {};
    const auto end = text.find_last_not_of(" \t\r");
    // For example, "  Hidden = true\r" becomes "Hidden = true".
    return text.substr(begin, end - begin + 1);
}

bool isUtf8(std::string_view bytes) {
    const QByteArray raw(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Decoding replaces invalid sequences, so the bytes survive the round trip unchanged only when
    // they were valid UTF-8.
    return QString::fromUtf8(raw).toUtf8() == raw;
}

}  // namespace

AutostartLoginItem::AutostartLoginItem(std::filesystem::path configHome, std::string executablePath, std::string name)
    : configHome_(std::move(configHome)),
      executablePath_(std::move(executablePath)),
      entryPath_(configHome_.empty() ? std::filesystem::path() : configHome_ / "autostart" / (name + ".desktop")) {}

AutostartLoginItem AutostartLoginItem::forThisApplication() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    // If the link cannot be read, the path is empty and register_ later throws at startProgram
    // with EINVAL.
    return AutostartLoginItem(userConfigHome(), error ? std::string() : executable.string());
}

std::filesystem::path AutostartLoginItem::userConfigHome() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::filesystem::path(home) / ".config";
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    // A lookup error or a buffer too small for the record falls through to the empty path.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return std::filesystem::path(found->pw_dir) / ".config";
    return {};
}

std::string AutostartLoginItem::defaultName() { return std::string(KelvaneConstants::bundleID); }

std::string AutostartLoginItem::execArgument(std::string_view path) {
    // Quoting of the Exec key first, then the backslash escape of every
    // string value: a literal backslash ends up as four. "%" would start a
    // field code.
    std::string quoted = "\"";
    for (const char c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    // Trace for /a"b\c: the quoting gives "/a\"b\\c", then every backslash is doubled, giving
    // "/a\\"b\\\\c".
    std::string value;
    for (const char c : quoted) {
        if (c == '\\') value += "\\\\";
        else if (c == '%') value += "%%";
        else value.push_back(c);
    }
    return value;
}

std::string AutostartLoginItem::entryText() const {
    bool control = executablePath_.empty();
    // An empty path is rejected along with control bytes and DEL.
    for (const char c : executablePath_) control = control || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    if (control || !isUtf8(executablePath_))
        fail(Step::startProgram, EINVAL, executablePath_);
    std::string text;
    text += "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=Kelvane\n";
    text += "Comment=Fan control and thermal monitoring\n";
    text += "Exec=" + execArgument(executablePath_) + "\n";
    text += "Terminal=false\n";
    return text;
}

void AutostartLoginItem::register_() {
    if (entryPath_.empty()) fail(Step::findConfigFolder, ENOENT, {});
    // The text is built first, so an unusable path throws before any folder is created.
    const std::string text = entryText();
    makeFolders(entryPath_.parent_path());
    writeAtomically(entryPath_, text);
}

void AutostartLoginItem::unregister() {
    if (entryPath_.empty()) return;
    if (unlink(entryPath_.c_str()) != 0 && errno != ENOENT) fail(Step::removeEntry, errno, entryPath_.string());
}

LoginItemService::Status AutostartLoginItem::status() const {
    struct stat info {};
    // A missing path or anything but a regular file counts as not registered.
    if (entryPath_.empty() || stat(entryPath_.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return Status::notRegistered;
    std::ifstream in(entryPath_);
    if (!in) return Status::notRegistered;
    bool inMainGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Keys count only inside [Desktop Entry]; the same keys in other groups are ignored.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto equals = line.find('=');
        if (!inMainGroup || equals == std::string::npos) continue;
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = trimmed(line.substr(equals + 1));
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return Status::notRegistered;
    }
    // getline ends on end of file without setting badbit, so only a read error makes a fully
    // scanned entry count as off.
    return in.bad() ? Status::notRegistered : Status::enabled;
}

}  // namespace kelvane
