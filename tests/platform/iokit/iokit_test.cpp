/*
 * Tests the IOKit layer against two kinds of device: one reached through a Unix socket under
 * KELVANE_ROOT, and a device function installed in the process. It covers CoreFoundation reference
 * counts, service matching, opening and struct calls. Each test makes a Root, which points
 * KELVANE_ROOT at a fresh temporary folder, and usually starts a DeviceServer at the socket path
 * with a handler that acts as the device. A call sends one 80-byte record over the socket and
 * reads a reply of the same size. The live-object and open-object counters let tests check that
 * matched services and dictionaries are given back.
 */
#include <CoreFoundation/kelvane_cf_test.h>
#include <IOKit/IOKitLib.h>
#include <IOKit/iokit_test_device.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceServer.hpp"
#include "support/TempDir.hpp"

namespace kelvane::test {
namespace {

using Record = std::array<uint8_t, 80>;

// A temporary system root with its run folder, where the device socket goes.
struct Root {
    TempDir dir;
    // Declared after dir, so the folder exists when its path is read, and this member is destroyed
    // before the folder is.
    ScopedEnv env{"KELVANE_ROOT", dir.path().string()};
    Root() { std::filesystem::create_directories(dir / "run"); }
    std::string socketPath() const { return (dir / "run/kelvane-vsmc.sock").string(); }
};

io_service_t matchSMC() { return IOServiceGetMatchingService(kIOMainPortDefault, IOServiceMatching("AppleSMC")); }

// Returns IO_OBJECT_NULL both when nothing matches and when the open fails. The matched service is
// released once the open has been tried, so only the connection is left for the caller to close.
io_connect_t openSMC() {
    io_service_t service = matchSMC();
    if (service == IO_OBJECT_NULL) return IO_OBJECT_NULL;
    io_connect_t connection = IO_OBJECT_NULL;
    kern_return_t kr = IOServiceOpen(service, mach_task_self_, 0, &connection);
    IOObjectRelease(service);
    return kr == kIOReturnSuccess ? connection : IO_OBJECT_NULL;
}

// Passes an output size of 80 and selector 2 by default, the one combination the library accepts,
// as the StructCall cases show. The size written back is not checked.
kern_return_t call(io_connect_t connection, const Record& in, Record& out, uint32_t selector = 2) {
    size_t outSize = out.size();
    return IOConnectCallStructMethod(connection, selector, in.data(), in.size(), out.data(), &outSize);
}

// Puts key in bytes 0 to 3 and data32 in bytes 44 to 47, in host byte order, with every other byte
// zero. For example, recordWithKey(1, 7) differs from an all-zero record only in those two ranges.
Record recordWithKey(uint32_t key, uint32_t data32 = 0) {
    Record record{};
    std::memcpy(record.data(), &key, 4);
    std::memcpy(record.data() + 44, &data32, 4);
    return record;
}

// Answers each record with itself, result byte 0 and byte 48 marked.
void echo(int fd) {
    Record record;
    // Returns when the client closes or a read or write fails. The descriptor is left for the
    // server's destructor to close.
    while (readFull(fd, record.data(), record.size())) {
        // Records built by recordWithKey already have 0 at byte 40, so tests comparing echoed
        // replies only need to expect 0xec at byte 48.
        record[40] = 0;
        record[48] = 0xec;
        if (!writeFull(fd, record.data(), record.size())) return;
    }
}

// IOServiceMatching creates one counted object. CFRetain adds a reference to that same object, so
// the count drops only at the second release. All three calls accept null.
TEST(CoreFoundation, ObjectsLiveUntilTheirLastRelease) {
    const size_t before = kelvane_cf_live_objects();
    CFMutableDictionaryRef matching = IOServiceMatching("AppleSMC");
    ASSERT_NE(matching, nullptr);
    EXPECT_EQ(CFGetTypeID(matching), CFDictionaryGetTypeID());
    EXPECT_EQ(kelvane_cf_live_objects(), before + 1);
    EXPECT_EQ(CFRetain(matching), matching);
    CFRelease(matching);
    EXPECT_EQ(kelvane_cf_live_objects(), before + 1);
    CFRelease(matching);
    EXPECT_EQ(kelvane_cf_live_objects(), before);
    CFRelease(nullptr);
    EXPECT_EQ(CFRetain(nullptr), nullptr);
    EXPECT_EQ(CFGetTypeID(nullptr), 0u);
}

TEST(Matching, NeedsAReachableDeviceAndConsumesTheDictionary) {
    Root root;
    const size_t cfBefore = kelvane_cf_live_objects();
    const size_t objectsBefore = kelvane_iokit_open_objects();

    // Root made the run folder, but nothing listens at the socket path.
    EXPECT_EQ(matchSMC(), IO_OBJECT_NULL) << "no socket";

    {
        // A socket file left behind by a device that is gone.
        DeviceServer stale(root.socketPath(), [](int) {});
    }
    // The destroyed server did not remove the file its bind created, so a socket file with no
    // listener is left at the path.
    ASSERT_TRUE(std::filesystem::exists(root.socketPath()));
    EXPECT_EQ(matchSMC(), IO_OBJECT_NULL) << "stale socket file";
    // Removed because binding to an existing path fails, which would make the next constructor
    // throw.
    std::filesystem::remove(root.socketPath());

    DeviceServer server(root.socketPath(), echo);
    io_service_t service = matchSMC();
    EXPECT_NE(service, IO_OBJECT_NULL) << "listening device";
    // Only AppleSMC matches, and a null dictionary matches nothing.
    EXPECT_EQ(IOServiceGetMatchingService(kIOMainPortDefault, IOServiceMatching("IOHIDSystem")), IO_OBJECT_NULL);
    EXPECT_EQ(IOServiceGetMatchingService(kIOMainPortDefault, nullptr), IO_OBJECT_NULL);

    // The service is the one open object. The CF count at the end shows that each dictionary, the
    // IOHIDSystem one included, was consumed by IOServiceGetMatchingService.
    EXPECT_EQ(kelvane_iokit_open_objects(), objectsBefore + 1);
    EXPECT_EQ(IOObjectRelease(service), kIOReturnSuccess);
    // A second release of the same handle is refused rather than counted again.
    EXPECT_EQ(IOObjectRelease(service), kIOReturnBadArgument);
    EXPECT_EQ(kelvane_iokit_open_objects(), objectsBefore);
    EXPECT_EQ(kelvane_cf_live_objects(), cfBefore);
}

TEST(Matching, OverlongRootFindsNothing) {
    TempDir dir;
    // A 120-character name under the root makes the socket path longer than a Unix socket address
    // can hold, and matching must then give nothing.
    ScopedEnv env("KELVANE_ROOT", (dir.path() / std::string(120, 'x')).string());
    EXPECT_EQ(matchSMC(), IO_OBJECT_NULL);
}

TEST(Open, FailsWhenTheDeviceWentAwayAfterMatching) {
    Root root;
    io_service_t service;
    {
        DeviceServer server(root.socketPath(), echo);
        service = matchSMC();
        ASSERT_NE(service, IO_OBJECT_NULL);
    }
    // Preset to a nonzero value so that the check below shows a failed open writes IO_OBJECT_NULL.
    io_connect_t connection = 12345;
    EXPECT_EQ(IOServiceOpen(service, mach_task_self_, 0, &connection), kIOReturnNoDevice);
    EXPECT_EQ(connection, IO_OBJECT_NULL);
    EXPECT_EQ(IOServiceOpen(service, mach_task_self_, 0, nullptr), kIOReturnBadArgument);
    EXPECT_EQ(IOObjectRelease(service), kIOReturnSuccess);
    EXPECT_EQ(IOServiceOpen(service, mach_task_self_, 0, &connection), kIOReturnBadArgument) << "released";
}

TEST(StructCall, BadSelectorOrSizeNeverReachesTheDevice) {
    Root root;
    std::mutex mutex;
    std::vector<Record> received;
    DeviceServer server(root.socketPath(), [&](int fd) {
        Record record;
        while (readFull(fd, record.data(), record.size())) {
            {
                std::lock_guard lock(mutex);
                received.push_back(record);
            }
            writeFull(fd, record.data(), record.size());
        }
    });
    io_connect_t connection = openSMC();
    ASSERT_NE(connection, IO_OBJECT_NULL);

    // The buffers are 81 bytes so the oversized cases still point at memory of the size they
    // claim.
    uint8_t in[81] = {};
    uint8_t out[81] = {};
    struct Case {
        uint32_t selector;
        size_t inSize;
        size_t outSize;
        bool nullOutSize;
    };
    // Selectors 0, 1 and 3, input or output sizes of 79 or 81, and a null output size must each
    // fail with kIOReturnBadArgument.
    const Case cases[] = {
        {0, 80, 80, false}, {1, 80, 80, false}, {3, 80, 80, false}, {2, 79, 80, false},
        {2, 81, 80, false}, {2, 80, 79, false}, {2, 80, 81, false}, {2, 80, 80, true},
    };
    for (const Case& c : cases) {
        size_t outSize = c.outSize;
        EXPECT_EQ(IOConnectCallStructMethod(connection, c.selector, in, c.inSize, out,
                                            c.nullOutSize ? nullptr : &outSize),
                  kIOReturnBadArgument)
            << "selector " << c.selector << " in " << c.inSize << " out " << c.outSize;
    }
    size_t outSize = 80;
    EXPECT_EQ(IOConnectCallStructMethod(connection, 2, nullptr, 80, out, &outSize), kIOReturnBadArgument);
    EXPECT_EQ(IOConnectCallStructMethod(connection, 2, in, 80, nullptr, &outSize), kIOReturnBadArgument);

    // The stream is still in step: the first record the device sees is this one.
    Record reply{};
    ASSERT_EQ(call(connection, recordWithKey(0x41424344, 7), reply), kIOReturnSuccess);
    EXPECT_EQ(reply, recordWithKey(0x41424344, 7));
    {
        std::lock_guard lock(mutex);
        // Exactly one record arrived, so none of the rejected calls wrote any bytes to the socket.
        ASSERT_EQ(received.size(), 1u);
        EXPECT_EQ(received[0], recordWithKey(0x41424344, 7));
    }
    EXPECT_EQ(IOServiceClose(connection), kIOReturnSuccess);
    // Closing twice reports kIOReturnNotOpen, and a closed handle refuses calls with the same
    // code.
    EXPECT_EQ(IOServiceClose(connection), kIOReturnNotOpen);
    EXPECT_EQ(call(connection, recordWithKey(1), reply), kIOReturnNotOpen);
}

TEST(StructCall, LostDeviceGivesAnErrorAndStaysFailed) {
    // The peer vanishes at each point of an exchange; a send to a closed peer
    // must not raise SIGPIPE in the caller.
    enum Loss { beforeRequest, afterRequest, midReply };
    for (Loss loss : {beforeRequest, afterRequest, midReply}) {
        SCOPED_TRACE(testing::Message() << "loss " << loss);
        // Each loss point gets its own root and server, so the three runs never share a socket
        // file.
        Root root;
        std::mutex mutex;
        std::condition_variable changed;
        bool gone = false;
        DeviceServer server(root.socketPath(), [&](int fd) {
            Record record;
            // With beforeRequest the handler reads nothing; with afterRequest it reads the request
            // and sends nothing; with midReply it sends 30 of the 80 reply bytes. In every case it
            // then shuts the socket down.
            if (loss != beforeRequest && readFull(fd, record.data(), record.size()) && loss == midReply)
                writeFull(fd, record.data(), 30);
            ::shutdown(fd, SHUT_RDWR);
            std::lock_guard lock(mutex);
            gone = true;
            changed.notify_all();
        });
        io_connect_t connection = openSMC();
        ASSERT_NE(connection, IO_OBJECT_NULL);
        // Waits for the handler to finish, so the peer has already shut down when the first
        // request is sent.
        if (loss == beforeRequest) {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return gone; });
        }
        Record reply{};
        EXPECT_EQ(call(connection, recordWithKey(1), reply), kIOReturnNotResponding);
        // The second call fails too, so the connection does not recover after a loss, yet it can
        // still be closed.
        EXPECT_EQ(call(connection, recordWithKey(2), reply), kIOReturnNotResponding);
        EXPECT_EQ(IOServiceClose(connection), kIOReturnSuccess);
    }
}

