#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace kelvane {

// Where the user at the console is looked up: logind's record of seat0 (its
// active session's uid) where logind runs, else the owner of the console
// device.
struct ConsoleOwnerPaths {
    std::string activeSeatFile;
    std::string consoleDevice;

    // "/run/systemd/seats/seat0" and "/dev/console", through systemPath().
    static ConsoleOwnerPaths system();
};

// The console user's uid at this moment; no value when neither source says.
std::optional<uid_t> consoleOwnerUid(const ConsoleOwnerPaths& paths);

// Root, and the user at the console, may drive the fans; nobody else.
bool mayServePeer(uid_t peerUid, const ConsoleOwnerPaths& paths);

}  // namespace kelvane
