#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

namespace kelvane {

// The daemon's side of one connection: one request in, one reply out.
struct HelperConnection {
    static constexpr std::size_t readChunkBytes = 4096;
    // Reading stops once this much has arrived without a line feed.
    static constexpr std::size_t maxRequestBytes = 16384;
    static constexpr int ioTimeoutSeconds = 5;

    // The effective uid the kernel recorded for the connecting process.
    static std::optional<uid_t> peerUid(int fd);

    // Receive and send time-outs, so a silent or stuck client holds the
    // daemon only for a bounded time.
    static void applyTimeouts(int fd);

    // Reads until a line feed, the peer's close, an error, maxRequestBytes,
    // or ioTimeoutSeconds after it began, however the bytes trickle in;
    // returns everything read.
    static std::string readRequest(int fd);

    // Writes every byte; false when the peer went away or timed out. Never
    // raises SIGPIPE.
    static bool writeReply(int fd, const std::string& bytes);
};

}  // namespace kelvane