TEST(StructCall, SilentDeviceTimesOutAndItsLateReplyIsNeverUsed) {
    Root root;
    std::mutex mutex;
    std::condition_variable changed;
    bool clientGaveUp = false;
    // Holds the first request unanswered until the client's call has returned. The handler then
    // sends that reply late and echoes everything after it.
    DeviceServer server(root.socketPath(), [&](int fd) {
        Record record;
        if (!readFull(fd, record.data(), record.size())) return;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return clientGaveUp; });
        }
        writeFull(fd, record.data(), record.size());  // too late
        echo(fd);
    });
    io_connect_t connection = openSMC();
    ASSERT_NE(connection, IO_OBJECT_NULL);
    Record reply{};
    // Returns only when the library gives up waiting, because the handler blocks until
    // clientGaveUp is set below.
    EXPECT_EQ(call(connection, recordWithKey(1), reply), kIOReturnNotResponding);
    {
        std::lock_guard lock(mutex);
        clientGaveUp = true;
        changed.notify_all();
    }
    // The late reply has now been sent, yet the second call still fails and leaves reply all zero,
    // so that reply was never taken as the answer to this request.
    EXPECT_EQ(call(connection, recordWithKey(2), reply), kIOReturnNotResponding);
    EXPECT_EQ(reply, Record{});
    EXPECT_EQ(IOServiceClose(connection), kIOReturnSuccess);
}

