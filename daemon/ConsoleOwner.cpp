/*
 * Decides who may be served: root always, else only the console user's uid, read first from
 * logind's seat record and, failing that, from the console device's owner.
 */
#include "daemon/ConsoleOwner.hpp"

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <limits>
#include <string_view>

#include "sysroot/sysroot.hpp"

namespace kelvane {

namespace {

// logind writes "ACTIVE_UID=<uid>" while a session is active on the seat.
std::optional<uid_t> activeSeatUid(const std::string& seatFile) {
    std::ifstream in(seatFile);
    if (!in) return std::nullopt;
    constexpr std::string_view kField = "ACTIVE_UID=";
    std::string line;
    while (std::getline(in, line)) {
        // Only lines starting with the field count, and the first such line decides the result.
        if (line.rfind(kField, 0) != 0) continue;
        const std::string_view digits = std::string_view(line).substr(kField.size());
        unsigned long long value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // Trailing text, an empty value or an unparsable number rejects the record:
        // "ACTIVE_UID=1000x" parses 1000 but stops before the end, so no uid.
        if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
        // (uid_t)-1 means "no user" to the kernel.
        if (value >= std::numeric_limits<uid_t>::max()) return std::nullopt;
        return static_cast<uid_t>(value);
    }
    return std::nullopt;
}

}  // namespace

ConsoleOwnerPaths ConsoleOwnerPaths::system() {
    return {systemPath("/run/systemd/seats/seat0"), systemPath("/dev/console")};
}

std::optional<uid_t> consoleOwnerUid(const ConsoleOwnerPaths& paths) {
    // A missing seat record, or one without a valid active uid, falls back to the console device's
    // owner.
    if (auto uid = activeSeatUid(paths.activeSeatFile)) return uid;
    struct stat info {};
    if (::stat(paths.consoleDevice.c_str(), &info) != 0) return std::nullopt;
    return info.st_uid;
}

bool mayServePeer(uid_t peerUid, const ConsoleOwnerPaths& paths) {
    if (peerUid == 0) return true;
    const std::optional<uid_t> owner = consoleOwnerUid(paths);
    // With no owner known, every non-root peer is refused.
    return owner && *owner == peerUid;
}

}  // namespace kelvane
