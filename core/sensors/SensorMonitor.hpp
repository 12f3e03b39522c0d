#pragma once

#include <CoreFoundation/CFArray.h>
#include <CoreFoundation/CFBase.h>
#include <CoreFoundation/CFDictionary.h>
#include <CoreFoundation/CFNumber.h>
#include <CoreFoundation/CFString.h>
#include <CoreFoundation/CoreFoundation.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "sensors/SensorAggregation.hpp"
#include "sensors/TemperatureReading.hpp"

// The IOHID event-system objects are private to IOKit; only their reference
// types appear here.
typedef struct __IOHIDEventSystemClient* IOHIDEventSystemClientRef;
typedef struct __IOHIDServiceClient* IOHIDServiceClientRef;
typedef struct __IOHIDEvent* IOHIDEventRef;

namespace kelvane {

class SMCClient;

// The one temperature reader: SMC temperature keys through a shared client,
// and the IOHID temperature services through functions looked up at run time.
// Either source may be missing; neither absence is an error. Safe to call from
// several threads at once.
class SensorMonitor {
public:
    // Reads the HID services through the library this build names (the IOKit
    // framework, or its stand-in).
    explicit SensorMonitor(std::shared_ptr<SMCClient> smc);
    // Same, through the library at `hidLibraryPath`.
    SensorMonitor(std::shared_ptr<SMCClient> smc, const std::string& hidLibraryPath);
    ~SensorMonitor();
    SensorMonitor(const SensorMonitor&) = delete;
    SensorMonitor& operator=(const SensorMonitor&) = delete;

    // At most ten summary readings in their fixed order; empty when nothing
    // plausible can be read.
    std::vector<TemperatureReading> readAllSensors();
    // The hottest core, from the SMC's core keys when one is plausible, else
    // from the summaries; no value when nothing suitable can be read.
    std::optional<double> peakCoreTemperature();

    // The same reading, with the core keys it asked the SMC for: those that
    // gave a temperature (or 0, a core powered down), and those whose read
    // failed or gave some other value that is no temperature. A missing key
    // may be the hot one, so the reading may stand for less than the machine
    // has.
    struct CoreTemperature {
        std::optional<double> celsius;
        std::vector<std::string> keysAnswered;
        std::vector<std::string> keysMissing;
    };
    CoreTemperature readCoreTemperature();

    static std::string defaultHIDLibraryPath();

private:
    using CopyServicesFn = CFArrayRef (*)(IOHIDEventSystemClientRef);
    using CopyPropertyFn = CFTypeRef (*)(IOHIDServiceClientRef, CFStringRef);
    using CopyEventFn = IOHIDEventRef (*)(IOHIDServiceClientRef, int64_t, int32_t, int64_t);
    using GetFloatValueFn = double (*)(IOHIDEventRef, int32_t);

    void openHID(const std::string& libraryPath);
    void discoverSMCTempKeysIfNeeded();
    std::vector<RawTemperature> readHIDTemperatures();
    std::optional<double> readTemperatureKey(const std::string& key);
    std::vector<std::string> cachedKeys();

    std::shared_ptr<SMCClient> smc_;
    std::mutex lock_;     // cachedTempKeys_ and smcKeysDiscovered_; held for the whole discovery
    std::mutex hidLock_;  // the HID client and functions, during each HID read and at teardown
    std::vector<std::string> cachedTempKeys_;
    bool smcKeysDiscovered_ = false;
    void* hidHandle_ = nullptr;
    IOHIDEventSystemClientRef hidClient_ = nullptr;
    CopyServicesFn hidCopyServices_ = nullptr;
    CopyPropertyFn hidCopyProperty_ = nullptr;
    CopyEventFn hidCopyEvent_ = nullptr;
    GetFloatValueFn hidGetFloatVal_ = nullptr;
};

}  // namespace kelvane
