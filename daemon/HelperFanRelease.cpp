/*
 * Returns fans to automatic control through the SMC client and turns the outcome into reply and
 * log text. releaseFans records in the shared state whether manual control and a per-tick retry
 * are still due. reportRelease and noteSMCConnection log only changes, keeping the last logged
 * text or reachability in that state. releaseFansBeforeExit repeats releaseFans until every fan is
 * back or its deadline passes.
 */
#include "daemon/HelperFanRelease.hpp"

namespace kelvane {

namespace {

constexpr auto kExitRetryPause = std::chrono::milliseconds(100);

void write(const HelperLogSink& log, const std::string& message) {
    if (log) log(helperLogLine(message));
}

}  // namespace

std::string fanReleaseFailureText(const FanRelease& outcome) {
    if (outcome.blocked) {
        // Out of reach: the SMC's own words say it all.
        if (outcome.blocked->kind() == SMCError::Kind::openFailed) return outcome.blocked->errorDescription();
        return "Automatic fan control not restored: " + outcome.blocked->errorDescription();
    }
    // The fans still forced, or those that cannot be read, and the first
    // error among them.
    const auto fans = [&outcome](bool unreadable, std::string& cause) {
        std::string list;
        size_t count = 0;
        for (const FanRelease::StuckFan& fan : outcome.stuck) {
            if (fan.unreadable != unreadable) continue;
            ++count;
            list += (list.empty() ? "" : ", ") + std::to_string(fan.index);
            // The cause comes from the first listed fan that carries one; later fans' errors are
            // dropped.
            if (cause.empty() && fan.cause) cause = fan.cause->errorDescription();
        }
        // Forced fans 0 and 2 give "s 0, 2" ("fans 0, 2"), fan 1 alone gives " 1" ("fan 1"), and
        // no matching fan gives "", which skips that sentence below.
        return count > 1 ? "s " + list : list.empty() ? list : " " + list;
    };
    std::string text;
    std::string forcedCause;
    if (const std::string forced = fans(false, forcedCause); !forced.empty()) {
        text = "Automatic fan control not restored for fan" + forced;
        text += forcedCause.empty() ? "." : ": " + forcedCause;
    }
    std::string unreadCause;
    if (const std::string unread = fans(true, unreadCause); !unread.empty())
        text += (text.empty() ? "" : " ") + std::string("Fan") + unread + " cannot be read: " + unreadCause;
    return text;
}

std::string exitingText(const FanRelease& outcome) {
    return outcome.anyStillForced() ? "Exiting with fans still forced." : "Exiting with fans possibly still forced.";
}

FanRelease releaseFans(HelperDaemonState& state) {
    FanRelease outcome = state.smc->setAllFansAuto();
    // Both flags follow the outcome, so a complete release clears any retry that an earlier
    // partial one left due.
    state.isManualActive = !outcome.complete();
    state.releasePending = !outcome.complete();
    return outcome;
}

void reportRelease(HelperDaemonState& state, const FanRelease& outcome, const HelperLogSink& log) {
    if (outcome.complete()) {
        // Success is logged only when a failure was logged before it.
        if (!state.loggedReleaseFailure.empty()) write(log, "Automatic fan control restored for every fan.");
        state.loggedReleaseFailure.clear();
        return;
    }
    const std::string text = fanReleaseFailureText(outcome);
    // An unchanged failure text is logged once, not on every retrying tick.
    if (text == state.loggedReleaseFailure) return;
    write(log, text + " Retrying on every tick.");
    state.loggedReleaseFailure = text;
}

FanRelease releaseFansBeforeExit(HelperDaemonState& state, std::chrono::milliseconds window,
                                 const ReleasePause& pause) {
    const auto deadline = std::chrono::steady_clock::now() + window;
    FanRelease outcome = releaseFans(state);
    // At least one attempt is always made, even with a zero window; later ones are spaced 100 ms
    // apart by `pause`.
    while (!outcome.complete() && std::chrono::steady_clock::now() < deadline) {
        pause(kExitRetryPause);
        outcome = releaseFans(state);
    }
    return outcome;
}

void noteSMCConnection(HelperDaemonState& state, const HelperLogSink& log) {
    const bool reachable = state.smc->connected();
    // Only a change from the last recorded reachability is logged.
    if (reachable == state.smcReachable) return;
    state.smcReachable = reachable;
    write(log, reachable ? "Reconnected to AppleSMC." : "Lost the connection to AppleSMC; reconnecting.");
}

}  // namespace kelvane
