/*
 * Tests the update check end to end over a scripted HTTP transport that records each request it
 * gets. Helpers build manifest JSON from a valid macOS entry with per-key overrides. A table
 * drives the synchronous performCheck from each HTTP outcome to the exact expected result. Later
 * tests drive the asynchronous checkMacOSUpdate: it must finish on another thread, turn a thrown
 * exception into a failed result, and call its completion exactly once even when that completion
 * throws.
 */
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "protocol/KelvaneConstants.hpp"
#include "update/UpdateChecker.hpp"
#include "update/UpdateManifest.hpp"

namespace kelvane {
namespace {

using nlohmann::json;
using Result = UpdateCheckResult;

// Answers every request with one scripted outcome and keeps the request.
class FakeTransport final : public HttpTransport {
public:
    // Copies the one scripted outcome, which every call to get returns unchanged.
    explicit FakeTransport(HttpResult result) : result_(std::move(result)) {}
    // Locked because checkMacOSUpdate calls get on its own thread while the test may read
    // requests.
    HttpResult get(const HttpRequest& request) override {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        return result_;
    }
    // Returns a copy taken under the lock, so the caller reads it without racing later calls.
    std::vector<HttpRequest> requests() {
        std::lock_guard lock(mutex_);
        return requests_;
    }

private:
    HttpResult result_;
    std::mutex mutex_;
    std::vector<HttpRequest> requests_;
};

// The error part is left empty so only the response decides the outcome; status() sends an empty
// JSON object, so only the code matters.
HttpResult ok(const std::string& body) { return {HttpResponse{true, 200, body}, {}}; }
HttpResult status(long code) { return {HttpResponse{true, code, "{}"}, {}}; }

// Starts from a valid release entry and applies each override: the string "<absent>" erases the
// key, while any other value, null included, replaces it. For example, {{"pageUrl", "<absent>"}}
// yields the entry without pageUrl, but {{"notesEn", nullptr}} keeps the key set to null.
json entry(json overrides = json::object()) {
    json e{{"version", "1.2.0"},
           {"releaseDate", "2027-01-15"},
           {"downloadUrl", "https://vantrel.example/dl/Kelvane-1.2.0.dmg"},
           {"pageUrl", "https://vantrel.example/releases/1.2.0"},
           {"notesZh", "修复"},
           {"notesEn", "Fixes"}};
    for (auto& [key, value] : overrides.items()) {
        if (value.is_string() && value == "<absent>") e.erase(key);
        else e[key] = value;
    }
    return e;
}

// The extra keys are copied first and "macos" is written last, so an extra "macos" key can never
// replace the entry.
HttpResult manifest(json macos, json extra = json::object()) {
    json doc = extra;
    doc["macos"] = std::move(macos);
    return ok(doc.dump());
}

// The expected page whenever the manifest's pageUrl is missing, empty or not https.
const std::string kStore(KelvaneConstants::storeURLString);

// Builds the expected result for the default entry; only the page and the notes vary between
// cases.
Result available(std::string page = "https://vantrel.example/releases/1.2.0", std::string zh = "修复",
                 std::string en = "Fixes") {
    return Result::updateAvailable({"1.2.0", "2027-01-15", "https://vantrel.example/dl/Kelvane-1.2.0.dmg",
                                    std::move(page), std::move(zh), std::move(en)});
}

// Each call gets a fresh transport, so no requests carry over between cases.
Result checkWith(HttpResult outcome, const std::string& current = "1.1.0") {
    FakeTransport transport(std::move(outcome));
    return UpdateChecker::performCheck(current, "https://vantrel.example/updates/kelvane.json", transport);
}

// Even on a 500 there is exactly one request, so no retry; the User-Agent carries the caller's
// version text unchanged.
TEST(UpdateCheckerTest, BuildsOneUncachedGetWithTheUserAgent) {
    FakeTransport transport(status(500));
    UpdateChecker::performCheck("1.1.0-dev", "https://vantrel.example/updates/kelvane.json", transport);
    const auto requests = transport.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].url, "https://vantrel.example/updates/kelvane.json");
    EXPECT_EQ(requests[0].headers, (decltype(requests[0].headers){{"User-Agent", "Kelvane/1.1.0-dev"}}));
    EXPECT_EQ(requests[0].timeout, std::chrono::seconds(10));
    EXPECT_EQ(requests[0].maxBodyBytes, 1048576u);
}

