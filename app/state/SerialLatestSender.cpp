/*
 * Keeps at most one pending send in a queue guarded by a mutex and shared with the pool's task.
 * post replaces the pending send and starts a drain on the pool only when no drain is running. The
 * drain then runs pending sends one at a time until none is left.
 */
#include "state/SerialLatestSender.hpp"

#include <mutex>
#include <utility>

#include <QThreadPool>

namespace kelvane {

struct SerialLatestSender::Queue {
    std::mutex mutex;
    std::function<void()> waiting;
    bool running = false;

    // Runs on the pool until nothing waits; only one drain runs at a time.
    static void drain(const std::shared_ptr<Queue>& queue) {
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard<std::mutex> lock(queue->mutex);
                // Clearing running under the same lock as the emptiness check means a post that
                // follows always sees false and starts a new drain.
                if (!queue->waiting) {
                    queue->running = false;
                    return;
                }
                // The send is taken out under the lock and run after it, so post can replace the
                // next send while this one blocks.
                next = std::exchange(queue->waiting, nullptr);
            }
            next();
        }
    }
};

SerialLatestSender::SerialLatestSender(QThreadPool& pool) : pool_(pool), queue_(std::make_shared<Queue>()) {}

SerialLatestSender::~SerialLatestSender() = default;

void SerialLatestSender::post(std::function<void()> send) {
    {
        std::lock_guard<std::mutex> lock(queue_->mutex);
        queue_->waiting = std::move(send);
        if (queue_->running) return;
        queue_->running = true;
    }
    // The task holds a share of the queue, which lives until the drain ends even if the sender is
    // destroyed first.
    pool_.start([queue = queue_] { Queue::drain(queue); });
}

bool SerialLatestSender::idle() const {
    std::lock_guard<std::mutex> lock(queue_->mutex);
    return !queue_->running && !queue_->waiting;
}

}  // namespace kelvane
