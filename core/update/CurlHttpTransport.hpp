#pragma once

#include "update/HttpTransport.hpp"

namespace kelvane {

// HTTPS through libcurl. Only https is spoken, redirects included, and a
// body larger than the request's cap is a failure.
class CurlHttpTransport final : public HttpTransport {
public:
    struct Options {
        // Lets tests talk plain HTTP to a server on the loopback address.
        bool allowPlainHTTPForTesting = false;
    };

    CurlHttpTransport() = default;
    explicit CurlHttpTransport(Options options) : options_(options) {}

    HttpResult get(const HttpRequest& request) override;

private:
    Options options_;
};

}  // namespace kelvane
