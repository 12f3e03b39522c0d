#pragma once

#include <functional>
#include <memory>

class QThreadPool;

namespace kelvane {

// Sends to the daemon one at a time, in the order posted, on a thread pool.
// A send posted while another runs waits for it; a later one posted before
// the waiting one starts takes its place. So no two sends overlap, they land
// in order, and the last one posted is always the last to run: the daemon
// ends on the latest value however slowly it answers.
class SerialLatestSender {
public:
    explicit SerialLatestSender(QThreadPool& pool);
    ~SerialLatestSender();
    SerialLatestSender(const SerialLatestSender&) = delete;
    SerialLatestSender& operator=(const SerialLatestSender&) = delete;

    // `send` blocks on the pool's thread; it must not refer to anything that
    // may be gone by the time it runs.
    void post(std::function<void()> send);
    // Nothing running and nothing waiting.
    bool idle() const;

private:
    struct Queue;
    QThreadPool& pool_;
    std::shared_ptr<Queue> queue_;
};

}  // namespace kelvane
