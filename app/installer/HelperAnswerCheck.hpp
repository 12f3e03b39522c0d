#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string_view>

#include "protocol/HelperResponse.hpp"

namespace kelvane {

// Whether an installation or a removal of the daemon did what it should is
// decided by one thing, for the application and kelvane-installer alike: a
// daemon answering on its socket afterwards (or none).

// Sends one ping with the given time-out in seconds; the reply, or none when
// no reply came.
using HelperPing = std::function<std::optional<HelperResponse>(int timeoutSeconds)>;

// After an installation: the new daemon gets up to 16 pings of 2 s, with
// 0.15 s after each miss. True at the first reply whose ok is true; false
// when none is, or once `cancelled` is set.
bool helperAnswersAfterInstall(const HelperPing& ping, const std::atomic<bool>& cancelled);

// After a removal: whether a daemon still answers (any reply) 3 s on. The
// service manager has already waited for its job to end, so one still there
// is not going away: a daemon that no service manager runs.
bool helperStillAnswersAfterRemoval(const HelperPing& ping);

// The two failures in English (the application has them in Chinese too).
inline constexpr std::string_view helperNotRespondingMessage =
    "Helper installed but is not responding yet. Please try again.";
inline constexpr std::string_view helperStillAnsweringMessage =
    "Uninstall did not stop the helper daemon: it still answers. It was not started by the service manager "
    "(launchd); stop it where it was started.";

}  // namespace kelvane