TEST(StructCall, ThreadsSharingAConnectionGetTheirOwnReplies) {
    Root root;
    DeviceServer server(root.socketPath(), echo);
    io_connect_t shared = openSMC();
    ASSERT_NE(shared, IO_OBJECT_NULL);
    std::atomic<int> mismatches{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    // Every call carries its thread number as key and its round as data. A reply delivered to the
    // wrong caller therefore differs from the expected record.
    for (uint32_t t = 1; t <= 8; ++t) {
        threads.emplace_back([&, t] {
            // Half the threads share one connection, the others open their own.
            io_connect_t connection = t % 2 == 0 ? shared : openSMC();
            if (connection == IO_OBJECT_NULL) {
                ++failures;
                return;
            }
            for (uint32_t i = 0; i < 300; ++i) {
                Record reply{};
                if (call(connection, recordWithKey(t, i), reply) != kIOReturnSuccess) ++failures;
                Record expected = recordWithKey(t, i);
                // echo sets byte 48, and byte 40 is already zero in this record.
                expected[48] = 0xec;
                if (reply != expected) ++mismatches;
            }
            if (connection != shared && IOServiceClose(connection) != kIOReturnSuccess) ++failures;
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_EQ(IOServiceClose(shared), kIOReturnSuccess);
}

// Acts as the device inside the process. answer counts each call, writes the bitwise complement of
// every input byte, and returns whatever status is currently set.
struct InProcessDevice {
    std::atomic<int> calls{0};
    kern_return_t status = kIOReturnSuccess;

    static kern_return_t answer(void* context, const uint8_t input[80], uint8_t output[80]) {
        auto* self = static_cast<InProcessDevice*>(context);
        ++self->calls;
        for (size_t i = 0; i < 80; ++i) output[i] = static_cast<uint8_t>(input[i] ^ 0xff);
        return self->status;
    }
};

TEST(TestDevice, TakesOverMatchingAndEveryCall) {
    Root root;
    DeviceServer server(root.socketPath(), echo);  // present, but not used
    InProcessDevice device;
    // While this function is installed it serves opening and calls. accepted() staying at 0 below
    // shows the socket was never connected to.
    kelvane_iokit_install_device(&InProcessDevice::answer, &device);
    io_connect_t connection = openSMC();
    ASSERT_NE(connection, IO_OBJECT_NULL);

    Record in = recordWithKey(0x10203040, 9);
    Record reply{};
    EXPECT_EQ(call(connection, in, reply), kIOReturnSuccess);
    for (size_t i = 0; i < 80; ++i) EXPECT_EQ(reply[i], in[i] ^ 0xff) << i;
    device.status = kIOReturnError;
    EXPECT_EQ(call(connection, in, reply), kIOReturnError);
    // Selector 5 is refused before the function runs, so calls stays at 2.
    EXPECT_EQ(call(connection, in, reply, 5), kIOReturnBadArgument);
    EXPECT_EQ(device.calls.load(), 2);
    EXPECT_EQ(server.accepted(), 0);

    // After the function is uninstalled, the still-open connection fails every call without
    // reaching it.
    kelvane_iokit_install_device(nullptr, nullptr);
    EXPECT_EQ(call(connection, in, reply), kIOReturnNotResponding);
    EXPECT_EQ(device.calls.load(), 2);
    EXPECT_EQ(IOServiceClose(connection), kIOReturnSuccess);
}

// No server runs here, so every success comes from the installed function. Eight threads of 50
// open, call and close rounds give 400 calls, and every opened connection is returned.
TEST(TestDevice, MatchesWithoutAnySocketAndServesManyThreads) {
    Root root;
    InProcessDevice device;
    kelvane_iokit_install_device(&InProcessDevice::answer, &device);
    const size_t objectsBefore = kelvane_iokit_open_objects();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                io_connect_t connection = openSMC();
                Record reply{};
                if (connection == IO_OBJECT_NULL || call(connection, recordWithKey(1), reply) != kIOReturnSuccess ||
                    IOServiceClose(connection) != kIOReturnSuccess)
                    ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(device.calls.load(), 8 * 50);
    EXPECT_EQ(kelvane_iokit_open_objects(), objectsBefore);
    kelvane_iokit_install_device(nullptr, nullptr);
    // With the function gone and no socket listening, matching finds nothing.
    EXPECT_EQ(matchSMC(), IO_OBJECT_NULL);
}

}  // namespace
}  // namespace kelvane::test
