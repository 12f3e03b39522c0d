#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>

namespace kelvane {

// Runs tasks one at a time, in the order they were queued, on one thread of
// its own (started with the first task). Destruction runs every task still
// queued, then joins the thread.
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }

    // Queues a task; the future becomes ready once it has run (or thrown).
    std::future<void> async(std::function<void()> task);
    // Runs a task after everything queued before it and waits for it. On the
    // queue's own thread the task runs at once (waiting would deadlock).
    void sync(std::function<void()> task);
    // Waits until every task queued so far has run.
    void drain();
    // True on the queue's own thread.
    bool isCurrent() const;

private:
    void run();

    const std::string label_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::packaged_task<void()>> tasks_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace kelvane
