/*
 * Checks SerialQueue's ordering and threading rules. Tasks passed to async run one at a time in
 * the order they were submitted. sync waits behind earlier tasks and runs immediately when already
 * on the queue's thread. A task's exception reaches only its returned future, and destroying the
 * queue runs everything still queued.
 */
#include <atomic>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

#include "history/SerialQueue.hpp"

namespace kelvane {
namespace {

TEST(SerialQueue, RunsTasksOneAtATimeInOrder) {
    SerialQueue queue("order");
    std::vector<int> seen;  // touched only by the queue's thread
    // fetch_add returns the previous count, so a nonzero result means another task was still
    // running.
    std::atomic<int> running = 0;
    std::atomic<bool> overlapped = false;
    for (int i = 0; i < 200; ++i) {
        queue.async([&, i] {
            if (running.fetch_add(1) != 0) overlapped = true;
            seen.push_back(i);
            running.fetch_sub(1);
        });
    }
    // Once drain returns, every task has finished, so seen can be read from this thread.
    queue.drain();
    EXPECT_FALSE(overlapped);
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[i], i);
}

TEST(SerialQueue, SyncWaitsForEarlierTasksAndNestsOnItsOwnThread) {
    SerialQueue queue("sync");
    // The gate holds the first task, so sync has to wait behind it, and "background" must come
    // before "sync".
    std::promise<void> gate;
    std::vector<std::string> order;
    queue.async([&, released = gate.get_future().share()] {
        released.wait();
        order.push_back("background");
    });
    // The gate is released from another thread because the main thread is blocked inside sync.
    std::thread releaser([&] { gate.set_value(); });
    queue.sync([&] {
        order.push_back("sync");
        EXPECT_TRUE(queue.isCurrent());
        // A nested sync on the queue's own thread runs immediately, so "nested" comes right after
        // "sync".
        queue.sync([&] { order.push_back("nested"); });  // must not deadlock
    });
    releaser.join();
    EXPECT_EQ(order, (std::vector<std::string>{"background", "sync", "nested"}));
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueue, AFailingTaskReportsThroughItsFutureAndTheQueueGoesOn) {
    SerialQueue queue("errors");
    // The exception is stored in the future that async returns instead of escaping the queue.
    auto failed = queue.async([] { throw std::runtime_error("disk full"); });
    EXPECT_THROW(failed.get(), std::runtime_error);
    bool ran = false;
    // The queue keeps running tasks after one of them has failed.
    queue.sync([&] { ran = true; });
    EXPECT_TRUE(ran);
}

// Fifty tasks wait behind a gated one, and the gate opens just before the queue goes out of scope,
// so the destructor must run all of them.
TEST(SerialQueue, DestructionRunsEveryQueuedTask) {
    std::atomic<int> ran = 0;
    {
        SerialQueue queue("shutdown");
        std::promise<void> gate;
        queue.async([released = gate.get_future().share()] { released.wait(); });
        for (int i = 0; i < 50; ++i) queue.async([&] { ran.fetch_add(1); });
        gate.set_value();
    }
    EXPECT_EQ(ran.load(), 50);
    // A queue that never ran a task still keeps its label and can be destroyed.
    SerialQueue unused("never started");
    EXPECT_EQ(unused.label(), "never started");
}

}  // namespace
}  // namespace kelvane
