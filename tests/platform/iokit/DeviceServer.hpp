#pragma once

// A tiny stand-in for the device socket: listens at a path and runs a handler
// on its own thread for every accepted connection.

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kelvane::test {

class DeviceServer {
public:
    using Handler = std::function<void(int fd)>;

    DeviceServer(const std::string& path, Handler handler);
    ~DeviceServer();
    DeviceServer(const DeviceServer&) = delete;
    DeviceServer& operator=(const DeviceServer&) = delete;

    int accepted() const { return accepted_.load(); }

private:
    void acceptLoop();

    Handler handler_;
    int listener_ = -1;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::thread acceptThread_;
    std::mutex mutex_;
    std::vector<std::thread> workers_;
    std::vector<int> clients_;
};

// Reads exactly `size` bytes; false at end of stream or on error.
bool readFull(int fd, void* data, size_t size);
bool writeFull(int fd, const void* data, size_t size);

}  // namespace kelvane::test
