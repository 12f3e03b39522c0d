// The daemon's request path against the in-process device, with a tick now
// and then: half the inputs are raw request bytes (decode, handle, encode),
// the other half build a request field by field, NaN, huge indices and wrong
// versions included, so the handler is reached without guessing JSON. Every
// reply must encode and decode back to itself.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "InProcessDevice.hpp"
#include "daemon/HelperRequestHandler.hpp"
#include "daemon/HelperTick.hpp"
#include "protocol/WireJSON.hpp"

namespace {

struct Harness {
    kelvane::test::InProcessDevice device{"mode-keys"};
    std::shared_ptr<kelvane::SMCClient> smc = std::make_shared<kelvane::SMCClient>();
    kelvane::HelperDaemonState state{smc, std::make_unique<kelvane::SensorMonitor>(smc, "/nonexistent/hid.so"), 0};
    double now = 0;
    unsigned inputs = 0;
};

Harness& harness() {
    static Harness* h = new Harness();
    return *h;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Harness& h = harness();
    h.now += 3;
    const kelvane::UptimeClock clock = [&h] { return h.now; };
    FuzzedDataProvider input(data, size);

    std::optional<kelvane::HelperResponse> built;
    if (input.ConsumeBool()) {
        const std::string bytes = input.ConsumeRemainingBytesAsString();
        built = kelvane::handleHelperRequestBytes(h.state, bytes, clock);
    } else {
        const auto action = static_cast<kelvane::HelperAction>(input.ConsumeIntegralInRange<int>(0, 6));
        auto maybe = [&input](auto value) { return input.ConsumeBool() ? std::optional(value) : std::nullopt; };
        const auto fanIndex = maybe(input.ConsumeIntegral<std::int64_t>());
        const auto rpm = maybe(input.ConsumeFloatingPoint<double>());
        std::optional<std::vector<double>> targets;
        if (input.ConsumeBool()) {
            targets.emplace();
            for (size_t n = input.ConsumeIntegralInRange<size_t>(0, 12); n > 0; --n)
                targets->push_back(input.ConsumeFloatingPoint<double>());
        }
        const auto limit = maybe(input.ConsumeFloatingPoint<double>());
        kelvane::HelperRequest request(action, fanIndex, rpm, targets, limit);
        if (input.ConsumeIntegral<uint8_t>() == 0) {
            // Another protocol version, through the wire.
            try {
                std::string line = request.encode();
                line.replace(line.find("\"version\":1"), 11, "\"version\":7");
                built = kelvane::handleHelperRequestBytes(h.state, line, clock);
            } catch (const kelvane::ProtocolEncodingError&) {
                built = kelvane::handleHelperRequest(h.state, request, clock);
            }
        } else {
            built = kelvane::handleHelperRequest(h.state, request, clock);
        }
    }
    const kelvane::HelperResponse& reply = *built;
    if (reply.protocolVersion() != 1) std::abort();
    if (!(kelvane::HelperResponse::decode(reply.encode()) == reply)) std::abort();
    if (h.state.failsafeTempC < 80 || h.state.failsafeTempC > 100) std::abort();

    if (++h.inputs % 8 == 0) kelvane::runHelperTick(h.state, clock, [](const std::string&) {});
    return 0;
}
