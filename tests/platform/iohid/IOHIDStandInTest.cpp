/*
 * Exercises the IOHID event-system client calls against a VirtualDevice built in a temporary
 * directory that KELVANE_ROOT points to. A client lists the device's services, matching by usage
 * page and usage narrows that list, and properties and temperature events are read from the copied
 * services. A copied services array is a snapshot: later changes on the device show up only in the
 * next copy. The fixture records the CF and IOHID live-object counts on SetUp and compares them on
 * TearDown, so every copy a test takes must be released. One separate test loads a build of the
 * library without IOHIDServiceClientCopyEvent and checks that only that symbol is missing.
 */
#include <IOKit/hid/IOHIDEventSystemClient.h>
#include <IOKit/hid/kelvane_iohid_test.h>

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/kelvane_cf_test.h>

#include <dlfcn.h>

#include <cmath>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace kelvane {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::VirtualDevice;

// A non-string value, or text that needs more than 127 bytes plus NUL, yields the marker instead.
// A comparison with a real product name then simply fails.
std::string textOf(CFTypeRef value) {
    char buffer[128];
    if (CFGetTypeID(value) != CFStringGetTypeID() ||
        !CFStringGetCString(static_cast<CFStringRef>(value), buffer, sizeof buffer, kCFStringEncodingUTF8))
        return "<not a string>";
    return buffer;
}

// Returns a reference the caller owns and must release.
CFStringRef makeString(const char* text) { return CFStringCreateWithCString(kCFAllocatorDefault, text, kCFStringEncodingUTF8); }

// The dictionary retains each key and number, so the loop releases its own references at once. The
// test releases the matching dictionary after handing it to the client, and the tear-down counts
// confirm that nothing is left live.
void setMatching(IOHIDEventSystemClientRef client, int32_t page, int32_t usage) {
    CFMutableDictionaryRef matching = CFDictionaryCreateMutable(kCFAllocatorDefault, 2, &kCFTypeDictionaryKeyCallBacks,
                                                                &kCFTypeDictionaryValueCallBacks);
    for (const auto& [key, value] : {std::pair{"PrimaryUsagePage", page}, std::pair{"PrimaryUsage", usage}}) {
        CFStringRef name = makeString(key);
        CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
        CFDictionarySetValue(matching, name, number);
        CFRelease(name);
        CFRelease(number);
    }
    IOHIDEventSystemClientSetMatching(client, matching);
    CFRelease(matching);
}

// The service whose "Product" is the given string, from a copied array.
IOHIDServiceClientRef serviceNamed(CFArrayRef services, const std::string& product) {
    // The result is borrowed from the array and valid only while that array lives. The loop stops
    // at the first match and returns null when no service matches.
    CFStringRef key = makeString("Product");
    IOHIDServiceClientRef found = nullptr;
    for (CFIndex i = 0; i < CFArrayGetCount(services) && found == nullptr; ++i) {
        auto service = static_cast<IOHIDServiceClientRef>(const_cast<void*>(CFArrayGetValueAtIndex(services, i)));
        // Each copied property is owned here and released within the same pass.
        CFTypeRef name = IOHIDServiceClientCopyProperty(service, key);
        if (name != nullptr && textOf(name) == product) found = service;
        if (name != nullptr) CFRelease(name);
    }
    CFRelease(key);
    return found;
}

// Gives nullopt when the service offers no event. Otherwise gives the temperature level, which may
// be NaN, as with PMU tdev4.
std::optional<double> temperatureOf(IOHIDServiceClientRef service) {
    IOHIDEventRef event = IOHIDServiceClientCopyEvent(service, kIOHIDEventTypeTemperature, 0, 0);
    if (event == nullptr) return std::nullopt;
    const double value = IOHIDEventGetFloatValue(event, kIOHIDEventFieldTemperatureLevel);
    CFRelease(event);
    return value;
}

// Each test runs with its own temporary root, and its object counts are checked on both the CF and
// the IOHID side.
class IOHIDStandIn : public ::testing::Test {
protected:
    void SetUp() override {
        cfBaseline_ = kelvane_cf_live_objects();
        hidBaseline_ = kelvane_iohid_live_objects();
    }
    // Every object either side created has been released again.
    void TearDown() override {
        EXPECT_EQ(kelvane_cf_live_objects(), cfBaseline_);
        EXPECT_EQ(kelvane_iohid_live_objects(), hidBaseline_);
    }

