#pragma once

#include <functional>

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

    // The same, calling `written` once the whole request has gone out, before
    // the reply is waited for (the daemon serves connections in order, so
    // whatever is sent later lands after it). A client that cannot tell calls
    // it once the exchange is over.
    virtual HelperResponse sendSignallingWrite(const HelperRequest& request, int timeoutSeconds,
                                               const std::function<void()>& written) {
        struct AtEnd {
            const std::function<void()>& call;
            ~AtEnd() { call(); }
        } atEnd{written};
        return send(request, timeoutSeconds);
    }
};

}  // namespace kelvane
