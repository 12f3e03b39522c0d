#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "update/HttpTransport.hpp"
#include "update/UpdateCheckResult.hpp"

namespace kelvane {

// Asks the release manifest whether a newer macOS release is published.
// Holds no state; checks are independent of each other.
class UpdateChecker {
public:
    UpdateChecker() = delete;

    using Completion = std::function<void(UpdateCheckResult)>;

    // Runs on a thread of its own and calls `completion` exactly once, on
    // that thread, with every failure as a `failed` result. The thread owns
    // copies of the arguments and ends right after the completion returns;
    // whatever the completion refers to must outlive it (hand the result to
    // the main thread from there). Should no thread be available, the
    // completion runs at once on the caller's thread with a failure.
    static void checkMacOSUpdate(std::string currentVersion, std::string manifestURL, Completion completion);
    // The same through another transport (tests).
    static void checkMacOSUpdate(std::string currentVersion, std::string manifestURL, Completion completion,
                                 std::shared_ptr<HttpTransport> transport);

    // True when `candidate` is newer than `reference`: components compare as
    // numbers, missing ones count as 0, pre-release suffixes are ignored.
    static bool isNewerVersion(std::string_view candidate, std::string_view reference);

    // The whole check on the calling thread.
    static UpdateCheckResult performCheck(const std::string& currentVersion, const std::string& manifestURL,
                                          HttpTransport& transport);

private:
    static std::vector<std::int64_t> parseVersionComponents(std::string_view text);
};

}  // namespace kelvane
