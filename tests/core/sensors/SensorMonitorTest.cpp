/*
 * Tests SensorMonitor against a private virtual SMC device that each test starts under a temporary
 * KELVANE_ROOT. A test picks a device profile, then pins values, injects failures or removes HID
 * services through the device's control channel. It checks which keys discovery reads and keeps,
 * how the summaries combine SMC and HID values, and that CoreFoundation objects are released. Read
 * checks take a mark from the device's command log, call the monitor, and list the keys read since
 * that mark. hidLibraryLiveObjects asks the loaded HID library for its own live-object count, so
 * leaks there can be compared against a baseline.
 */
#include <dlfcn.h>

#include <algorithm>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <CoreFoundation/kelvane_cf_test.h>
#include <gtest/gtest.h>

#include "sensors/SensorMonitor.hpp"
#include "smc/SMCClient.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace kelvane {
namespace {

using test::ScopedEnv;
using test::TempDir;
using test::VirtualDevice;

// Command number that the device log records for a key read; readsSince filters the log by it.
constexpr int kRead = 5;

// The live CF objects of the loaded HID library (it has its own copy of the
// CoreFoundation stand-in).
std::size_t hidLibraryLiveObjects() {
    // The lookup runs once per process, and the handle stays open so the function pointer stays
    // usable. A missing library or symbol gives a null pointer, and the count then reads as 0.
    static const auto count = [] {
        void* handle = dlopen(SensorMonitor::defaultHIDLibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        return handle ? reinterpret_cast<std::size_t (*)()>(dlsym(handle, "kelvane_iohid_live_objects")) : nullptr;
    }();
    return count ? count() : 0;
}

class SensorMonitorTest : public ::testing::Test {
protected:
    // Replaces any device already running; tests that need another key set pass a profile such as
    // "fanless".
    void startDevice(const std::string& profile = "mode-keys") {
        device_ = std::make_unique<VirtualDevice>(dir_.path(), profile);
    }
    // Each call makes a new client, so monitors in one test share no client state.
    std::shared_ptr<SMCClient> client() { return std::make_shared<SMCClient>(); }
    // ASSERT_TRUE inside a void helper only leaves this helper, so a refused control line fails
    // the test but does not stop its caller.
    void ctl(const std::string& line) { ASSERT_TRUE(device_->ctl(line).at("ok").get<bool>()) << line; }

    // The reply's "next" field is used as the since= mark, so a later readsSince sees only
    // commands sent after this call.
    uint64_t logMark() { return device_->ctl("log limit=1").at("next").get<uint64_t>(); }
    // Keys read (in order) since the mark, optionally only one key.
    std::vector<std::string> readsSince(uint64_t mark, const std::string& key = "") {
        // For example, mark 12 and key "#KEY" send the words log, command=5, since=12 and
        // key=#KEY.
        std::vector<std::string> words = {"log", "command=" + std::to_string(kRead), "since=" + std::to_string(mark)};
        if (!key.empty()) words.push_back("key=" + key);
        std::vector<std::string> keys;
        const auto reply = device_->ctl(words);
        for (const auto& entry : reply.at("entries")) keys.push_back(entry.at("key").get<std::string>());
        return keys;
    }

    // dir_ must stay declared before root_, because root_ is built from dir_.path() and members
    // are initialised in declaration order.
    TempDir dir_;
    ScopedEnv root_{"KELVANE_ROOT", dir_.path().string()};
    std::unique_ptr<VirtualDevice> device_;
};

const std::vector<std::string> kRichProfileKeptKeys = {
    "TA0P", "TB0T", "TB1T", "TC0C", "TC0D", "TC0E", "TC0F", "TC0P", "TC1C", "TC2C", "TCHP", "TCMb",
    "TG0D", "TG0P", "TG1D", "TH0a", "TH0b", "TM0P", "TM1P", "TPCD", "TVA0", "TVD0", "TW0P", "Te05",
    "Tg05", "Tg0D", "Tg0L", "Tm02", "Tp01", "Tp05", "Tp09", "Tp0H", "Tp0L", "Tp0P", "Tp0T", "Tp0X",
    "Tp0b", "Tp0f", "Ts0P",
};

TEST_F(SensorMonitorTest, DiscoveryKeepsPlausibleKeysUnderTheirCapsInDirectoryOrder) {
    startDevice();
    SensorMonitor monitor(client());
    const uint64_t start = logMark();
    monitor.readAllSensors();
    const auto discoveryReads = readsSince(start);
    // Never read: a family without a cap, and a key whose family's cap was
    // already full ("Tp0D" failed, so "Tp0f" took the tenth place).
    for (const char* key : {"TJUN", "Tp0j"})
        EXPECT_EQ(std::count(discoveryReads.begin(), discoveryReads.end(), key), 0) << key;
    // These keys were read during discovery but are absent from the kept list, so they were
    // rejected after reading rather than skipped unread.
    for (const char* key : {"Tp0D", "TA1P", "TH1a", "Tg1F"})
        EXPECT_GE(std::count(discoveryReads.begin(), discoveryReads.end(), key), 1) << key;

    // Later reads touch exactly the kept keys, in the SMC's order.
    const uint64_t second = logMark();
    // The second call comes after discovery, so it must read the kept list exactly, with nothing
    // more and in the same order.
    monitor.readAllSensors();
    EXPECT_EQ(readsSince(second), kRichProfileKeptKeys);

    // The list stays as it was, even when a key starts failing.
    ctl("fail Tp01 read 133");
    // Tp01 now fails its reads, yet it is still read, so the kept list is not pruned by failures
    // after discovery.
    const uint64_t third = logMark();
    monitor.readAllSensors();
    EXPECT_EQ(readsSince(third), kRichProfileKeptKeys);
}

// The latch releases both threads together, so a plain read and a peak query race on a monitor
// that has not yet run discovery.
TEST_F(SensorMonitorTest, TwoThreadsOnAFreshMonitorCauseOneEnumeration) {
    startDevice();
    SensorMonitor monitor(client());
    const uint64_t start = logMark();
    std::latch go(2);
    std::vector<TemperatureReading> fromA;
    std::optional<double> fromB;
    std::thread a([&] {
        go.arrive_and_wait();
        fromA = monitor.readAllSensors();
    });
    std::thread b([&] {
        go.arrive_and_wait();
        fromB = monitor.peakCoreTemperature();
    });
    a.join();
    b.join();
    monitor.readAllSensors();
    // A single "#KEY" read across both threads and the later call shows that discovery ran once
    // and its result was shared.
    EXPECT_EQ(readsSince(start, "#KEY").size(), 1u);
    EXPECT_EQ(fromA.size(), 10u);
    EXPECT_TRUE(fromB.has_value());
}

// With "#KEY" failing, discovery finds no SMC keys. After unfail, the second call reads "#KEY"
// zero more times, because the empty result is kept.
TEST_F(SensorMonitorTest, DiscoveryThatFoundNothingIsNotRepeated) {
    startDevice();
    ctl("fail #KEY read 133");
    SensorMonitor monitor(client());
    const uint64_t start = logMark();
    monitor.readAllSensors();
    ctl("unfail #KEY");
    const auto readings = monitor.readAllSensors();
    EXPECT_EQ(readsSince(start, "#KEY").size(), 1u);
    // Only the HID services are left.
    for (const auto& reading : readings)
        EXPECT_TRUE(reading.id == "cpu_peak" || reading.id == "cpu_avg" || reading.id == "soc_die" ||
                    reading.id == "ssd_temp" || reading.id == "battery_temp")
            << reading.id;
    EXPECT_FALSE(readings.empty());
}

// The expected order is the fixed summary order. Counts come from the kept keys plus HID services,
// as the inline notes show.
TEST_F(SensorMonitorTest, SummariesOfTheRichProfile) {
    startDevice();
    SensorMonitor monitor(client());
    const auto readings = monitor.readAllSensors();
    const std::vector<std::tuple<std::string, SensorCategory, int>> expected = {
        // 10 "Tp" + 5 CPU "TC" keys + HID "PMU tdev1"
        {"cpu_peak", SensorCategory::cpu, 16},
        {"cpu_avg", SensorCategory::cpu, 16},
        {"gpu_avg", SensorCategory::gpu, 5},         // 3 "Tg", TG0P, TG0D
        {"soc_die", SensorCategory::soc, 5},         // TPCD, Te05 + three "tdie" services
        {"memory_avg", SensorCategory::memory, 2},   // Tm02, TM0P
        {"ssd_temp", SensorCategory::storage, 3},    // TH0a, TH0b + NAND
        {"battery_temp", SensorCategory::battery, 3},  // TB0T, TB1T + gas gauge
        {"power_supply", SensorCategory::power, 3},  // TVD0, TCHP, TCMb
        {"wifi_temp", SensorCategory::wireless, 1},
        {"enclosure_temp", SensorCategory::enclosure, 2},
    };
    ASSERT_EQ(readings.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(readings[i].id, std::get<0>(expected[i]));
        EXPECT_EQ(readings[i].category, std::get<1>(expected[i])) << readings[i].id;
        EXPECT_EQ(readings[i].sampleCount, std::get<2>(expected[i])) << readings[i].id;
    }

    // A kept key drives the peak; one beyond the cap does not.
    ctl("pin Tp0j 121");
    ctl("pin Tp01 99.5");
    const auto pinned = monitor.readAllSensors();
    ASSERT_FALSE(pinned.empty());
    EXPECT_EQ(pinned[0].id, "cpu_peak");
    EXPECT_DOUBLE_EQ(pinned[0].celsius, 99.5);
}

TEST_F(SensorMonitorTest, PeakCoreCountsEveryKeptCoreKeyAndIgnoresHID) {
    startDevice();
    SensorMonitor monitor(client());
    // bucketForSMCKey gives TC2C no CPU bucket, but peakCoreTemperature still counts it. TG0P is
    // excluded, and the HID value is ignored, so the result is 110.
    ctl("pin TC2C 110");  // a kept "TC" key outside the CPU bucket
    ctl("pin TG0P 115");  // "TG" does not count
    ctl("hid-pin 3 121");  // HID "PMU tdev1"
    EXPECT_EQ(monitor.peakCoreTemperature(), 110.0);
    const auto readings = monitor.readAllSensors();
    ASSERT_FALSE(readings.empty());
    // The summary differs from peakCoreTemperature: the HID value at 121 joins the CPU bucket and
    // becomes cpu_peak.
    EXPECT_EQ(readings[0].id, "cpu_peak");
    EXPECT_DOUBLE_EQ(readings[0].celsius, 121.0);
}

TEST_F(SensorMonitorTest, PeakCoreFallsBackToTheSummariesWithoutPlausibleCoreKeys) {
    startDevice("fanless");
    // A value of 5 is below the plausibility bound, so no core key qualifies. The peak then comes
    // from the largest core-like summary.
    for (const char* key : {"TC0P", "Tp01", "Tp05", "Tg05", "TPCD"}) ctl(std::string("pin ") + key + " 5");
    ctl("pin TG0P 72");
    ctl("hid-pin 1 70");  // PMU tdie1 -> soc_die
    ctl("hid-pin 2 77");  // PMU tdev1 -> cpu_peak
    SensorMonitor monitor(client());
    EXPECT_EQ(monitor.peakCoreTemperature(), 77.0);
    ctl("hid-pin 2 60");
    // With the HID CPU service lowered to 60, the GPU summary at 72 is the largest and wins.
    EXPECT_EQ(monitor.peakCoreTemperature(), 72.0);
}

TEST_F(SensorMonitorTest, HIDServicesAloneWithoutAnSMCClient) {
    startDevice();
    const std::size_t cfBaseline = kelvane_cf_live_objects();
    const std::size_t hidBaseline = hidLibraryLiveObjects();
    // Plausible values on the services that must still be skipped: a number
    // or no product, and a service of another usage.
    for (const char* pin : {"hid-pin 1 50", "hid-pin 2 52", "hid-pin 3 66", "hid-pin 4 54", "hid-pin 5 40",
                            "hid-pin 6 30", "hid-pin 11 99", "hid-pin 12 99", "hid-pin 13 99"})
        ctl(pin);
    {
        // A null client means HID services only. The soc_die value of 52 is the mean of services
        // 1, 2 and 4 (50, 52, 54). cpu_peak comes from service 3 alone.
        SensorMonitor monitor(nullptr);
        const std::vector<TemperatureReading> expected = {
            {"cpu_peak", "CPU Peak", SensorCategory::cpu, 66, 1},
            {"cpu_avg", "CPU Average", SensorCategory::cpu, 66, 1},
            {"soc_die", "SoC / PMU Die", SensorCategory::soc, 52, 3},
            {"ssd_temp", "SSD / NAND", SensorCategory::storage, 40, 1},
            {"battery_temp", "Battery", SensorCategory::battery, 30, 1},
        };
        EXPECT_EQ(monitor.readAllSensors(), expected);
        EXPECT_EQ(kelvane_cf_live_objects(), cfBaseline);
        EXPECT_EQ(hidLibraryLiveObjects(), hidBaseline + 1) << "only the client stays";

        // Without a CPU service the SoC values stand in for the CPU.
        ctl("hid-remove 3");
        const std::vector<TemperatureReading> fallback = {
            {"cpu_peak", "CPU Peak", SensorCategory::cpu, 54, 3},
            {"cpu_avg", "CPU Average", SensorCategory::cpu, 52, 3},
            {"soc_die", "SoC / PMU Die", SensorCategory::soc, 52, 3},
            {"ssd_temp", "SSD / NAND", SensorCategory::storage, 40, 1},
            {"battery_temp", "Battery", SensorCategory::battery, 30, 1},
        };
        EXPECT_EQ(monitor.readAllSensors(), fallback);
        EXPECT_EQ(monitor.peakCoreTemperature(), 54.0);
    }
    EXPECT_EQ(kelvane_cf_live_objects(), cfBaseline);
    EXPECT_EQ(hidLibraryLiveObjects(), hidBaseline);
}

TEST_F(SensorMonitorTest, NoHIDWhenTheLibraryIsMissingOrIncomplete) {
    startDevice();
    const std::size_t cfBaseline = kelvane_cf_live_objects();
    // Covers both a library file that does not exist and one built without the event-copy
    // function; either leaves the monitor with no HID.
    for (const std::string& path : {std::string(dir_.path() / "missing.so"), std::string(KELVANE_IOHID_NO_COPY_EVENT_PATH)}) {
        SensorMonitor hidOnly(nullptr, path);
        EXPECT_TRUE(hidOnly.readAllSensors().empty()) << path;
        EXPECT_EQ(hidOnly.peakCoreTemperature(), std::nullopt) << path;

        // The SMC keys are still read.
        SensorMonitor withSMC(client(), path);
        const auto readings = withSMC.readAllSensors();
        ASSERT_EQ(readings.size(), 10u) << path;
        // 15 is the 10 Tp keys plus 5 CPU TC keys. Without HID, the PMU tdev1 value that made it
        // 16 in the rich profile is missing.
        EXPECT_EQ(readings[0].sampleCount, 15) << "no HID value joins the CPU keys";
    }
    EXPECT_EQ(kelvane_cf_live_objects(), cfBaseline);
}

TEST_F(SensorMonitorTest, AClientThatCouldNotBeCreatedIsNotRetried) {
    const std::size_t hidBaseline = hidLibraryLiveObjects();
    // The device does not exist yet, so no HID client can be made here. Starting the device
    // afterwards must not lead to a second attempt, which the unchanged HID count confirms.
    SensorMonitor monitor(nullptr);  // no device yet
    startDevice();
    EXPECT_TRUE(monitor.readAllSensors().empty());
    EXPECT_EQ(monitor.peakCoreTemperature(), std::nullopt);
    EXPECT_EQ(hidLibraryLiveObjects(), hidBaseline);
}

}  // namespace
}  // namespace kelvane