TEST(UpdateCheckerTest, MapsEachManifestAndHttpOutcomeToItsResult) {
    using Reason = Result::Failed::Reason;
    const Result invalid = Result::failed("Invalid update manifest", Reason::invalidManifest);
    const std::string entryPrefix = "The \"macos\" entry of the update manifest ";
    const auto undecodable = [](std::string message) {
        return Result::failed(std::move(message), Reason::undecodableManifest);
    };
    const auto http = [](std::string message) { return Result::failed(std::move(message), Reason::httpStatus); };
    // current defaults to "1.1.0"; only the older-release case sets it, with white space and a
    // prefix, to show upToDate echoes it as given.
    struct Case {
        const char* name;
        HttpResult outcome;
        Result expected;
        std::string current = "1.1.0";
    };
    // Page problems fall back to the store link, but download problems make the whole manifest
    // invalid. A mistyped or missing field gives a decode failure naming it. Any status outside
    // 200 to 299 is an HTTP failure, a non-HTTP response reports -1, and a transport error passes
    // its message through.
    const Case cases[] = {
        {"newer release", manifest(entry()), available()},
        {"same release", manifest(entry({{"version", "V1.1.0"}})), Result::upToDate("1.1.0", "2027-01-15")},
        {"older release keeps the caller's text", manifest(entry({{"version", "1.0.9"}})),
         Result::upToDate(" v1.1.0 ", "2027-01-15"), " v1.1.0 "},
        {"extra keys change nothing", manifest(entry({{"size", 12}, {"sha", {1, 2}}}), {{"linux", 5}, {"x", nullptr}}),
         available()},
        {"windows entry is decoded but unused", manifest(entry(), {{"windows", entry({{"version", "9.0"}})}}),
         available()},
        {"notes absent", manifest(entry({{"notesZh", "<absent>"}, {"notesEn", nullptr}})), available(
                             "https://vantrel.example/releases/1.2.0", "", "")},
        {"page absent", manifest(entry({{"pageUrl", "<absent>"}})), available(kStore)},
        {"page empty", manifest(entry({{"pageUrl", ""}})), available(kStore)},
        {"page not https", manifest(entry({{"pageUrl", "http://vantrel.example/r"}})), available(kStore)},
        {"page a script", manifest(entry({{"pageUrl", "javascript:alert(1)"}})), available(kStore)},
        {"no macos key", ok(R"({"windows":null})"), invalid},
        {"macos null", ok(R"({"macos":null})"), invalid},
        {"download empty", manifest(entry({{"downloadUrl", ""}})), invalid},
        {"download not a URL", manifest(entry({{"downloadUrl", "not a url"}})), invalid},
        {"download relative", manifest(entry({{"downloadUrl", "/dl/Kelvane.dmg"}})), invalid},
        {"download without host", manifest(entry({{"downloadUrl", "https://"}})), invalid},
        {"download over http", manifest(entry({{"downloadUrl", "http://vantrel.example/dl.dmg"}})), invalid},
        {"download a local file", manifest(entry({{"downloadUrl", "file:///etc/passwd"}})), invalid},
        {"releaseDate missing", manifest(entry({{"releaseDate", "<absent>"}})),
         undecodable(entryPrefix + "has no \"releaseDate\".")},
        {"version null", manifest(entry({{"version", nullptr}})), undecodable(entryPrefix + "has no \"version\".")},
        {"version a number", manifest(entry({{"version", 1.2}})),
         undecodable(entryPrefix + "has a \"version\" that is not text.")},
        {"notes mistyped", manifest(entry({{"notesEn", {"a"}}})),
         undecodable(entryPrefix + "has a \"notesEn\" that is not text.")},
        {"page mistyped", manifest(entry({{"pageUrl", false}})),
         undecodable(entryPrefix + "has a \"pageUrl\" that is not text.")},
        {"macos not an object", ok(R"({"macos":"1.2.0"})"), undecodable(entryPrefix + "is not an object.")},
        {"malformed windows entry", manifest(entry(), {{"windows", {{"version", "2.0"}}}}),
         undecodable("The \"windows\" entry of the update manifest has no \"releaseDate\".")},
        {"empty body", ok(""), undecodable("The update manifest is not valid JSON.")},
        {"HTML body", ok("<html>busy</html>"), undecodable("The update manifest is not valid JSON.")},
        {"deeply nested body", ok(std::string(5000, '[') + std::string(5000, ']')),
         undecodable("The update manifest is not valid JSON.")},
        {"array body", ok("[]"), undecodable("The update manifest is not a JSON object.")},
        {"HTTP 404", status(404), http("HTTP 404")},
        {"HTTP 500", status(500), http("HTTP 500")},
        {"HTTP 304", status(304), http("HTTP 304")},
        {"HTTP 199", status(199), http("HTTP 199")},
        {"HTTP 299 is success", {HttpResponse{true, 299, json{{"macos", entry()}}.dump()}, {}}, available()},
        {"not HTTP", {HttpResponse{false, 0, "{}"}, {}}, http("HTTP -1")},
        {"transport failure", {std::nullopt, "Could not resolve host: vantrel.example"},
         Result::failed("Could not resolve host: vantrel.example", Reason::transport)},
    };
    // The case name is streamed so a failing row identifies itself.
    for (const auto& c : cases) EXPECT_EQ(checkWith(c.outcome, c.current), c.expected) << c.name;
}

