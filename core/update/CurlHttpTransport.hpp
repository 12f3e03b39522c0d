#pragma once

#include <string>

#include "update/HttpTransport.hpp"

namespace kelvane {

// HTTPS through libcurl. Only https is spoken, redirects included, and a
// body larger than the request's cap is a failure.
class CurlHttpTransport final : public HttpTransport {
public:
    struct Options {
        // Lets tests talk plain HTTP to a server on the loopback address.
        bool allowPlainHTTPForTesting = false;
        // A PEM file of the certificates to trust in place of the system's
        // (a local server's own); empty: the system's.
        std::string trustedCertificatesFile;
    };

    CurlHttpTransport() = default;
    explicit CurlHttpTransport(Options options) : options_(options) {}

    HttpResult get(const HttpRequest& request) override;

private:
    Options options_;
};

}  // namespace kelvane
