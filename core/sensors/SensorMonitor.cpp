/*
 * Reads temperatures from two sources: SMC keys through the shared SMCClient, and IOHID
 * temperature services through functions resolved with dlopen and dlsym at construction. SMC keys
 * are discovered lazily on the first read under lock_ and then cached, and each later poll reads
 * only the cached keys. HID reads run under hidLock_. readAllSensors merges both sources into
 * summaries, while readCoreTemperature prefers the hottest plausible SMC core key and falls back
 * to those summaries. A source that cannot be opened simply contributes nothing.
 */
#include "sensors/SensorMonitor.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <set>
#include <utility>

#include "sensors/TemperatureKeyDiscovery.hpp"
#include "smc/SMCClient.hpp"
#include "smc/SMCCodec.hpp"
#include "smc/SMCError.hpp"

#ifndef KELVANE_HID_LIBRARY_PATH
// A build may define KELVANE_HID_LIBRARY_PATH to load another library; otherwise the system IOKit
// framework is used.
#define KELVANE_HID_LIBRARY_PATH "/System/Library/Frameworks/IOKit.framework/IOKit"
#endif

namespace kelvane {

namespace {

using ClientCreateFn = IOHIDEventSystemClientRef (*)(CFAllocatorRef);
using ClientSetMatchingFn = void (*)(IOHIDEventSystemClientRef, CFDictionaryRef);

// Temperature services: vendor usage page 0xFF00, usage 5.
constexpr int32_t kTemperatureUsagePage = 0xFF00;
constexpr int32_t kTemperatureUsage = 5;
constexpr int64_t kTemperatureEventType = 15;
// The event type goes into the upper 16 bits with the lower 16 bits zero: 15 << 16 = 0xF0000.
constexpr int32_t kTemperatureLevelField = static_cast<int32_t>(kTemperatureEventType << 16);

// Returns a null function pointer when the symbol is absent, which openHID tests before each next
// lookup.
template <class Fn>
Fn lookUp(void* handle, const char* name) {
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

// The dictionary built in openHID uses the CFType callbacks and retains what it is given, so both
// local references are released here. A pair is inserted only when both the name and the number
// could be created.
void setIntegerEntry(CFMutableDictionaryRef dictionary, const char* key, int32_t value) {
    CFStringRef name = CFStringCreateWithCString(kCFAllocatorDefault, key, kCFStringEncodingUTF8);
    CFNumberRef number = CFNumberCreate(kCFAllocatorDefault, kCFNumberSInt32Type, &value);
    if (name != nullptr && number != nullptr) CFDictionarySetValue(dictionary, name, number);
    if (number != nullptr) CFRelease(number);
    if (name != nullptr) CFRelease(name);
}

// Yields no value for a non-string object or a failed conversion.
std::optional<std::string> stringValue(CFTypeRef object) {
    if (CFGetTypeID(object) != CFStringGetTypeID()) return std::nullopt;
    const auto text = static_cast<CFStringRef>(object);
    // The maximum UTF-8 size plus one leaves room for the terminating NUL.
    const CFIndex size = CFStringGetMaximumSizeForEncoding(CFStringGetLength(text), kCFStringEncodingUTF8) + 1;
    std::string buffer(static_cast<std::size_t>(size), '\0');
    if (!CFStringGetCString(text, buffer.data(), size, kCFStringEncodingUTF8)) return std::nullopt;
    // The buffer is usually larger than the text, so it is cut at the first NUL that
    // CFStringGetCString wrote.
    buffer.resize(buffer.find('\0'));
    return buffer;
}

}  // namespace

std::string SensorMonitor::defaultHIDLibraryPath() { return KELVANE_HID_LIBRARY_PATH; }

SensorMonitor::SensorMonitor(std::shared_ptr<SMCClient> smc) : SensorMonitor(std::move(smc), defaultHIDLibraryPath()) {}

SensorMonitor::SensorMonitor(std::shared_ptr<SMCClient> smc, const std::string& hidLibraryPath) : smc_(std::move(smc)) {
    openHID(hidLibraryPath);
}

// The client is released under hidLock_ so it cannot vanish mid-read, and the library is unloaded
// only after the client made through it is gone.
SensorMonitor::~SensorMonitor() {
    {
        std::lock_guard guard(hidLock_);
        if (hidClient_ != nullptr) {
            CFRelease(hidClient_);
            hidClient_ = nullptr;
        }
    }
    if (hidHandle_ != nullptr) dlclose(hidHandle_);
}

void SensorMonitor::openHID(const std::string& libraryPath) {
    void* handle = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return;

    // Each symbol is looked up only if the previous one was found. The null test below therefore
    // covers all six, and none of the members is set unless every one resolved.
    const auto create = lookUp<ClientCreateFn>(handle, "IOHIDEventSystemClientCreate");
    const auto setMatching = create ? lookUp<ClientSetMatchingFn>(handle, "IOHIDEventSystemClientSetMatching") : nullptr;
    const auto copyServices = setMatching ? lookUp<CopyServicesFn>(handle, "IOHIDEventSystemClientCopyServices") : nullptr;
    const auto copyProperty = copyServices ? lookUp<CopyPropertyFn>(handle, "IOHIDServiceClientCopyProperty") : nullptr;
    const auto copyEvent = copyProperty ? lookUp<CopyEventFn>(handle, "IOHIDServiceClientCopyEvent") : nullptr;
    const auto getFloatValue = copyEvent ? lookUp<GetFloatValueFn>(handle, "IOHIDEventGetFloatValue") : nullptr;
    if (getFloatValue == nullptr) {
        // Nothing will use a library that lacks part of the interface.
        dlclose(handle);
        return;
    }

    hidHandle_ = handle;
    hidCopyServices_ = copyServices;
    hidCopyProperty_ = copyProperty;
    hidCopyEvent_ = copyEvent;
    hidGetFloatVal_ = getFloatValue;

    // If client creation fails, the library stays loaded and its functions stored, but hidClient_
    // stays null, so HID reads return nothing and the destructor still unloads the library.
    IOHIDEventSystemClientRef client = create(kCFAllocatorDefault);
    if (client == nullptr) return;
    // The matching dictionary limits the client to temperature services. If the dictionary cannot
    // be made, the client is kept without matching.
    CFMutableDictionaryRef matching = CFDictionaryCreateMutable(kCFAllocatorDefault, 2, &kCFTypeDictionaryKeyCallBacks,
                                                                &kCFTypeDictionaryValueCallBacks);
    if (matching != nullptr) {
        setIntegerEntry(matching, "PrimaryUsagePage", kTemperatureUsagePage);
        setIntegerEntry(matching, "PrimaryUsage", kTemperatureUsage);
        setMatching(client, matching);
        CFRelease(matching);
    }
    hidClient_ = client;
}

// An SMCError from the read or the decode gives no value; any other exception passes to the
// caller.
std::optional<double> SensorMonitor::readTemperatureKey(const std::string& key) {
    try {
        const SMCRawValue raw = smc_->readRaw(key);
        return SMCCodec::decodeDouble(raw.type, raw.bytes);
    } catch (const SMCError&) {
        return std::nullopt;
    }
}

// lock_ is held across enumeration and probing, so a second thread's first poll waits for this
// discovery instead of starting its own. readTemperatureKey takes no lock, so probing from inside
// the lock is sound.
void SensorMonitor::discoverSMCTempKeysIfNeeded() {
    std::lock_guard guard(lock_);
    if (smcKeysDiscovered_ || !smc_) return;
    // Marked before any SMC traffic: a discovery that fails or finds nothing
    // is not worth repeating every poll.
    smcKeysDiscovered_ = true;
    const std::vector<std::string> candidates = smc_->enumerateKeys('T');
    cachedTempKeys_ = selectTemperatureKeys(candidates, [this](const std::string& key) { return readTemperatureKey(key); });
    // An SMC out of reach was not really asked: once it answers again the
    // keys are looked for anew, or the failsafe would go blind for good.
    if (!smc_->connected()) smcKeysDiscovered_ = false;
}

// Returns a copy so callers can read the SMC for each key without holding lock_.
std::vector<std::string> SensorMonitor::cachedKeys() {
    std::lock_guard guard(lock_);
    return cachedTempKeys_;
}

// hidLock_ is held for the whole pass, so it serializes with the destructor's release of the
// client.
std::vector<RawTemperature> SensorMonitor::readHIDTemperatures() {
    std::lock_guard guard(hidLock_);
    std::vector<RawTemperature> pairs;
    if (hidClient_ == nullptr || hidCopyServices_ == nullptr || hidCopyProperty_ == nullptr ||
        hidCopyEvent_ == nullptr || hidGetFloatVal_ == nullptr)
        return pairs;

    CFArrayRef services = hidCopyServices_(hidClient_);
    if (services == nullptr) return pairs;
    CFStringRef productKey = CFStringCreateWithCString(kCFAllocatorDefault, "Product", kCFStringEncodingUTF8);
    // If the "Product" key cannot be made, the loop runs zero times, but services is still
    // released below.
    const CFIndex count = productKey != nullptr ? CFArrayGetCount(services) : 0;
    for (CFIndex i = 0; i < count; ++i) {
        // Array elements are borrowed from `services`, so they are not released.
        auto service = static_cast<IOHIDServiceClientRef>(const_cast<void*>(CFArrayGetValueAtIndex(services, i)));
        if (service == nullptr) continue;
        CFTypeRef product = hidCopyProperty_(service, productKey);
        if (product == nullptr) continue;
        std::optional<std::string> name = stringValue(product);
        CFRelease(product);
        if (!name) continue;
        // The event is copied for type 15 with zeroed options, and its level is read through the
        // packed field number above.
        IOHIDEventRef event = hidCopyEvent_(service, kTemperatureEventType, 0, 0);
        if (event == nullptr) continue;
        const double celsius = hidGetFloatVal_(event, kTemperatureLevelField);
        CFRelease(event);
        if (isPlausibleTemperature(celsius)) pairs.emplace_back(std::move(*name), celsius);
    }
    if (productKey != nullptr) CFRelease(productKey);
    CFRelease(services);
    return pairs;
}

// The `seen` set ensures a key listed twice is read once, so it cannot weigh twice in its bucket's
// average. HID services are read even when there is no SMC client.
std::vector<TemperatureReading> SensorMonitor::readAllSensors() {
    discoverSMCTempKeysIfNeeded();
    std::vector<RawTemperature> smcValues;
    if (smc_) {
        std::set<std::string> seen;
        for (const std::string& key : cachedKeys()) {
            if (!seen.insert(key).second) continue;
            const auto value = readTemperatureKey(key);
            if (value && isPlausibleTemperature(*value)) smcValues.emplace_back(key, *value);
        }
    }
    return summarizeTemperatures(smcValues, readHIDTemperatures());
}

// The key lists are dropped and only the temperature is kept.
std::optional<double> SensorMonitor::peakCoreTemperature() { return readCoreTemperature().celsius; }

// Example: core keys Tp01 = 0, Tp05 = 62 and Tp09 = 127 give answered {Tp01, Tp05}, missing {Tp09}
// and 62 °C.
SensorMonitor::CoreTemperature SensorMonitor::readCoreTemperature() {
    discoverSMCTempKeysIfNeeded();
    CoreTemperature reading;
    if (smc_) {
        for (const std::string& key : cachedKeys()) {
            if (!countsAsCoreKey(key)) continue;
            const std::optional<double> value = readTemperatureKey(key);
            // A power-gated core reads 0 on some machines: it is asleep, not
            // hot, so it answers without giving a temperature. Any other
            // value that is no temperature (127 saturated, NaN) may stand for
            // a hot core, as a failed read may.
            if (!value || !(isPlausibleTemperature(*value) || *value == 0)) {
                reading.keysMissing.push_back(key);
                continue;
            }
            reading.keysAnswered.push_back(key);
            // A sleeping core's 0 counts as answered but never becomes the temperature.
            if (isPlausibleTemperature(*value) && (!reading.celsius || *value > *reading.celsius))
                reading.celsius = *value;
        }
        // Only a plausible core value ends the search here.
        if (reading.celsius) return reading;
    }
    // With no SMC or no plausible core key, the hottest summary is used instead; the key lists
    // gathered above are kept. This re-reads every cached key through readAllSensors.
    reading.celsius = hottestCoreSummary(readAllSensors());
    return reading;
}

}  // namespace kelvane