    TempDir dir_;
    // Declared after dir_, so the directory exists before the variable points at it. Members are
    // destroyed in reverse order, so the variable is restored before the directory goes.
    ScopedEnv root_{"KELVANE_ROOT", dir_.path().string()};
    std::size_t cfBaseline_ = 0;
    std::size_t hidBaseline_ = 0;
};

TEST_F(IOHIDStandIn, ServesTheDevicesServicesAndHonoursTheMatching) {
    VirtualDevice device(dir_.path());
    IOHIDEventSystemClientRef client = IOHIDEventSystemClientCreate(kCFAllocatorDefault);
    ASSERT_NE(client, nullptr);

    // The expected total comes from the device's own "hid" control reply.
    const auto serviceCount = device.ctl("hid").at("services").size();
    CFArrayRef all = IOHIDEventSystemClientCopyServices(client);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(static_cast<std::size_t>(CFArrayGetCount(all)), serviceCount);
    // With no matching set, every service is listed, including one of another usage.
    EXPECT_NE(serviceNamed(all, "PMU tdev5"), nullptr) << "a service of another usage is seen without matching";
    CFRelease(all);

    // With page 0xFF00 and usage 5 as the matching, exactly one service, PMU tdev5, drops out.
    setMatching(client, 0xFF00, 5);
    CFArrayRef temperatures = IOHIDEventSystemClientCopyServices(client);
    ASSERT_NE(temperatures, nullptr);
    EXPECT_EQ(static_cast<std::size_t>(CFArrayGetCount(temperatures)), serviceCount - 1);
    EXPECT_EQ(serviceNamed(temperatures, "PMU tdev5"), nullptr);

    // Products: a string, a number and none, in the device's order.
    CFStringRef product = makeString("Product");
    // Each service is recorded as "none", as "number N" for a numeric product, or as its product
    // text.
    std::vector<std::string> kinds;
    for (CFIndex i = 0; i < CFArrayGetCount(temperatures); ++i) {
        auto service = static_cast<IOHIDServiceClientRef>(const_cast<void*>(CFArrayGetValueAtIndex(temperatures, i)));
        CFTypeRef name = IOHIDServiceClientCopyProperty(service, product);
        if (name == nullptr) {
            kinds.push_back("none");
        } else if (CFGetTypeID(name) == CFNumberGetTypeID()) {
            int32_t number = 0;
            EXPECT_TRUE(CFNumberGetValue(static_cast<CFNumberRef>(name), kCFNumberSInt32Type, &number));
            kinds.push_back("number " + std::to_string(number));
        } else {
            kinds.push_back(textOf(name));
        }
        if (name != nullptr) CFRelease(name);
    }
    CFRelease(product);
    // The device lists PMU tdie1 first, and has exactly one numeric product (42) and exactly one
    // service with no product.
    EXPECT_EQ(kinds.front(), "PMU tdie1");
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "number 42"), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "none"), 1);

    CFStringRef otherKey = makeString("Transport");
    // A key that the service lacks gives null rather than an empty value.
    EXPECT_EQ(IOHIDServiceClientCopyProperty(serviceNamed(temperatures, "PMU tdie1"), otherKey), nullptr);
    CFRelease(otherKey);

    CFRelease(temperatures);
    CFRelease(client);
}

