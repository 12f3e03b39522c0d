#pragma once

#include <string>
#include <string_view>

namespace kelvane::test {

// Connects to a UNIX stream socket; -1 on failure (also for a path too long
// for a socket address).
int connectUnixSocket(const std::string& path);

// Sends every byte (retrying interrupted sends, never raising SIGPIPE);
// false when the peer is gone or the send fails.
bool writeAll(int fd, std::string_view bytes);

}  // namespace kelvane::test
