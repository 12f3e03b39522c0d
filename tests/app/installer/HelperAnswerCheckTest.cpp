// What the check after a removal makes of each way a ping can end: only a
// failure the daemon client's rule counts as no daemon shows it gone.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "installer/HelperAnswerCheck.hpp"
#include "protocol/HelperClientError.hpp"

namespace kelvane {
namespace {

using PingEnd = std::function<HelperResponse()>;

PingEnd replies(bool ok) {
    return [ok] { return HelperResponse(ok, ok ? std::nullopt : std::optional<std::string>("refused")); };
}
PingEnd fails(HelperClientError error) {
    return [error]() -> HelperResponse { throw error; };
}

struct RemovalCase {
    const char* name;
    // The pings end in turn; the last way repeats.
    std::vector<PingEnd> pings;
    HelperAfterRemoval expected;
};

void PrintTo(const RemovalCase& c, std::ostream* out) { *out << c.name; }

class AfterRemoval : public ::testing::TestWithParam<RemovalCase> {};

TEST_P(AfterRemoval, OnlyANoDaemonConnectIsGone) {
    const RemovalCase& c = GetParam();
    std::size_t sent = 0;
    const HelperPing ping = [&](int timeoutSeconds) {
        EXPECT_EQ(timeoutSeconds, 1);
        return c.pings.at(std::min(sent++, c.pings.size() - 1))();
    };
    EXPECT_EQ(helperAfterRemoval(ping), c.expected);
    EXPECT_GE(sent, c.pings.size());
}

INSTANTIATE_TEST_SUITE_P(
    PingEnds, AfterRemoval,
    ::testing::Values(
        RemovalCase{"NoSocket", {fails(HelperClientError::connectFailed(ENOENT))}, HelperAfterRemoval::gone},
        RemovalCase{"Refused", {fails(HelperClientError::connectFailed(ECONNREFUSED))}, HelperAfterRemoval::gone},
        RemovalCase{"Replies", {replies(true)}, HelperAfterRemoval::answers},
        RemovalCase{"RepliesNotOk", {replies(false)}, HelperAfterRemoval::answers},
        RemovalCase{"QueueFull", {fails(HelperClientError::connectTimedOut(EAGAIN, 1))}, HelperAfterRemoval::busy},
        RemovalCase{"NoReplyInTime", {fails(HelperClientError::replyTimedOut(1))}, HelperAfterRemoval::busy},
        // A daemon refusing this user closes before or after the request is written.
        RemovalCase{"ClosedUnanswered", {fails(HelperClientError::readFailed())}, HelperAfterRemoval::busy},
        RemovalCase{"ClosedBeforeTheRequest", {fails(HelperClientError::writeFailed())}, HelperAfterRemoval::busy},
        RemovalCase{"NotAReply", {fails(HelperClientError::invalidResponse())}, HelperAfterRemoval::busy},
        // No socket to try with says nothing of a daemon there.
        RemovalCase{"NoClientSocket", {fails(HelperClientError::socketCreationFailed())}, HelperAfterRemoval::gone},
        // A daemon on its way out during the wait.
        RemovalCase{"BusyThenGone",
                    {fails(HelperClientError::replyTimedOut(1)), replies(true),
                     fails(HelperClientError::connectFailed(ENOENT))},
                    HelperAfterRemoval::gone},
        // The last word counts: once a reply, then only busy.
        RemovalCase{"AnsweredThenBusy", {replies(true), fails(HelperClientError::connectTimedOut(EAGAIN, 1))},
                    HelperAfterRemoval::busy}),
    [](const ::testing::TestParamInfo<RemovalCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvane
