#pragma once

#include <functional>

#include "protocol/HelperIPCClient.hpp"
#include "protocol/HelperRequest.hpp"
#include "protocol/HelperResponse.hpp"

namespace kelvane {

// One request to the fan daemon and its reply. May be called from any
// thread; blocks for up to about `timeoutSeconds`. Throws on any failure to
// get a reply (a reply with ok false is returned, not thrown).
class DaemonClient {
public:
    virtual ~DaemonClient() = default;
    virtual HelperResponse send(const HelperRequest& request, int timeoutSeconds) = 0;

    // The same, telling `hooks` how it goes: written once the whole request
    // has gone out (the daemon serves connections in order, so whatever is
    // sent later lands after it), and the wait for the reply given up when
    // abandoned. A client that cannot tell reports the write once the
    // exchange is over.
    virtual HelperResponse sendObserved(const HelperRequest& request, int timeoutSeconds,
                                        const HelperExchangeHooks& hooks) {
        struct AtEnd {
            const std::function<void()>& call;
            ~AtEnd() {
                if (call) call();
            }
        } atEnd{hooks.written};
        return send(request, timeoutSeconds);
    }
};

}  // namespace kelvane
