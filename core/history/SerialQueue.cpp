/*
 * Implements SerialQueue with one worker thread, a deque of packaged tasks guarded by a mutex, and
 * a condition variable that wakes the worker. The first async call starts the thread. sync and
 * drain are built on async: they wait on the future it returns.
 */
#include "history/SerialQueue.hpp"

namespace kelvane {

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)) {}

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::future<void> SerialQueue::async(std::function<void()> task) {
    std::packaged_task<void()> packaged(std::move(task));
    auto done = packaged.get_future();
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(packaged));
        // The thread is started while the lock is held, so two first callers cannot both start
        // one.
        if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    }
    wake_.notify_one();
    return done;
}

void SerialQueue::sync(std::function<void()> task) {
    if (isCurrent()) {
        task();
        return;
    }
    async(std::move(task)).get();
}

void SerialQueue::drain() {
    {
        std::lock_guard lock(mutex_);
        // Going on with no thread yet would make sync start one just to run an empty task.
        if (!thread_.joinable()) return;  // nothing was ever queued
    }
    sync([] {});
}

bool SerialQueue::isCurrent() const {
    std::lock_guard lock(mutex_);
    return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

void SerialQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        // Stopping still drains: queued writes must reach the disk.
        if (tasks_.empty()) return;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        // The lock is released while the task runs. Other threads can queue tasks meanwhile, and a
        // task that calls async does not deadlock.
        lock.unlock();
        task();  // an exception lands in the task's future
        lock.lock();
    }
}

}  // namespace kelvane
