#pragma once

#include <functional>
#include <string>
#include <string_view>

#include <QString>

namespace kelvane {

class AppState;

// The application's log: one line per event, "<time stamp> [Kelvane] <what
// happened>", written to standard error (which scripts/run appends to
// Kelvane.log) or to a sink of the caller's. A copy writes where the
// original does.
class ApplicationLog {
public:
    // Receives one whole line without its line feed; called on any thread.
    using Sink = std::function<void(const std::string& line)>;

    static constexpr std::string_view prefix = "[Kelvane] ";

    // Standard error.
    ApplicationLog();
    explicit ApplicationLog(Sink sink);

    // Line breaks and tabs inside the message become spaces: one event, one
    // line; other control characters are left out, and a byte that is not
    // UTF-8 is replaced.
    void write(std::string_view message) const;
    void write(const QString& message) const;
    void write(const char* message) const { write(std::string_view(message)); }

    // From now on, for as long as `state` lives: the daemon's state changes
    // (answering or not, the thermal failsafe), installations and removals
    // as they start, and every error shown to the person, once each time it
    // appears, wherever it is shown.
    void watch(AppState& state) const;

private:
    Sink sink_;
};

}  // namespace kelvane
