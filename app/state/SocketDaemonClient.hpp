#pragma once

#include <string>

#include "protocol/HelperIPCClient.hpp"
#include "state/DaemonClient.hpp"

namespace kelvane {

// The daemon over its UNIX socket, one connection per request.
class SocketDaemonClient final : public DaemonClient {
public:
    // The daemon's socket ("/var/run/kelvane.sock" under KELVANE_ROOT).
    SocketDaemonClient() = default;
    explicit SocketDaemonClient(std::string socketPath) : client_(std::move(socketPath)) {}

    HelperResponse send(const HelperRequest& request, int timeoutSeconds) override {
        return client_.send(request, timeoutSeconds);
    }
    HelperResponse sendObserved(const HelperRequest& request, int timeoutSeconds,
                                const HelperExchangeHooks& hooks) override {
        return client_.send(request, timeoutSeconds, hooks);
    }

private:
    HelperIPCClient client_;
};

}  // namespace kelvane
