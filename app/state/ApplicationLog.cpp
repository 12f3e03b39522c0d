#include "state/ApplicationLog.hpp"

#include <cstdio>
#include <memory>
#include <variant>

#include "common/LogTimestamp.hpp"
#include "common/PrintableText.hpp"
#include "state/AppState.hpp"

namespace kelvane {

namespace {

void writeToStandardError(const std::string& line) {
    // One call per line, so lines from different threads never interleave.
    const std::string text = line + "\n";
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// What the log has already said about the state.
struct Seen {
    // The daemon's last line.
    QString daemon;
    // The failsafe's last line; empty outside an emergency.
    QString emergency;
    bool installing = false;
    bool uninstalling = false;
    // As made, in both languages: a switch of the language shows no new error.
    OptionalMessage lastError;
    OptionalMessage helperServiceError;
    OptionalMessage launchAtLoginError;
};

// What the daemon's failsafe does, while it is active; empty otherwise.
QString failsafeLine(const AppState& state) {
    if (!state.emergencyActive()) return {};
    if (state.emergencyFansHeld()) return QStringLiteral("The daemon's thermal failsafe holds every fan at full speed.");
    if (const OptionalText& why = state.emergencyHoldFailure()) {
        // Out of reach, the daemon knows nothing of the fans: they may well
        // still run at the full speed it forced before.
        if (state.emergencyFansOutOfReach())
            return QStringLiteral("The daemon's thermal failsafe is active but the daemon cannot reach the fans: ") +
                   *why;
        if (state.emergencyFanUnreadable())
            return QStringLiteral("The daemon's thermal failsafe is active but cannot tell whether every fan is at "
                                  "full speed: ") +
                   *why;
        return QStringLiteral("The daemon's thermal failsafe is active but could not force the fans to full speed: ") +
               *why;
    }
    return QStringLiteral("The daemon's thermal failsafe is active; the fans are not at full speed yet.");
}

// Whether the daemon answers, and why not.
QString daemonLine(const AppState& state) {
    if (state.helperRunning()) return QStringLiteral("The helper daemon answers.");
    switch (state.helperSilence()) {
        case AppState::HelperSilence::busy:
            return QStringLiteral("The helper daemon is running but does not answer in time: monitor-only.");
        case AppState::HelperSilence::refused:
            return QStringLiteral("The helper daemon is running but refuses this user (only root or the user at the "
                                  "console may use it): monitor-only.");
        case AppState::HelperSilence::none: break;
    }
    return QStringLiteral("The helper daemon does not answer: monitor-only.");
}

}  // namespace

ApplicationLog::ApplicationLog() : sink_(writeToStandardError) {}

ApplicationLog::ApplicationLog(Sink sink) : sink_(sink ? std::move(sink) : Sink(writeToStandardError)) {}

void ApplicationLog::write(std::string_view message) const {
    // What the daemon or the system said is in it, and the log may be a terminal.
    sink_(printableLine(logTimestamp() + " " + std::string(prefix) + std::string(message)));
}

void ApplicationLog::write(const QString& message) const { write(message.toStdString()); }

void ApplicationLog::watch(AppState& state) const {
    const auto seen = std::make_shared<Seen>();
    const ApplicationLog log = *this;

    // The first poll or refresh tells the daemon's status even when it is
    // the start value (no change is announced then).
    const auto daemonStatus = [&state, seen, log] {
        const QString line = daemonLine(state);
        if (seen->daemon == line) return;
        seen->daemon = line;
        log.write(line);
    };
    QObject::connect(&state, &AppState::helperRunningChanged, &state, daemonStatus);
    QObject::connect(&state, &AppState::helperSilenceChanged, &state, daemonStatus);
    QObject::connect(&state, &AppState::telemetryPublished, &state, daemonStatus);
    // The failsafe's line says whether it holds the fans, and why not when
    // the daemon could not force them; a new failure is another line.
    const auto emergency = [&state, seen, log] {
        const QString line = failsafeLine(state);
        if (seen->emergency == line) return;
        seen->emergency = line;
        if (!line.isEmpty()) {
            log.write(line);
        } else if (state.helperPresent()) {
            log.write("The daemon's thermal failsafe has ended.");
        } else {
            // Gone, the daemon told no end: whether it handed the fans back
            // first is not known here.
            log.write("No helper daemon is there: its thermal failsafe is no longer in force.");
        }
    };
    QObject::connect(&state, &AppState::emergencyActiveChanged, &state, emergency);
    QObject::connect(&state, &AppState::emergencyHoldChanged, &state, emergency);
    QObject::connect(&state, &AppState::isInstallingHelperChanged, &state, [&state, seen, log] {
        if (state.isInstallingHelper() && !seen->installing) log.write("Installing the helper daemon.");
        seen->installing = state.isInstallingHelper();
    });
    QObject::connect(&state, &AppState::isUninstallingHelperChanged, &state, [&state, seen, log] {
        if (state.isUninstallingHelper() && !seen->uninstalling) log.write("Removing the helper daemon.");
        seen->uninstalling = state.isUninstallingHelper();
    });

    // One error is often shown in two places at once (the popover's banner
    // and the card where the action started): it is logged once.
    const auto shown = [&state, seen, log](OptionalMessage Seen::*slot, const OptionalMessage& value) {
        const OptionalMessage previous = (*seen).*slot;
        (*seen).*slot = value;
        if (!value || value->in(state.language()).isEmpty() || value == previous) return;
        for (OptionalMessage Seen::*other : {&Seen::lastError, &Seen::helperServiceError, &Seen::launchAtLoginError})
            if (other != slot && (*seen).*other == value) return;
        log.write(QStringLiteral("Error shown: ") + value->in(state.language()));
    };
    QObject::connect(&state, &AppState::lastErrorChanged, &state,
                     [&state, shown] { shown(&Seen::lastError, state.lastErrorMessage()); });
    QObject::connect(&state, &AppState::helperServiceErrorChanged, &state,
                     [&state, shown] { shown(&Seen::helperServiceError, state.helperServiceErrorMessage()); });
    QObject::connect(&state, &AppState::launchAtLoginErrorChanged, &state,
                     [&state, shown] { shown(&Seen::launchAtLoginError, state.launchAtLoginErrorMessage()); });
    QObject::connect(&state, &AppState::updateCheckResultChanged, &state, [&state, log] {
        const auto& result = state.updateCheckResult();
        if (!result) return;
        if (const auto* failed = std::get_if<UpdateCheckResult::Failed>(&result->value))
            log.write("Update check failed: " + failed->message);
    });
}

}  // namespace kelvane
