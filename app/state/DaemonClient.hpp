#pragma once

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
};

}  // namespace kelvane
