// The update check as a person runs it against a manifest at an address they
// set: through the real HTTPS transport to a local server, reaching each of
// the three results, and only over https.
#include <variant>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "support/LocalHttpsServer.hpp"
#include "support/Process.hpp"
#include "update/CurlHttpTransport.hpp"
#include "update/UpdateManifestURL.hpp"

namespace kelvane::test {
namespace {

// Builds a manifest whose one macos entry differs between responses only in its version, so the
// handler can serve a newer and a current release from the same template.
std::string manifest(const std::string& version) {
    return R"({"macos":{"version":")" + version +
           R"(","releaseDate":"2027-03-01","downloadUrl":"https://vantrel.example/k.dmg"}})";
}

// The expectations treat 1.1.0 as the running version: the 1.1.0 manifest reads as up to date, and
// 1.2.0 reads as an available update.
TEST(UpdateOverHttps, ASetAddressReachesEachResultThroughTheRealTransport) {
    StateRig rig;
    // Each branch matches the request line from its start, trailing space included, so only the
    // exact path matches. Any other path, such as /gone.json, gets a 404 with an empty body.
    LocalHttpsServer server(rig.dir.path(), [](const std::string& head) {
        if (head.rfind("GET /newer.json ", 0) == 0) return LocalHttpsServer::reply("200 OK", manifest("1.2.0"));
        if (head.rfind("GET /same.json ", 0) == 0) return LocalHttpsServer::reply("200 OK", manifest("1.1.0"));
        return LocalHttpsServer::reply("404 Not Found", "");
    });
    // Each call runs one whole check. It sets the address variable for the call's scope, builds
    // fresh services and state with a curl transport, and adds the server's certificate as trusted
    // only when asked. Then it waits for checking to stop. A check that ends with no result
    // becomes a failure, so the comparisons still print something.
    const auto check = [&](const std::string& address, bool trustTheServer) {
        ScopedEnv set(std::string(kUpdateManifestURLVariable), address);
        // Confirms the environment variable alone decides the address the state will fetch.
        EXPECT_EQ(updateManifestURL(), address);
        AppStateServices services = rig.services({QStringLiteral("--snapshot-dir")});
        CurlHttpTransport::Options options;
        if (trustTheServer) options.trustedCertificatesFile = server.certificateFile().string();
        services.updateTransport = std::make_shared<CurlHttpTransport>(options);
        AppState state(std::move(services));
        state.checkForUpdates();
        // The result is read only after the checking flag drops, not straight after
        // checkForUpdates returns.
        EXPECT_TRUE(waitUntil([&] { return !state.isCheckingUpdates(); }));
        return state.updateCheckResult().value_or(UpdateCheckResult::failed("no result"));
    };

    const auto newer = check(server.url("/newer.json"), true);
    const auto* available = std::get_if<UpdateCheckResult::UpdateAvailable>(&newer.value);
    ASSERT_NE(available, nullptr) << std::get<UpdateCheckResult::Failed>(newer.value).message;
    EXPECT_EQ(available->latestVersion, "1.2.0");

    // The current manifest yields upToDate carrying both its version and its release date.
    EXPECT_EQ(check(server.url("/same.json"), true), UpdateCheckResult::upToDate("1.1.0", "2027-03-01"));
    // A 404 is a failure of reason httpStatus with the message "HTTP 404". It is kept apart from
    // transport failures.
    EXPECT_EQ(check(server.url("/gone.json"), true), UpdateCheckResult::failed("HTTP 404", UpdateCheckResult::Failed::Reason::httpStatus));
    // One recorded request per check so far. The first request line is the exact GET of
    // /newer.json over HTTP/1.1.
    ASSERT_EQ(server.requests().size(), 3u);
    EXPECT_EQ(server.requests().front().rfind("GET /newer.json HTTP/1.1\r\n", 0), 0u) << server.requests().front();

    // The certificate is checked: a server nobody vouches for is a failure.
    const auto untrusted = check(server.url("/newer.json"), false);
    // Without the test certificate the handshake cannot be verified, so the failure is classed as
    // transport rather than httpStatus.
    ASSERT_TRUE(std::holds_alternative<UpdateCheckResult::Failed>(untrusted.value));
    EXPECT_EQ(std::get<UpdateCheckResult::Failed>(untrusted.value).reason, UpdateCheckResult::Failed::Reason::transport);
    // And the address must be https: plain http is refused before any connection.
    std::string plain = server.url("/newer.json");
    // The first five characters, the "https" of the server's address, become "http", and host,
    // port and path stay the same.
    plain.replace(0, 5, "http");
    const auto refused = check(plain, true);
    ASSERT_TRUE(std::holds_alternative<UpdateCheckResult::Failed>(refused.value));
    // The refusal's message names the scheme.
    EXPECT_NE(std::get<UpdateCheckResult::Failed>(refused.value).message.find("http"), std::string::npos);
    // Still three: neither the untrusted check nor the plain-http check left a recorded request on
    // the server.
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST(UpdateOverHttps, WithoutASetAddressTheBuildsIsUsed) {
    ScopedEnv unset(std::string(kUpdateManifestURLVariable), "");
    EXPECT_EQ(updateManifestURL(), std::string(buildUpdateManifestURL()));
    EXPECT_EQ(buildUpdateManifestURL().rfind("https://", 0), 0u);
}

}  // namespace
}  // namespace kelvane::test
