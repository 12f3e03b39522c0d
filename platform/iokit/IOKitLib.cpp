// The IOKit subset on this system. "AppleSMC" is the virtual SMC device,
// reached over a UNIX stream socket (one connection per IOServiceOpen, one
// 80-byte record each way per struct call), or an in-process test device.

#include <IOKit/IOKitLib.h>
#include <IOKit/iokit_test_device.h>

#include <CoreFoundation/kelvane_cf_runtime.hpp>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <variant>

#include "sysroot/sysroot.hpp"

namespace {

// IOServiceGetMatchingService matches only a dictionary whose "IOProviderClass" equals this name;
// any other class gives IO_OBJECT_NULL.
constexpr const char* kServiceName = "AppleSMC";
constexpr const char* kProviderClassKey = "IOProviderClass";
constexpr const char* kDevicePath = "/run/kelvane-vsmc.sock";
// IOConnectCallStructMethod refuses every other selector with kIOReturnBadArgument before it looks
// at the connection.
constexpr uint32_t kStructSelector = 2;
// Both inputStructCnt and *outputStructCnt must be exactly this, or the call is refused before
// anything is sent.
constexpr size_t kRecordSize = 80;
// A device that stops answering must not hang its caller.
constexpr int kTimeoutSeconds = 5;

// Which device a service stands for, fixed when it was matched.
enum class ServiceKind { socket, inProcess };

// Held through a shared_ptr, so a call in flight keeps the connection, and its socket, alive after
// IOServiceClose has taken it out of the table.
struct Connection {
    ServiceKind kind = ServiceKind::socket;
    // Stays -1 for an in-process connection, which the destructor then leaves alone.
    int fd = -1;
    // A failed exchange leaves the stream out of step: a late reply would be
    // taken for the answer to the next command, so the connection stays dead.
    bool broken = false;
    // Held for a whole request and reply, so two threads on one connection take turns and their
    // records never interleave on the stream.
    std::mutex exchange;

    ~Connection() {
        if (fd >= 0) ::close(fd);
    }
};

using Object = std::variant<ServiceKind, std::shared_ptr<Connection>>;

// Every service and connection handed out, by handle.
struct ObjectTable {
    // Guards both the map and lastHandle; no device exchange runs under it.
    std::mutex mutex;
    std::unordered_map<io_object_t, Object> objects;
    io_object_t lastHandle = 0;

