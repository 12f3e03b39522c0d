#include "support/LocalHttpsServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace kelvane::test {

namespace {

struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertificateFree {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
struct ExtensionFree {
    void operator()(X509_EXTENSION* extension) const { X509_EXTENSION_free(extension); }
};

// Appends the description of the earliest queued OpenSSL error to the message, taking that error
// off the queue.
[[noreturn]] void fail(const std::string& what) {
    char reason[256] = {};
    ERR_error_string_n(ERR_get_error(), reason, sizeof reason);
    throw std::runtime_error("local HTTPS server: " + what + ": " + reason);
}

// A self-signed certificate for 127.0.0.1, valid from an hour ago for a day.
std::unique_ptr<X509, CertificateFree> makeCertificate(EVP_PKEY* key) {
    std::unique_ptr<X509, CertificateFree> certificate(X509_new());
    if (!certificate) fail("X509_new");
    X509* cert = certificate.get();
    // The version field counts from zero, so 2 means X.509 v3, which the subjectAltName extension
    // below requires.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // The start lies an hour in the past, so a client whose clock runs slightly behind still
    // accepts it; the end is 24 hours from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    // Issuer and subject are the same name because the certificate is signed below with its own
    // key.
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject here, so the extension is built in a self-signed
    // context.
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    std::unique_ptr<X509_EXTENSION, ExtensionFree> address(
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "IP:127.0.0.1"));
    if (!address || X509_add_ext(cert, address.get(), -1) != 1) fail("subjectAltName");
    if (X509_sign(cert, key, EVP_sha256()) == 0) fail("X509_sign");
    return certificate;
}

}  // namespace

LocalHttpsServer::LocalHttpsServer(const std::filesystem::path& folder, Respond respond)
    : respond_(std::move(respond)), certificate_(folder / "local-https.pem") {
    std::unique_ptr<EVP_PKEY, KeyFree> key(EVP_EC_gen("P-256"));
    if (!key) fail("EVP_EC_gen");
    const auto certificate = makeCertificate(key.get());
    FILE* out = std::fopen(certificate_.c_str(), "w");
    if (out == nullptr) throw std::runtime_error("local HTTPS server: cannot write " + certificate_.string());
    const int written = PEM_write_X509(out, certificate.get());
    std::fclose(out);
    if (written != 1) fail("PEM_write_X509");

    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) fail("SSL_CTX_new");
    context_ = context;
    if (SSL_CTX_use_certificate(context, certificate.get()) != 1 || SSL_CTX_use_PrivateKey(context, key.get()) != 1)
        fail("the server's certificate");

    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A zeroed address means port 0, so the kernel chooses a free port; getsockname below reads
    // back which one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 8) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("local HTTPS server: cannot listen on 127.0.0.1");
    port_ = ntohs(address.sin_port);
    // The thread starts last, once every field serve() reads has been set.
    thread_ = std::thread([this] { serve(); });
}

LocalHttpsServer::~LocalHttpsServer() {
    // The thread must be joined before the listener is closed and the context freed, because
    // serve() uses both until it returns.
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
    SSL_CTX_free(static_cast<SSL_CTX*>(context_));
}

std::string LocalHttpsServer::url(const std::string& path) const {
    return "https://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LocalHttpsServer::requests() const {
    std::lock_guard<std::mutex> guard(mutex_);
    // Returns a copy, so the caller can read it while the server thread keeps appending.
    return requests_;
}

// For example, reply("200 OK", "{}") gives a reply with "Content-Length: 2". Connection: close
// matches the server closing each connection after one reply.
std::string LocalHttpsServer::reply(const std::string& statusLine, const std::string& body) {
    return "HTTP/1.1 " + statusLine + "\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

void LocalHttpsServer::serve() {
    while (!stopping_) {
        pollfd waiting{listener_, POLLIN, 0};
        // The 50 ms poll time-out bounds how long a set stopping_ goes unnoticed.
        if (::poll(&waiting, 1, 50) <= 0) continue;
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        // Five-second receive and send time-outs keep a silent or stalled client from holding up
        // the loop, and with it the destructor, for long.
        timeval timeout{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        SSL* tls = SSL_new(static_cast<SSL_CTX*>(context_));
        SSL_set_fd(tls, fd);
        // After a failed handshake no request is read or recorded, but the connection is still
        // freed and closed below.
        if (SSL_accept(tls) == 1) {
            std::string head;
            char buffer[4096];
            // Reads until the blank line that ends the headers and does not wait for any body. A
            // closed or failing read stops early and records whatever arrived, possibly nothing.
            while (head.find("\r\n\r\n") == std::string::npos) {
                const int n = SSL_read(tls, buffer, sizeof buffer);
                if (n <= 0) break;
                head.append(buffer, static_cast<std::size_t>(n));
            }
            {
                std::lock_guard<std::mutex> guard(mutex_);
                requests_.push_back(head);
            }
            // respond_ runs outside the lock, so requests() is not blocked while a reply is built.
            const std::string answer = respond_(head);
            std::size_t sent = 0;
            // SSL_write may send only part of the reply, so it is called again for the rest until
            // all is sent or a write fails.
            while (sent < answer.size()) {
                const int n = SSL_write(tls, answer.data() + sent, static_cast<int>(answer.size() - sent));
                if (n <= 0) break;
                sent += static_cast<std::size_t>(n);
            }
            SSL_shutdown(tls);
        }
        SSL_free(tls);
        ::close(fd);
    }
}

}  // namespace kelvane::test
