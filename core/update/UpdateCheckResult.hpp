#pragma once

#include <string>
#include <variant>

namespace kelvane {

// The outcome of one update check.
struct UpdateCheckResult {
    // The published version is not newer than the running one.
    struct UpToDate {
        std::string currentVersion;  // as the caller passed it
        std::string latestDate;      // the manifest's release date
        bool operator==(const UpToDate&) const = default;
    };
    struct UpdateAvailable {
        std::string latestVersion;
        std::string releaseDate;
        std::string downloadURL;  // an https address
        std::string pageURL;      // an https address
        std::string notesZh;      // empty when the manifest has none
        std::string notesEn;
        bool operator==(const UpdateAvailable&) const = default;
    };
    // The check did not complete; one line saying why.
    struct Failed {
        // What failed, for a caller that puts it in words of its own.
        enum class Reason {
            transport,            // no answer: `message` is the HTTP client's own text
            httpStatus,           // "HTTP " and the status, -1 for an answer that is not HTTP
            undecodableManifest,  // `message` is the decoder's text
            invalidManifest,      // no macOS entry, or no usable download address
            other,
        };
        std::string message;
        Reason reason = Reason::other;
        bool operator==(const Failed&) const = default;
    };

    std::variant<UpToDate, UpdateAvailable, Failed> value;

    static UpdateCheckResult upToDate(std::string currentVersion, std::string latestDate) {
        return {UpToDate{std::move(currentVersion), std::move(latestDate)}};
    }
    static UpdateCheckResult updateAvailable(UpdateAvailable available) { return {std::move(available)}; }
    static UpdateCheckResult failed(std::string message, Failed::Reason reason = Failed::Reason::other) {
        return {Failed{std::move(message), reason}};
    }

    bool operator==(const UpdateCheckResult&) const = default;
};

}  // namespace kelvane
