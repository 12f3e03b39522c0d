#pragma once

#include <chrono>
#include <thread>

namespace kelvane::test {

// Polls `done` until it holds or `limit` passes; returns whether it held. The
// limit is generous: it only costs time when a test fails.
template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace kelvane::test