// A null pageUrl decodes to nullopt, absent optionals are left out when encoding, and decoding the
// encoded value gives back an equal manifest.
TEST(UpdateManifestTest, DecodesAndEncodesByValue) {
    const UpdateManifest decoded = UpdateManifest::decode(
        R"({"macos":{"version":"1.2.0","releaseDate":"2027-01-15","downloadUrl":"https://a.example/d","pageUrl":null}})");
    const UpdateManifest expected{PlatformReleaseInfo{"1.2.0", "2027-01-15", "https://a.example/d", std::nullopt,
                                                      std::nullopt, std::nullopt},
                                  std::nullopt};
    EXPECT_EQ(decoded, expected);
    EXPECT_EQ(json(decoded),
              json::parse(R"({"macos":{"version":"1.2.0","releaseDate":"2027-01-15","downloadUrl":"https://a.example/d"}})"));
    EXPECT_EQ(UpdateManifest::decode(json(expected).dump()), expected);
}

TEST(UpdateCheckerTest, CompletesOffTheCallersThread) {
    // Shared ownership lets the transport outlive this call, since the check runs after
    // checkMacOSUpdate returns.
    auto transport = std::make_shared<FakeTransport>(manifest(entry()));
    // Carries both the result and the thread the completion ran on.
    std::promise<std::pair<Result, std::thread::id>> done;
    auto future = done.get_future();
    UpdateChecker::checkMacOSUpdate(
        "1.1.0", "https://vantrel.example/updates/kelvane.json",
        [&](Result result) { done.set_value({std::move(result), std::this_thread::get_id()}); },
        transport);
    // A 30 s bound turns a hang into a failure instead of a stuck test.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto [result, thread] = future.get();
    EXPECT_EQ(result, available());
    EXPECT_NE(thread, std::this_thread::get_id());
}

// A transport that throws still ends in exactly one failed result.
class ThrowingTransport final : public HttpTransport {
public:
    // Throws on every request, so the check's exception path is the only way to a result.
    HttpResult get(const HttpRequest&) override { throw std::runtime_error("boom"); }
};

TEST(UpdateCheckerTest, ExceptionsBecomeAFailedResult) {
    std::promise<Result> done;
    auto future = done.get_future();
    UpdateChecker::checkMacOSUpdate(
        "1.1.0", "https://vantrel.example/updates/kelvane.json", [&](Result r) { done.set_value(std::move(r)); },
        std::make_shared<ThrowingTransport>());
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // The failed result carries the exception's message with the default reason.
    EXPECT_EQ(future.get(), Result::failed("boom"));
}

// Fulfils its promise when the last copy of the completion that holds it is
// gone, which is when the check's thread has finished with it.
struct CompletionGone {
    // Set from the destructor, so the future becomes ready only when the last owner releases the
    // object.
    std::promise<void> gone;
    ~CompletionGone() { gone.set_value(); }
};

TEST(UpdateCheckerTest, CompletesExactlyOnceEvenWhenTheCompletionThrows) {
    // Runs once with a completion that returns normally and once with one that throws.
    for (const bool throws : {false, true}) {
        // Captured by value in the completion, so the checker's copies keep it alive until it
        // drops them.
        auto sentinel = std::make_shared<CompletionGone>();
        auto gone = sentinel->gone.get_future();
        std::atomic<int> calls{0};
        UpdateChecker::checkMacOSUpdate(
            "1.1.0", "https://vantrel.example/updates/kelvane.json",
            [&calls, sentinel, throws](Result) {
                ++calls;
                // A second call, for example reporting this exception as a failure, would make
                // calls 2.
                if (throws) throw std::runtime_error("caller's own failure");
            },
            std::make_shared<FakeTransport>(manifest(entry())));
        // Drops the test's own reference, leaving the checker's copies as the only owners.
        sentinel.reset();
        // Ready means the checker has released the completion, so no later call can still come.
        ASSERT_EQ(gone.wait_for(std::chrono::seconds(30)), std::future_status::ready) << throws;
        EXPECT_EQ(calls.load(), 1) << throws;
    }
}

}  // namespace
}  // namespace kelvane
