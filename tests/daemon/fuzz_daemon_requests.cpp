// Arbitrary bytes through the daemon's request path (decode, handle under
// the state lock, encode) against the in-process device, with a tick now and
// then. Every input must give exactly one reply that decodes back to itself.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "InProcessDevice.hpp"
#include "daemon/HelperRequestHandler.hpp"
#include "daemon/HelperTick.hpp"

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
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    const kelvane::HelperResponse reply = kelvane::handleHelperRequestBytes(h.state, bytes, clock);
    if (reply.protocolVersion() != 1) std::abort();
    if (!(kelvane::HelperResponse::decode(reply.encode()) == reply)) std::abort();
    if (h.state.failsafeTempC < 80 || h.state.failsafeTempC > 100) std::abort();

    if (++h.inputs % 8 == 0) kelvane::runHelperTick(h.state, clock, [](const std::string&) {});
    return 0;
}