TEST_F(IOHIDStandIn, EventsCarryTheDevicesCurrentTemperature) {
    VirtualDevice device(dir_.path());
    // The temperature is pinned to 55.5 before any services are copied, so the first copy carries
    // that value.
    ASSERT_TRUE(device.ctl("hid-pin 1 55.5").at("ok").get<bool>());
    IOHIDEventSystemClientRef client = IOHIDEventSystemClientCreate(kCFAllocatorDefault);
    ASSERT_NE(client, nullptr);
    setMatching(client, 0xFF00, 5);

    CFArrayRef before = IOHIDEventSystemClientCopyServices(client);
    ASSERT_NE(before, nullptr);
    IOHIDServiceClientRef tdie = serviceNamed(before, "PMU tdie1");
    ASSERT_NE(tdie, nullptr);
    EXPECT_EQ(temperatureOf(tdie), 55.5);
    // Any event type other than temperature gives null.
    EXPECT_EQ(IOHIDServiceClientCopyEvent(tdie, 14, 0, 0), nullptr) << "only temperature events exist";
    IOHIDEventRef event = IOHIDServiceClientCopyEvent(tdie, kIOHIDEventTypeTemperature, 0, 0);
    ASSERT_NE(event, nullptr);
    // A field other than the temperature level reads as 0.0.
    EXPECT_EQ(IOHIDEventGetFloatValue(event, 0x10000), 0.0) << "another field";
    CFRelease(event);
    EXPECT_EQ(temperatureOf(serviceNamed(before, "PMU tdev2")), std::nullopt) << "a service without an event";
    const auto notANumber = temperatureOf(serviceNamed(before, "PMU tdev4"));
    ASSERT_TRUE(notANumber.has_value());
    EXPECT_TRUE(std::isnan(*notANumber));

    // A copy is a snapshot; the next copy sees the device's change.
    ASSERT_TRUE(device.ctl("hid-pin 1 61").at("ok").get<bool>());
    // Adds a new service, "SSD 2", at 44 degrees, which only a fresh copy can list.
    ASSERT_TRUE(device.ctl({"hid-add", "SSD 2", "44"}).at("ok").get<bool>());
    // The service from the earlier copy still reports the old 55.5.
    EXPECT_EQ(temperatureOf(tdie), 55.5);
    CFArrayRef after = IOHIDEventSystemClientCopyServices(client);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(temperatureOf(serviceNamed(after, "PMU tdie1")), 61.0);
    ASSERT_NE(serviceNamed(after, "SSD 2"), nullptr);
    EXPECT_EQ(temperatureOf(serviceNamed(after, "SSD 2")), 44.0);

    CFRelease(after);
    CFRelease(before);
    CFRelease(client);
}

TEST_F(IOHIDStandIn, NoDeviceMeansNoClientAndALostDeviceNoServices) {
    // With no device under the root, no client can be created.
    EXPECT_EQ(IOHIDEventSystemClientCreate(kCFAllocatorDefault), nullptr);

    auto device = std::make_unique<VirtualDevice>(dir_.path());
    IOHIDEventSystemClientRef client = IOHIDEventSystemClientCreate(kCFAllocatorDefault);
    ASSERT_NE(client, nullptr);
    // Destroying the device after the client exists leaves the client without services. The client
    // itself still has to be released.
    device.reset();
    EXPECT_EQ(IOHIDEventSystemClientCopyServices(client), nullptr);
    CFRelease(client);
}

TEST_F(IOHIDStandIn, NullAndForeignObjectsAreRefused) {
    EXPECT_EQ(IOHIDEventSystemClientCopyServices(nullptr), nullptr);
    CFStringRef product = makeString("Product");
    // A CF object of another type is no service, client or event.
    auto notAService = reinterpret_cast<IOHIDServiceClientRef>(const_cast<__CFString*>(product));
    // A CFString passed where a service is expected yields null, and reading it as an event yields
    // 0.0.
    EXPECT_EQ(IOHIDServiceClientCopyProperty(notAService, product), nullptr);
    EXPECT_EQ(IOHIDServiceClientCopyEvent(notAService, kIOHIDEventTypeTemperature, 0, 0), nullptr);
    EXPECT_EQ(IOHIDEventGetFloatValue(reinterpret_cast<IOHIDEventRef>(notAService), kIOHIDEventFieldTemperatureLevel), 0.0);
    // A null client and a null matching are accepted without effect.
    IOHIDEventSystemClientSetMatching(nullptr, nullptr);
    CFRelease(product);
}

TEST(IOHIDStandInVariant, TheTestLibraryLacksOnlyCopyEvent) {
    // RTLD_LOCAL keeps this library's symbols out of the global namespace, so they cannot displace
    // the ones the test is linked against.
    void* handle = dlopen(KELVANE_IOHID_NO_COPY_EVENT_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    EXPECT_EQ(dlsym(handle, "IOHIDServiceClientCopyEvent"), nullptr);
    for (const char* name : {"IOHIDEventSystemClientCreate", "IOHIDEventSystemClientSetMatching",
                             "IOHIDEventSystemClientCopyServices", "IOHIDServiceClientCopyProperty",
                             "IOHIDEventGetFloatValue"})
        EXPECT_NE(dlsym(handle, name), nullptr) << name;
    // Closed only after every symbol has been looked up.
    dlclose(handle);
}

}  // namespace
}  // namespace kelvane
