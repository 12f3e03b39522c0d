#pragma once

#include <atomic>
#include <functional>
#include <string_view>

#include "protocol/HelperIPCClient.hpp"
#include "protocol/HelperResponse.hpp"

namespace kelvane {

// Whether an installation or a removal of the daemon did what it should is
// decided by one thing, for the application and kelvane-installer alike: a
// daemon answering on its socket afterwards (or none).

// Sends one ping with the given time-out in seconds and returns the reply;
// throws when none came, as the daemon client does (HelperClientError).
using HelperPing = std::function<HelperResponse(int timeoutSeconds)>;

// Pings through `client`, which must outlive the result.
HelperPing socketPing(const HelperIPCClient& client);

// After an installation: the new daemon gets up to 16 pings of 2 s, with
// 0.15 s after each miss. True at the first reply whose ok is true; false
// when none is, or once `cancelled` is set.
bool helperAnswersAfterInstall(const HelperPing& ping, const std::atomic<bool>& cancelled);

// What is left on the socket after a removal.
// (HelperClientError::daemonPresence decides.)
enum class HelperAfterRemoval {
    // Nobody listens there (the client's "not running").
    gone,
    // A daemon still replies.
    answers,
    // A daemon is there but busy or not answering: its queue is full, no
    // reply came in time, or it closed the connection unanswered and still
    // listens (refusing this user, or stopping).
    busy,
};

// Pings until none is there, or for 3 s; then what the last ping found. The
// service manager has already waited for its job to end, so a daemon still
// there is not going away: one that no service manager runs.
HelperAfterRemoval helperAfterRemoval(const HelperPing& ping);

// The failures in English (the application has them in Chinese too).
inline constexpr std::string_view helperNotRespondingMessage =
    "Helper installed but is not responding yet. Please try again.";
// The daemon ended as it started and was taken away with its files; its
// own reason follows.
inline constexpr std::string_view helperDidNotStartMessage =
    "The helper daemon did not start, and nothing was left installed.";
inline constexpr std::string_view helperStillAnsweringMessage =
    "Uninstall did not stop the helper daemon: it still answers. It was not started by the service manager "
    "(launchd); stop it where it was started.";
inline constexpr std::string_view helperStillBusyMessage =
    "Uninstall did not stop the helper daemon: it is still running, but busy or not answering. It was not started "
    "by the service manager (launchd); stop it where it was started.";

}  // namespace kelvane
