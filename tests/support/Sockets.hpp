#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvane::test {

// Connects to a UNIX stream socket; -1 on failure (also for a path too long
// for a socket address).
int connectUnixSocket(const std::string& path);

// Connects to a listening UNIX socket, without waiting, until its queue of
// connections not yet accepted is full (or `most` are made); returns them,
// open and silent, for the caller to close. A full queue makes every further
// blocking connect wait out its time-out, as a busy daemon does.
std::vector<int> fillConnectionQueue(const std::string& path, int most = 64);

// Sends every byte (retrying interrupted sends, never raising SIGPIPE);
// false when the peer is gone or the send fails.
bool writeAll(int fd, std::string_view bytes);

}  // namespace kelvane::test