    // The counter skips IO_OBJECT_NULL and every handle still in use: after 0xFFFFFFFF it wraps to
    // 0, skips it, and gives 1, or 2 when 1 is still open.
    io_object_t add(Object object) {
        std::lock_guard lock(mutex);
        do {
            ++lastHandle;
        } while (lastHandle == IO_OBJECT_NULL || objects.count(lastHandle) != 0);
        objects.emplace(lastHandle, std::move(object));
        return lastHandle;
    }
};

// Made on first use; later calls get the same table.
ObjectTable& table() {
    static ObjectTable instance;
    return instance;
}

struct TestDevice {
    std::mutex mutex;  // held during each call, so removal waits for it
    kelvane_iokit_device_fn fn = nullptr;
    void* context = nullptr;
};

TestDevice& testDevice() {
    static TestDevice instance;
    return instance;
}

// Only a snapshot: the device may be removed right after, so exchangeInProcess checks fn again
// under the same mutex.
bool testDeviceInstalled() {
    TestDevice& device = testDevice();
    std::lock_guard lock(device.mutex);
    return device.fn != nullptr;
}

// A connected socket to the device, or -1.
int connectDevice() {
    const std::string path = kelvane::systemPath(kDevicePath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy takes size() + 1 bytes, the NUL included, so a path as long as sun_path or longer
    // is refused.
    if (path.size() >= sizeof(address.sun_path)) return -1;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    // SOCK_CLOEXEC keeps the socket out of programs this process later runs.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    timeval timeout{};
    timeout.tv_sec = kTimeoutSeconds;
    // These time-outs make send and recv fail instead of blocking, which sendAll and receiveAll
    // turn into false.
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0 ||
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) {
        ::close(fd);
        return -1;
    }
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// MSG_NOSIGNAL makes a closed peer an error here instead of a SIGPIPE; a send of 0 bytes also
// counts as failure, so the loop cannot spin.
bool sendAll(int fd, const uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool receiveAll(int fd, uint8_t* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::recv(fd, data, size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;  // end of stream, reset or time-out
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The caller holds connection.exchange. The reply goes to a local buffer first, so output is left
// untouched on any failure; shutdown, not close, keeps the descriptor number taken until
// ~Connection.
kern_return_t exchangeOverSocket(Connection& connection, const uint8_t* input, uint8_t* output) {
    if (connection.broken) return kIOReturnNotResponding;
    uint8_t reply[kRecordSize];
    if (!sendAll(connection.fd, input, kRecordSize) || !receiveAll(connection.fd, reply, kRecordSize)) {
        connection.broken = true;
        ::shutdown(connection.fd, SHUT_RDWR);
        return kIOReturnNotResponding;
    }
    std::memcpy(output, reply, kRecordSize);
    return kIOReturnSuccess;
}

// The device mutex is held for the whole call, which serializes calls from all connections and
// makes kelvane_iokit_install_device wait. The request is copied first, so fn reads it unchanged
// even when the caller passed one buffer as both input and output.
kern_return_t exchangeInProcess(const uint8_t* input, uint8_t* output) {
    TestDevice& device = testDevice();
    std::lock_guard lock(device.mutex);
    if (device.fn == nullptr) return kIOReturnNotResponding;
    uint8_t request[kRecordSize];
    std::memcpy(request, input, kRecordSize);
    return device.fn(device.context, request, output);
}

}  // namespace

extern "C" {

// The main port is never read: IOServiceGetMatchingService ignores it.
const mach_port_t kIOMainPortDefault = MACH_PORT_NULL;
mach_port_t mach_task_self_ = 1;

// The dictionary comes back with one reference, which IOServiceGetMatchingService then consumes.
CFMutableDictionaryRef IOServiceMatching(const char* name) {
    if (name == nullptr) return nullptr;
    CFMutableDictionaryRef matching = kelvane::cf::createDictionary();
    matching->properties[kProviderClassKey] = name;
    return matching;
}

io_service_t IOServiceGetMatchingService(mach_port_t mainPort, CFDictionaryRef matching) {
    (void)mainPort;
    bool wanted = false;
    if (const __CFDictionary* dictionary = kelvane::cf::asDictionary(matching)) {
        auto it = dictionary->properties.find(kProviderClassKey);
        wanted = it != dictionary->properties.end() && it->second == kServiceName;
    }
    // Released whether or not it matched, as the header promises.
    CFRelease(matching);
    if (!wanted) return IO_OBJECT_NULL;

    // A service records only which device it stands for. The socket probe is closed at once, and
    // each IOServiceOpen connects anew.
    if (testDeviceInstalled()) return table().add(ServiceKind::inProcess);
    int probe = connectDevice();
    if (probe < 0) return IO_OBJECT_NULL;
    ::close(probe);
    return table().add(ServiceKind::socket);
}

// *connect is cleared first, so every failure leaves IO_OBJECT_NULL there.
kern_return_t IOServiceOpen(io_service_t service, task_port_t owningTask, uint32_t type, io_connect_t* connect) {
    (void)owningTask;
    (void)type;
    if (connect == nullptr) return kIOReturnBadArgument;
    *connect = IO_OBJECT_NULL;

    ServiceKind kind;
    {
        ObjectTable& objects = table();
        std::lock_guard lock(objects.mutex);
        auto it = objects.objects.find(service);
        if (it == objects.objects.end() || !std::holds_alternative<ServiceKind>(it->second))
            return kIOReturnBadArgument;
        kind = std::get<ServiceKind>(it->second);
    }

    // The table lock is already released, so a slow connect does not hold up calls on other
    // handles.
    auto connection = std::make_shared<Connection>();
    connection->kind = kind;
    if (kind == ServiceKind::inProcess) {
        // A service matched while a test device was installed stays in-process; once the device is
        // removed, opening it gives kIOReturnNoDevice.
        if (!testDeviceInstalled()) return kIOReturnNoDevice;
    } else {
        connection->fd = connectDevice();
        if (connection->fd < 0) return kIOReturnNoDevice;
    }
    *connect = table().add(std::move(connection));
    return kIOReturnSuccess;
}

// Only connection handles close here; a service handle gives kIOReturnNotOpen and stays in the
// table.
kern_return_t IOServiceClose(io_connect_t connect) {
    std::shared_ptr<Connection> closing;
    {
        ObjectTable& objects = table();
        std::lock_guard lock(objects.mutex);
        auto it = objects.objects.find(connect);
        if (it == objects.objects.end() || !std::holds_alternative<std::shared_ptr<Connection>>(it->second))
            return kIOReturnNotOpen;
        // Moved out under the lock, then dropped after it is released, so any close in ~Connection
        // runs outside the table mutex.
        closing = std::move(std::get<std::shared_ptr<Connection>>(it->second));
        objects.objects.erase(it);
    }
    // A call still running on another thread keeps its own reference; the
    // socket closes when the last one goes.
    return kIOReturnSuccess;
}

// Only services are released here; a connection handle gives kIOReturnBadArgument and must go
// through IOServiceClose.
kern_return_t IOObjectRelease(io_object_t object) {
    ObjectTable& objects = table();
    std::lock_guard lock(objects.mutex);
    auto it = objects.objects.find(object);
    if (it == objects.objects.end() || !std::holds_alternative<ServiceKind>(it->second)) return kIOReturnBadArgument;
    objects.objects.erase(it);
    return kIOReturnSuccess;
}

kern_return_t IOConnectCallStructMethod(mach_port_t connection, uint32_t selector, const void* inputStruct,
                                        size_t inputStructCnt, void* outputStruct, size_t* outputStructCnt) {
    if (selector != kStructSelector || inputStruct == nullptr || inputStructCnt != kRecordSize ||
        outputStruct == nullptr || outputStructCnt == nullptr || *outputStructCnt != kRecordSize)
        return kIOReturnBadArgument;

    std::shared_ptr<Connection> target;
    {
        ObjectTable& objects = table();
        std::lock_guard lock(objects.mutex);
        auto it = objects.objects.find(connection);
        if (it == objects.objects.end() || !std::holds_alternative<std::shared_ptr<Connection>>(it->second))
            return kIOReturnNotOpen;
        // A copy of the shared_ptr, so an IOServiceClose during the exchange cannot free the
        // connection.
        target = std::get<std::shared_ptr<Connection>>(it->second);
    }

    std::lock_guard exchange(target->exchange);
    const auto* input = static_cast<const uint8_t*>(inputStruct);
    auto* output = static_cast<uint8_t*>(outputStruct);
    if (target->kind == ServiceKind::inProcess) return exchangeInProcess(input, output);
    return exchangeOverSocket(*target, input, output);
}

// Taking device.mutex waits for any running call to finish; the context is dropped whenever fn is
// null.
void kelvane_iokit_install_device(kelvane_iokit_device_fn fn, void* context) {
    TestDevice& device = testDevice();
    std::lock_guard lock(device.mutex);
    device.fn = fn;
    device.context = fn == nullptr ? nullptr : context;
}

// Counts services and connections together, both kinds being table entries.
size_t kelvane_iokit_open_objects(void) {
    ObjectTable& objects = table();
    std::lock_guard lock(objects.mutex);
    return objects.objects.size();
}

}  // extern "C"
