// The IOHID event system of this machine: the temperature services of the
// virtual SMC device. Each copy of the services asks the device's control
// channel for the current list, so tests and demos can change names and
// values while a reader runs.

#include <IOKit/hid/IOHIDEventSystemClient.h>
#include <IOKit/hid/kelvane_iohid_test.h>

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CoreFoundation.h>
#include <CoreFoundation/kelvane_cf_runtime.hpp>
#include <CoreFoundation/kelvane_cf_test.h>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "sysroot/sysroot.hpp"

namespace kelvane::iohid {
namespace {

// Type ids of the HID objects, clear of the CoreFoundation stand-in's own.
enum : CFTypeID {
    // Kept apart from the ids 1 to 4, so an as<> check never mistakes a HID object for a string,
    // number, array or dictionary, or the reverse.
    kEventSystemClientTypeID = 0x4801,
    kServiceClientTypeID = 0x4802,
    kEventTypeID = 0x4803,
};

// Resolved through systemPath on each request.
constexpr const char* kControlSocket = "/run/kelvane-vsmc-ctl.sock";
constexpr const char* kListRequest = "hid\n";

struct EventSystemClient : cf::Object {
    EventSystemClient() : Object(kEventSystemClientTypeID) {}
    // From the matching dictionary; unset entries match every service.
    std::optional<std::string> usagePage;
    std::optional<std::string> usage;
};

// What the device says a service's "Product" is: absent, a name, or a number.
using Product = std::variant<std::monostate, std::string, double>;

struct ServiceClient : cf::Object {
    ServiceClient(Product product, std::optional<double> celsius)
        : Object(kServiceClientTypeID), product(std::move(product)), celsius(celsius) {}
    int64_t usagePage = 0;
    int64_t usage = 0;
    Product product;
    std::optional<double> celsius;  // none: the service has no temperature event
};

struct Event : cf::Object {
    explicit Event(double celsius) : Object(kEventTypeID), celsius(celsius) {}
    double celsius;
};

template <class T>
T* as(const void* ref, CFTypeID type) {
    cf::Object* obj = cf::object(ref);
    return obj != nullptr && obj->typeID() == type ? static_cast<T*>(obj) : nullptr;
}

// One request line to the device's control channel, one reply line back.
// No value when the device cannot be reached or answers badly.
std::optional<nlohmann::json> askDevice(const char* request) {
    const std::string path = systemPath(kControlSocket);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path also needs the terminator, so a path as long as the array is refused.
    if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    // Two-second send and receive timeouts bound how long one blocking call can wait on a stalled
    // device.
    const timeval timeout{2, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);

    std::string reply;
    bool complete = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        const std::size_t length = std::strlen(request);
        std::size_t sent = 0;
        // send may take only part of the request or be interrupted; the loop sends the rest and
        // retries on EINTR.
        while (sent < length) {
            const ssize_t n = send(fd, request + sent, length - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        char buffer[4096];
        // Reads only if the whole request went out, and stops at the first newline, at end of
        // stream, on an error or timeout, or once 1 MiB (1048576 bytes) has arrived without a
        // newline.
        while (sent == length && !complete && reply.size() < (1u << 20)) {
            const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            reply.append(buffer, static_cast<std::size_t>(n));
            complete = reply.find('\n') != std::string::npos;
        }
    }
    close(fd);
    if (!complete) return std::nullopt;
    // Anything after the first newline is dropped.
    reply.resize(reply.find('\n'));
    // Parsing without exceptions: bad JSON yields a discarded value, which fails the object test
    // below.
    nlohmann::json parsed = nlohmann::json::parse(reply, nullptr, false);
    // Besides being an object, the reply must carry "ok": true; a missing "ok" counts as false.
    if (!parsed.is_object() || parsed.value("ok", false) != true) return std::nullopt;
    return parsed;
}

// A temperature as the device writes it: a number, or "nan"/"inf"/"-inf",
// which JSON cannot carry as numbers.
std::optional<double> temperatureOf(const nlohmann::json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        const std::string text = value.get<std::string>();
        // These spellings become real NaN and infinities; any other string, or a non-number of
        // another type, gives no value.
        if (text == "nan") return std::nan("");
        if (text == "inf") return HUGE_VAL;
        if (text == "-inf") return -HUGE_VAL;
    }
    return std::nullopt;
}

int64_t integerOf(const nlohmann::json& entry, const char* name) {
    const auto it = entry.find(name);
    // A missing or non-integer field reads as 0; a field written 65280.0 parses as a float and so
    // reads as 0 too.
    return it != entry.end() && it->is_number_integer() ? it->get<int64_t>() : 0;
}

std::optional<std::vector<ServiceClient*>> fetchServices() {
    const auto reply = askDevice(kListRequest);
    if (!reply) return std::nullopt;
    const auto it = reply->find("services");
    if (it == reply->end() || !it->is_array()) return std::nullopt;
    std::vector<ServiceClient*> services;
    // Non-object entries are skipped; each kept entry becomes a new ServiceClient with one
    // reference, which the owner of the returned vector must release or hand on.
    for (const nlohmann::json& entry : *it) {
        if (!entry.is_object()) continue;
        Product product;
        // A string or number product is kept; any other type, such as a bool, leaves it absent.
        if (const auto p = entry.find("product"); p != entry.end()) {
            if (p->is_string()) product = p->get<std::string>();
            else if (p->is_number()) product = p->get<double>();
        }
        std::optional<double> celsius;
        // An unreadable celsius leaves no temperature, the same as a missing one.
        if (const auto c = entry.find("celsius"); c != entry.end()) celsius = temperatureOf(*c);
        auto* service = new ServiceClient(std::move(product), celsius);
        service->usagePage = integerOf(entry, "usagePage");
        service->usage = integerOf(entry, "usage");
        services.push_back(service);
    }
    return services;
}

bool matches(const EventSystemClient& client, const ServiceClient& service) {
    // The filters are text and the service fields are integers, so each integer is printed in
    // decimal to compare: a PrimaryUsagePage set as the number 65280 (or 65280.0) is stored as
    // "65280" and matches usagePage 65280.
    return (!client.usagePage || *client.usagePage == std::to_string(service.usagePage)) &&
           (!client.usage || *client.usage == std::to_string(service.usage));
}

}  // namespace
}  // namespace kelvane::iohid

