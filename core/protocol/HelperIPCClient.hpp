#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "protocol/HelperClientError.hpp"
#include "protocol/HelperRequest.hpp"
#include "protocol/HelperResponse.hpp"

namespace kelvane {

// What a caller learns of, and may do to, one exchange in progress.
struct HelperExchangeHooks {
    // Called once the whole request line has been sent, before the reply is
    // waited for.
    std::function<void()> written;
    // Asked at least every 100 ms while the reply is awaited; true ends the
    // wait (readFailed when nothing has arrived).
    std::function<bool()> abandoned;
    // Called once connected, with the process id of the daemon holding the
    // other end (its peer credentials), when the system tells it: a daemon
    // started afresh answers from another process.
    std::function<void(std::int64_t daemonProcessID)> connected;
};

// Sends one request to the daemon over a fresh connection and returns its
// reply. Holds only the socket path, so one object may serve any thread.
class HelperIPCClient final {
public:
    // Longest socket path accepted, in bytes with its terminating zero; the
    // size of the path field of a UNIX socket address on macOS.
    static constexpr std::size_t kMaxSocketPathBytes = 104;
    // A reply is read up to its first line feed, or until at least this much
    // has arrived from a peer that sends no line feed.
    static constexpr std::size_t kMaxReplyBytes = 1048576;

    // The daemon's socket: KelvaneConstants::socketPath resolved through
    // kelvane::systemPath().
    HelperIPCClient();
    // A socket path used as given (already resolved).
    explicit HelperIPCClient(std::string socketPath);

    static std::string defaultSocketPath();

    const std::string& socketPath() const { return socketPath_; }

    // One exchange; blocks for up to about timeoutSeconds per socket wait
    // (at least 1 s). A reply with ok false is returned, not thrown. Throws
    // HelperClientError (connectTimedOut or replyTimedOut when a daemon is
    // there but did not serve the exchange in time; writeFailed or
    // readFailed, when the daemon closed the connection unanswered, with
    // what a second connect finds there: nobody, the same daemon refusing
    // this user, or one stopping), or ProtocolEncodingError when the request
    // cannot be encoded.
    HelperResponse send(const HelperRequest& request, int timeoutSeconds) const;
    // The same, telling `hooks` how it goes.
    HelperResponse send(const HelperRequest& request, int timeoutSeconds, const HelperExchangeHooks& hooks) const;

    // A ping with a 2-second time-out: its ok, or false on any failure.
    bool isReachable() const;

private:
    std::string socketPath_;
};

}  // namespace kelvane
