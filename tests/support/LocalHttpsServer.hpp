#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvane::test {

// An HTTPS server on 127.0.0.1 (a port of the kernel's choosing) with a
// certificate of its own, made afresh for 127.0.0.1 and written to
// `folder`/local-https.pem, the one file a client trusts to reach it. Each
// connection's request head goes to `respond`, which returns the whole
// reply (status line, headers and body); connections are served one after
// another until the server goes away.
class LocalHttpsServer {
public:
    using Respond = std::function<std::string(const std::string& requestHead)>;

    LocalHttpsServer(const std::filesystem::path& folder, Respond respond);
    ~LocalHttpsServer();
    LocalHttpsServer(const LocalHttpsServer&) = delete;
    LocalHttpsServer& operator=(const LocalHttpsServer&) = delete;

    std::string url(const std::string& path) const;
    const std::filesystem::path& certificateFile() const { return certificate_; }
    // The request heads served so far.
    std::vector<std::string> requests() const;

    // A whole reply with a JSON body.
    static std::string reply(const std::string& statusLine, const std::string& body);

private:
    void serve();

    Respond respond_;
    std::filesystem::path certificate_;
    void* context_ = nullptr;  // SSL_CTX
    int listener_ = -1;
    unsigned short port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace kelvane::test