using namespace kelvane::iohid;

extern "C" {

IOHIDEventSystemClientRef IOHIDEventSystemClientCreate(CFAllocatorRef) {
    // Probes the device first, so a client exists only while the control channel answers;
    // otherwise the result is NULL.
    if (!askDevice(kListRequest)) return nullptr;
    // Cast through cf::Object so the ref points at the base that CFRetain, CFRelease and
    // CFGetTypeID read.
    return reinterpret_cast<IOHIDEventSystemClientRef>(static_cast<kelvane::cf::Object*>(new EventSystemClient()));
}

void IOHIDEventSystemClientSetMatching(IOHIDEventSystemClientRef clientRef, CFDictionaryRef matching) {
    auto* client = as<EventSystemClient>(clientRef, kEventSystemClientTypeID);
    const __CFDictionary* dictionary = kelvane::cf::asDictionary(matching);
    if (client == nullptr || dictionary == nullptr) return;
    const auto entry = [dictionary](const char* key) -> std::optional<std::string> {
        const auto it = dictionary->properties.find(key);
        if (it == dictionary->properties.end()) return std::nullopt;
        return it->second;
    };
    // Both filters are replaced on each call: a key absent from the dictionary clears that filter.
    client->usagePage = entry("PrimaryUsagePage");
    client->usage = entry("PrimaryUsage");
}

CFArrayRef IOHIDEventSystemClientCopyServices(IOHIDEventSystemClientRef clientRef) {
    auto* client = as<EventSystemClient>(clientRef, kEventSystemClientTypeID);
    if (client == nullptr) return nullptr;
    // NULL when the device cannot be reached; a reachable device with no matching services gives
    // an empty array.
    auto services = fetchServices();
    if (!services) return nullptr;
    std::vector<const void*> values;
    for (ServiceClient* service : *services) {
        // A non-matching service is released here, dropping its only reference.
        if (matches(*client, *service)) values.push_back(static_cast<kelvane::cf::Object*>(service));
        else CFRelease(static_cast<kelvane::cf::Object*>(service));
    }
    CFArrayRef array = CFArrayCreate(kCFAllocatorDefault, values.data(), static_cast<CFIndex>(values.size()),
                                     &kCFTypeArrayCallBacks);
    // The array holds its own references now.
    for (const void* value : values) CFRelease(value);
    // Each service now has one reference, held by the array; the caller owns the array, and
    // releasing it frees the services.
    return array;
}

CFTypeRef IOHIDServiceClientCopyProperty(IOHIDServiceClientRef serviceRef, CFStringRef key) {
    auto* service = as<ServiceClient>(serviceRef, kServiceClientTypeID);
    if (service == nullptr || key == nullptr || CFGetTypeID(key) != CFStringGetTypeID()) return nullptr;
    // Any key of 16 bytes or more fails CFStringGetCString, so only "Product" gets past this.
    char name[16];
    if (!CFStringGetCString(key, name, sizeof name, kCFStringEncodingUTF8) || std::strcmp(name, "Product") != 0)
        return nullptr;
    // Each call returns a new object with one reference for the caller to release; a number comes
    // back as a double.
    if (const auto* text = std::get_if<std::string>(&service->product))
        return CFStringCreateWithCString(kCFAllocatorDefault, text->c_str(), kCFStringEncodingUTF8);
    if (const auto* number = std::get_if<double>(&service->product))
        return CFNumberCreate(kCFAllocatorDefault, kCFNumberDoubleType, number);
    return nullptr;
}

IOHIDEventRef IOHIDServiceClientCopyEvent(IOHIDServiceClientRef serviceRef, int64_t type, int32_t, int64_t) {
    auto* service = as<ServiceClient>(serviceRef, kServiceClientTypeID);
    // Only temperature events exist; the two trailing arguments are ignored, and a service without
    // a temperature yields NULL.
    if (service == nullptr || type != kIOHIDEventTypeTemperature || !service->celsius) return nullptr;
    // A fresh event on each call, owned by the caller, holding the value as it was when the
    // services were copied.
    return reinterpret_cast<IOHIDEventRef>(static_cast<kelvane::cf::Object*>(new Event(*service->celsius)));
}

double IOHIDEventGetFloatValue(IOHIDEventRef eventRef, int32_t field) {
    const auto* event = as<Event>(eventRef, kEventTypeID);
    // Any other field, or a ref that is not an event, reads as 0; NaN and infinities pass through
    // unchanged.
    if (event == nullptr || field != kIOHIDEventFieldTemperatureLevel) return 0;
    return event->celsius;
}

// This is the one process-wide counter, so it also counts strings, numbers, arrays and
// dictionaries, not only HID objects.
size_t kelvane_iohid_live_objects(void) { return kelvane_cf_live_objects(); }

}  // extern "C"
