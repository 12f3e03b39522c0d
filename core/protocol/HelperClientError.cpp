/*
 * Builds the text, kind names and daemon presence of a client error from its kind. The constructor
 * normalises its inputs, keeping errno, the waited seconds and the stored presence only for the
 * kinds that use them. The description is built once, from those normalised values. daemonPresence
 * derives the presence from the kind, except for write and read failures, which report what the
 * client stored.
 */
#include "protocol/HelperClientError.hpp"

namespace kelvane {

namespace {

// The waited time appears only in the two timeout texts, and errno only in connectFailed and
// connectTimedOut.
std::string describe(HelperClientError::Kind kind, std::int32_t errnoValue, int seconds) {
    const std::string waited = std::to_string(seconds) + " s";
    switch (kind) {
        case HelperClientError::Kind::connectFailed:
            return "Kelvane helper daemon is not running (errno=" + std::to_string(errnoValue) + ").";
        case HelperClientError::Kind::socketCreationFailed: return "Failed to create local IPC socket.";
        case HelperClientError::Kind::writeFailed: return "Failed to send command to helper daemon.";
        case HelperClientError::Kind::readFailed: return "Failed to read reply from helper daemon.";
        case HelperClientError::Kind::invalidResponse: return "Invalid JSON reply from helper daemon.";
        case HelperClientError::Kind::connectTimedOut:
            return "Kelvane helper daemon is busy or not answering: it did not take the connection within " + waited +
                   " (errno=" + std::to_string(errnoValue) +
                   "). Nothing was sent; it may serve a request tried again later.";
        case HelperClientError::Kind::replyTimedOut:
            return "Kelvane helper daemon is busy or not answering: no reply within " + waited +
                   ". The request was sent and may still be carried out later.";
    }
    // This is reached only for a value outside the enumerators.
    return {};
}

const char* kindName(HelperClientError::Kind kind) {
    switch (kind) {
        case HelperClientError::Kind::connectFailed: return "connectFailed";
        case HelperClientError::Kind::socketCreationFailed: return "socketCreationFailed";
        case HelperClientError::Kind::writeFailed: return "writeFailed";
        case HelperClientError::Kind::readFailed: return "readFailed";
        case HelperClientError::Kind::invalidResponse: return "invalidResponse";
        case HelperClientError::Kind::connectTimedOut: return "connectTimedOut";
        case HelperClientError::Kind::replyTimedOut: return "replyTimedOut";
    }
    // "?" marks a value outside the enumerators.
    return "?";
}

const char* presenceName(HelperClientError::DaemonPresence presence) {
    switch (presence) {
        case HelperClientError::DaemonPresence::absent: return "absent";
        case HelperClientError::DaemonPresence::busy: return "busy";
        case HelperClientError::DaemonPresence::refused: return "refused";
    }
    // "?" marks a value outside the enumerators.
    return "?";
}

}  // namespace

HelperClientError::DaemonPresence HelperClientError::daemonPresence() const {
    switch (kind_) {
        case Kind::connectFailed:
        case Kind::socketCreationFailed: return DaemonPresence::absent;
        case Kind::connectTimedOut:
        case Kind::replyTimedOut:
        // An unparseable reply means a daemon did answer, so it counts as busy, not absent.
        case Kind::invalidResponse: return DaemonPresence::busy;
        // As the client found it after the connection broke.
        case Kind::writeFailed:
        case Kind::readFailed: return presence_;
    }
    return DaemonPresence::absent;
}

// Prints the kind name and description, then the daemon presence only for write and read failures.
void PrintTo(const HelperClientError& error, std::ostream* out) {
    *out << "HelperClientError::" << kindName(error.kind()) << " (\"" << error.errorDescription() << "\")";
    // The one part of these two that their text does not show.
    if (error.kind() == HelperClientError::Kind::writeFailed || error.kind() == HelperClientError::Kind::readFailed)
        *out << ", daemon " << presenceName(error.daemonPresence());
}

// A kind that does not use errno or seconds gets 0 for them, and presence becomes busy except for
// write and read failures. description_ reads the normalised errno_ and seconds_, so those members
// must be declared before it, because members are initialised in declaration order.
HelperClientError::HelperClientError(Kind kind, std::int32_t errnoValue, int seconds, DaemonPresence presence)
    : kind_(kind),
      errno_(kind == Kind::connectFailed || kind == Kind::connectTimedOut ? errnoValue : 0),
      seconds_(kind == Kind::connectTimedOut || kind == Kind::replyTimedOut ? seconds : 0),
      presence_(kind == Kind::writeFailed || kind == Kind::readFailed ? presence : DaemonPresence::busy),
      description_(describe(kind, errno_, seconds_)) {}

}  // namespace kelvane
