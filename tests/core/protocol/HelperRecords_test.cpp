/*
 * These tests pin down the JSON line protocol spoken with the helper. HelperRequest and
 * HelperResponse encode to one compact JSON line that carries only the optional fields that are
 * present, and decoding that line, even with a trailing newline, gives back an equal value.
 * Encoding throws ProtocolEncodingError on non-finite numbers or bytes that are not UTF-8.
 * Decoding throws ProtocolDecodingError on malformed, wrongly typed, trailing or too deeply nested
 * input. Table-driven cases pair each raw line with whether it must decode, and the fan fixture
 * supplies the FanSnapshot values shared by the response tests.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "protocol/HelperRequest.hpp"
#include "protocol/HelperResponse.hpp"
#include "protocol/WireJSON.hpp"

namespace kelvane {
namespace {

using nlohmann::json;

// Builds a fan whose limits, target and mode are fixed, so only actualRPM varies; that lets a test
// put NaN there. The name depends on id (0 gives "Left", any other id gives "Right"), and modeKey
// is built from id, so id 1 gives "F1Md".
FanSnapshot fan(int id, double actual) {
    FanSnapshot f;
    f.id = id;
    f.name = id == 0 ? "Left" : "Right";
    f.actualRPM = actual;
    f.minRPM = 1200;
    f.maxRPM = 6000.5;
    f.targetRPM = 2400;
    f.mode = FanMode::manual;
    f.modeKey = "F" + std::to_string(id) + "Md";
    return f;
}

// Each action must map to its wire name and back again. The second loop shows that near misses
// (other case, a trailing space, the empty string, an unknown verb) give nullopt, not a loose
// match.
TEST(HelperActionTest, WireNamesAreExactAndCaseSensitive) {
    const std::pair<HelperAction, const char*> cases[] = {
        {HelperAction::ping, "ping"},         {HelperAction::status, "status"},
        {HelperAction::setFan, "setFan"},     {HelperAction::setAllFans, "setAllFans"},
        {HelperAction::setAuto, "setAuto"},   {HelperAction::heartbeat, "heartbeat"},
        {HelperAction::setFailsafeTemp, "setFailsafeTemp"},
    };
    for (const auto& [action, name] : cases) {
        EXPECT_EQ(rawValue(action), name);
        EXPECT_EQ(helperActionFromRaw(name), action);
    }
    for (const char* other : {"Ping", "setfan", "SETAUTO", "", "ping ", "reboot"})
        EXPECT_EQ(helperActionFromRaw(other), std::nullopt) << other;
}

// A ping has no optional fields, so only version and action appear; absent fields are left out
// rather than written as null.
TEST(HelperRequestTest, EncodesOnlyPresentFields) {
    EXPECT_EQ(json::parse(HelperRequest(HelperAction::ping).encode()), (json{{"version", 1}, {"action", "ping"}}));

    const HelperRequest all(HelperAction::setAllFans, std::nullopt, std::nullopt, std::vector<double>{1500, 1800});
    EXPECT_EQ(json::parse(all.encode()),
              (json{{"version", 1}, {"action", "setAllFans"}, {"targets", {1500.0, 1800.0}}}));

    // The fractional 2400.5 checks that rpm is not rounded. Finding no space or newline proves the
    // encoding fits on one line, which line-based framing needs.
    const std::string line = HelperRequest(HelperAction::setFan, 1, 2400.5).encode();
    EXPECT_EQ(line.find_first_of(" \n"), std::string::npos) << "compact, one line: " << line;
    EXPECT_EQ(json::parse(line), (json{{"version", 1}, {"action", "setFan"}, {"fanIndex", 1}, {"rpm", 2400.5}}));
}

// The edge values here must survive the round trip: an empty targets vector (present, which
// differs from absent), a negative fanIndex, negative zero, the smallest and largest doubles, and
// a failsafe of 0.
TEST(HelperRequestTest, RoundTripsEveryField) {
    const HelperRequest requests[] = {
        HelperRequest(HelperAction::setFan, 3, 0.1),
        HelperRequest(HelperAction::setAllFans, std::nullopt, 1234.5678, std::vector<double>{}),
        HelperRequest(HelperAction::setFailsafeTemp, std::nullopt, std::nullopt, std::nullopt, 95.25),
        HelperRequest(HelperAction::heartbeat, -1, -0.0, std::vector<double>{1e-300, 1.7976931348623157e308}, 0),
    };
    for (const auto& request : requests) {
        // The newline is appended because messages travel as lines and decode must accept the
        // terminator.
        const HelperRequest decoded = HelperRequest::decode(request.encode() + "\n");
        EXPECT_EQ(decoded, request) << request.encode();
        EXPECT_EQ(decoded.version(), 1);
    }
}

// Infinity or NaN in any numeric field, including one element inside targets, throws rather than
// producing JSON that standard parsers reject.
TEST(HelperRequestTest, RefusesToEncodeNonFiniteValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_THROW(HelperRequest(HelperAction::setFan, 0, inf).encode(), ProtocolEncodingError);
    EXPECT_THROW(HelperRequest(HelperAction::setAllFans, std::nullopt, std::nullopt, std::vector<double>{1, nan}).encode(),
                 ProtocolEncodingError);
    EXPECT_THROW(HelperRequest(HelperAction::setFailsafeTemp, std::nullopt, std::nullopt, std::nullopt, -inf).encode(),
                 ProtocolEncodingError);
}

// Also reused for the response tables below.
struct RequestCase {
    const char* line;
    bool decodes;
};

TEST(HelperRequestTest, DecodesOutsideInputStrictly) {
    const RequestCase cases[] = {
        {R"({"version":1,"action":"ping"})", true},
        {R"({"action":"status","version":1,"unknown":{"x":[1,2]}})", true},  // order free, unknown keys ignored
        {R"({"version":2,"action":"ping"})", true},                          // the daemon checks the version
        {R"({"version":1,"action":"setFan","fanIndex":null,"rpm":null,"targets":null,"failsafeTempC":null})", true},
        {R"({"version":1,"action":"setFan","fanIndex":0,"rpm":1200})", true},    // whole double written as integer
        {R"({"version":1,"action":"setFan","fanIndex":0,"rpm":1200.0})", true},
        {R"({"version":1,"action":"setFan","fanIndex":-9223372036854775808})", true},
        {"  {\"version\":1,\"action\":\"ping\"}\n", true},
        {R"({"action":"ping"})", false},                   // version missing
        {R"({"version":1})", false},                        // action missing
        {R"({"version":null,"action":"ping"})", false},
        {R"({"version":1,"action":"Ping"})", false},
        {R"({"version":1,"action":"reboot"})", false},
        {R"({"version":1,"action":7})", false},
        {R"({"version":"1","action":"ping"})", false},
        {R"({"version":1.0,"action":"ping"})", false},     // integers must be written as integers
        {R"({"version":1.5,"action":"ping"})", false},
        {R"({"version":true,"action":"ping"})", false},
        {R"({"version":1,"action":"setFan","fanIndex":9223372036854775808})", false},
        {R"({"version":1,"action":"setFan","fanIndex":1e30})", false},
        {R"({"version":1,"action":"setFan","rpm":"1200"})", false},
        {R"({"version":1,"action":"setFan","rpm":true})", false},
        {R"({"version":1,"action":"setFan","rpm":1e400})", false},  // overflows to infinity
        {R"({"version":1,"action":"setFan","rpm":NaN})", false},
        {R"({"version":1,"action":"setAllFans","targets":1500})", false},
        {R"({"version":1,"action":"setAllFans","targets":[1500,null]})", false},
        {R"({"version":1,"action":"setAllFans","targets":[1500,"x"]})", false},
        {R"({"version":1,"action":"ping"} {"version":1,"action":"ping"})", false},
        {R"({"version":1,"action":"ping"}x)", false},
        {R"([{"version":1,"action":"ping"}])", false},
        {"{\"version\":1,\"action\":\"p\xffng\"}", false},  // not UTF-8
        {R"({"version":1,"action":"ping")", false},
        {"", false},
        {"\n", false},
        {"null", false},
    };
    for (const auto& c : cases) {
        if (c.decodes) {
            EXPECT_NO_THROW(HelperRequest::decode(c.line)) << c.line;
        } else {
            EXPECT_THROW(HelperRequest::decode(c.line), ProtocolDecodingError) << c.line;
        }
    }
    // Shows that version 2 passes through unchanged and that an omitted targets stays nullopt.
    const HelperRequest decoded = HelperRequest::decode(R"({"version":2,"action":"setFan","fanIndex":1,"rpm":3000})");
    EXPECT_EQ(decoded.version(), 2);
    EXPECT_EQ(decoded.action(), HelperAction::setFan);
    EXPECT_EQ(decoded.fanIndex(), 1);
    EXPECT_EQ(decoded.rpm(), 3000.0);
    EXPECT_EQ(decoded.targets(), std::nullopt);
}

// Depth of 100000 must end in a decode error rather than exhausting the stack during parsing.
TEST(HelperRequestTest, DeepNestingIsADecodeErrorNotACrash) {
    const std::string deep = R"({"version":1,"action":"ping","x":)" + std::string(100000, '[') +
                             std::string(100000, ']') + "}";
    EXPECT_THROW(HelperRequest::decode(deep), ProtocolDecodingError);
    // Brackets inside strings do not count as nesting.
    EXPECT_NO_THROW(HelperRequest::decode(R"({"version":1,"action":"ping","x":")" + std::string(1000, '[') +
                                          R"(\"{"})"));
    // nested starts as a bare 1 wrapped in kMaxJSONDepth-1 arrays. Inside the top-level object
    // that reaches exactly kMaxJSONDepth levels and is accepted; the extra bracket added in the
    // next call goes one level past the limit and is rejected.
    std::string nested = "1";
    for (std::size_t i = 0; i + 1 < kMaxJSONDepth; ++i) nested = "[" + nested + "]";
    EXPECT_NO_THROW(HelperRequest::decode(R"({"version":1,"action":"ping","x":)" + nested + "}"));
    EXPECT_THROW(HelperRequest::decode(R"({"version":1,"action":"ping","x":[)" + nested + "]}"), ProtocolDecodingError);
}

// A failure reply carries only ok, message and protocolVersion, which is always written.
TEST(HelperResponseTest, EncodesOnlyPresentFieldsAndRoundTrips) {
    EXPECT_EQ(json::parse(HelperResponse(false, "Protocol version mismatch.").encode()),
              (json{{"ok", false}, {"message", "Protocol version mismatch."}, {"protocolVersion", 1}}));

    const HelperResponse full(true, "ok", std::vector<FanSnapshot>{fan(0, 2000.25), fan(1, 0)}, true, 92);
    const json encoded = json::parse(full.encode());
    // Six keys are expected: ok, message, fans, emergencyActive, failsafeTempC and
    // protocolVersion; emergencyHoldFailure is absent because it was not given.
    EXPECT_EQ(encoded.size(), 6u);
    // Whole doubles such as minRPM come back as 1200.0, and FanMode::manual is written as the
    // integer 1, not as a name.
    EXPECT_EQ(encoded["fans"][0],
              (json{{"id", 0}, {"name", "Left"}, {"actualRPM", 2000.25}, {"minRPM", 1200.0}, {"maxRPM", 6000.5},
                    {"targetRPM", 2400.0}, {"mode", 1}, {"modeKey", "F0Md"}}));
    EXPECT_EQ(HelperResponse::decode(full.encode() + "\n"), full);

    // A minimal reply leaves every optional accessor at nullopt.
    const HelperResponse empty = HelperResponse::decode(R"({"ok":true,"protocolVersion":1})");
    EXPECT_TRUE(empty.ok());
    EXPECT_EQ(empty.protocolVersion(), 1);
    EXPECT_EQ(empty.message(), std::nullopt);
    EXPECT_EQ(empty.fans(), std::nullopt);
    EXPECT_EQ(empty.emergencyActive(), std::nullopt);
    EXPECT_EQ(empty.failsafeTempC(), std::nullopt);
    EXPECT_EQ(empty.emergencyHoldFailure(), std::nullopt);

    // The failsafe's failure rides beside its flag; a reader that does not
    // know the key still reads the rest.
    const HelperResponse stuck(true, std::nullopt, std::vector<FanSnapshot>{fan(0, 1200)}, true, 92,
                               "Failed to write SMC key 'F0md' (rc=-2, smc=0x86).");
    EXPECT_EQ(json::parse(stuck.encode())["emergencyHoldFailure"], "Failed to write SMC key 'F0md' (rc=-2, smc=0x86).");
    EXPECT_EQ(HelperResponse::decode(stuck.encode()), stuck);
    // Without a hold failure string the key is left out entirely instead of being written as null.
    EXPECT_FALSE(json::parse(full.encode()).contains("emergencyHoldFailure"));
}

// NaN inside a fan snapshot, an infinite failsafeTempC and a message holding a byte that is not
// UTF-8 all throw on encode.
TEST(HelperResponseTest, RefusesToEncodeNonFiniteFanValues) {
    EXPECT_THROW(HelperResponse(true, std::nullopt, std::vector<FanSnapshot>{fan(0, std::nan(""))}).encode(),
                 ProtocolEncodingError);
    EXPECT_THROW(HelperResponse(true, std::nullopt, std::nullopt, false, std::numeric_limits<double>::infinity())
                     .encode(),
                 ProtocolEncodingError);
    EXPECT_THROW(HelperResponse(false, std::string("bad \xff byte")).encode(), ProtocolEncodingError);
}

TEST(HelperResponseTest, DecodesOutsideInputStrictly) {
    const std::string goodFan =
        R"({"id":0,"name":"Left","actualRPM":2000,"minRPM":1200.0,"maxRPM":6000,"targetRPM":0,"mode":0,"modeKey":"F0Md"})";
    // Wraps one fan object in an otherwise valid response, so each case tests only the fan.
    auto withFan = [](const std::string& fanObject) {
        return R"({"ok":true,"protocolVersion":1,"fans":[)" + fanObject + "]}";
    };
    auto replace = [&](const std::string& from, const std::string& to) {
        std::string s = goodFan;
        // Each from string must occur in goodFan, because a failed find returns npos and
        // string::replace then throws std::out_of_range instead of building a case.
        s.replace(s.find(from), from.size(), to);
        return withFan(s);
    };
    // As with requests, an unexpected protocolVersion such as 7 still decodes and nulls count as
    // absent. ok must be a real boolean, not 1 or "true", and a second line after the first is
    // rejected.
    const RequestCase cases[] = {
        {R"({"ok":true,"protocolVersion":1})", true},
        {R"({"protocolVersion":1,"ok":false,"message":"pong","emergencyActive":false,"failsafeTempC":92,"x":1})", true},
        {R"({"ok":true,"protocolVersion":7,"message":null,"fans":null,"emergencyActive":null,"failsafeTempC":null})",
         true},
        {R"({"ok":true,"protocolVersion":1,"fans":[]})", true},
        {"{\"ok\":true,\"protocolVersion\":1}\n", true},
        {R"({"protocolVersion":1})", false},
        {R"({"ok":true})", false},
        {R"({"ok":1,"protocolVersion":1})", false},
        {R"({"ok":"true","protocolVersion":1})", false},
        {R"({"ok":true,"protocolVersion":1.0})", false},
        {R"({"ok":true,"protocolVersion":1,"message":5})", false},
        {R"({"ok":true,"protocolVersion":1,"emergencyActive":0})", false},
        {R"({"ok":true,"protocolVersion":1,"failsafeTempC":"92"})", false},
        {R"({"ok":true,"protocolVersion":1,"emergencyActive":true,"emergencyHoldFailure":null})", true},
        {R"({"ok":true,"protocolVersion":1,"emergencyActive":true,"emergencyHoldFailure":1})", false},
        {R"({"ok":true,"protocolVersion":1,"fans":{}})", false},
        {R"({"ok":true,"protocolVersion":1,"fans":[null]})", false},
        {"{\"ok\":true,\"protocolVersion\":1}\n{\"ok\":true,\"protocolVersion\":1}\n", false},
        {"{\"ok\":true,\"protocolVersion\":1}\nxyz", false},
    };
    for (const auto& c : cases) {
        if (c.decodes) EXPECT_NO_THROW(HelperResponse::decode(c.line)) << c.line;
        else EXPECT_THROW(HelperResponse::decode(c.line), ProtocolDecodingError) << c.line;
    }

    EXPECT_NO_THROW(HelperResponse::decode(withFan(goodFan)));
    // An unknown key inside a fan object is ignored, just as at the top level.
    EXPECT_NO_THROW(HelperResponse::decode(withFan(goodFan.substr(0, goodFan.size() - 1) + R"(,"extra":[1]})")));
    // One bad fan fails the whole response.
    const std::string badFans[] = {
        replace(R"(,"modeKey":"F0Md")", ""),
        replace(R"("name":"Left",)", ""),
        replace(R"("mode":0)", R"("mode":4)"),
        replace(R"("mode":0)", R"("mode":-2)"),
        replace(R"("mode":0)", R"("mode":0.5)"),
        replace(R"("mode":0)", R"("mode":null)"),
        replace(R"("id":0)", R"("id":2147483648)"),
        replace(R"("id":0)", R"("id":0.0)"),
        replace(R"("actualRPM":2000)", R"("actualRPM":"2000")"),
        replace(R"("actualRPM":2000)", R"("actualRPM":null)"),
        replace(R"("actualRPM":2000)", R"("actualRPM":true)"),
        replace(R"("modeKey":"F0Md")", R"("modeKey":0)"),
        withFan(goodFan) .substr(0, 10) + "garbage",
    };
    // Each entry breaks one fan field: a missing key, mode outside -1..3 or not an integer, an id
    // beyond 32-bit range or written as 0.0, a wrongly typed actualRPM or modeKey, or a truncated
    // line.
    for (const auto& line : badFans) EXPECT_THROW(HelperResponse::decode(line), ProtocolDecodingError) << line;
    // Every mode from -1 to 3 decodes to the enum value with the same integer, which fixes the
    // accepted range.
    for (int mode : {-1, 0, 1, 2, 3}) {
        const auto decoded = HelperResponse::decode(replace(R"("mode":0)", "\"mode\":" + std::to_string(mode)));
        // at(0) assumes fans is present and has one entry, as withFan always produces.
        EXPECT_EQ(static_cast<int>(decoded.fans()->at(0).mode), mode);
    }
}

}  // namespace
}  // namespace kelvane
