#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kelvane {

// One GET without a body; nothing is taken from or kept in a cache.
struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds timeout{10000};
    std::size_t maxBodyBytes = 1048576;
};

struct HttpResponse {
    bool isHTTP = true;  // false when the reply came over another protocol
    long statusCode = 0;
    std::string body;
};

// A response, or the transport's one-line description of why there is none.
struct HttpResult {
    std::optional<HttpResponse> response;
    std::string error;
};

// How the update check reaches the network; tests substitute their own.
// get() may be called from any thread and blocks until the exchange ends.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual HttpResult get(const HttpRequest& request) = 0;
};

}  // namespace kelvane
