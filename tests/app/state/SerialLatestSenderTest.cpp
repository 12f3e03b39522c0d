// The state's serial sender: one send at a time, in order, a newer waiting
// send taking the place of an older one.
#include <condition_variable>
#include <mutex>

#include <QThreadPool>

#include <gtest/gtest.h>

#include "StateTestSupport.hpp"
#include "state/SerialLatestSender.hpp"

namespace kelvane::test {
namespace {

// Sends that record themselves; the first one waits until opened.
struct Log {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> ran;
    bool open = false;
    bool firstStarted = false;

    std::function<void()> send(int value) {
        return [this, value] {
            std::unique_lock<std::mutex> lock(mutex);
            if (ran.empty() && !firstStarted) {
                firstStarted = true;
                changed.notify_all();
                changed.wait_for(lock, std::chrono::seconds(30), [this] { return open; });
            }
            ran.push_back(value);
        };
    }
    void waitForFirst() {
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [this] { return firstStarted; }));
    }
    void release() {
        {
            std::lock_guard<std::mutex> guard(mutex);
            open = true;
        }
        changed.notify_all();
    }
};

TEST(SerialLatestSender, WhileOneSendRunsOnlyTheLatestPostedWaits) {
    QThreadPool pool;
    pool.setMaxThreadCount(4);
    SerialLatestSender sender(pool);
    Log log;
    EXPECT_TRUE(sender.idle());
    sender.post(log.send(1));
    log.waitForFirst();
    for (int value = 2; value <= 6; ++value) sender.post(log.send(value));
    EXPECT_FALSE(sender.idle());
    log.release();
    ASSERT_TRUE(waitUntil([&] { return sender.idle(); }));
    pool.waitForDone();
    EXPECT_EQ(log.ran, (std::vector<int>{1, 6}));

    // Idle again, the next send runs on its own.
    sender.post(log.send(7));
    ASSERT_TRUE(waitUntil([&] { return sender.idle(); }));
    pool.waitForDone();
    EXPECT_EQ(log.ran, (std::vector<int>{1, 6, 7}));
}

}  // namespace
}  // namespace kelvane::test
