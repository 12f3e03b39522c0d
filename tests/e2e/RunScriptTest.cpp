// scripts/run's pieces: the line on the fans it ends with, for each state
// the device's fans can be in.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/Process.hpp"
#include "support/TempDir.hpp"
#include "support/VirtualDevice.hpp"

namespace kelvane::test {
namespace {

namespace fs = std::filesystem;

const fs::path kScripts = fs::path(KELVANE_SOURCE_DIR) / "scripts";

struct FansCase {
    const char* profile;                // nullptr: no device answers
    std::vector<std::string> commands;  // to the device's control channel first
    std::string line;
};

TEST(RunScriptFans, SummaryCountsEveryFanTheSystemControlsAsAutomatic) {
    const FansCase cases[] = {
        {"mode-keys", {}, "fans: automatic (2 of 2)"},
        // This Mac's fans at rest read mode 3: the system's until the thermal unlock.
        {"ftst-unlock", {}, "fans: automatic (2 of 2)"},
        {"ftst-unlock", {"pin F1md 1"}, "fans: NOT all automatic (1 of 2): fan 1 manual"},
        {"mode-keys", {"pin F0Md 2"}, "fans: NOT all automatic (1 of 2): fan 0 legacyForced"},
        {"forced-mask", {"pin FS! 5"}, "fans: NOT all automatic (1 of 3): fan 0 manual, fan 2 manual"},
        {"mode-keys", {"fail F0Md read 132"}, "fans: NOT all automatic (1 of 2): fan 0 unknown"},
        {"fanless", {}, "fans: none on this device"},
        {nullptr, {}, "fans: the device did not answer"},
    };
    for (const FansCase& c : cases) {
        SCOPED_TRACE(std::string(c.profile ? c.profile : "no device") + " " +
                     (c.commands.empty() ? "" : c.commands.front()));
        TempDir dir;
        std::optional<VirtualDevice> device;
        ProcessOptions options;
        options.env["KELVANE_ROOT"] = dir.path().string();
        if (c.profile) {
            device.emplace(dir.path(), c.profile);
            for (const std::string& command : c.commands) ASSERT_EQ(device->ctl(command)["ok"], true) << command;
            options = device->processOptions();
        }
        const Process::Result summary = Process::run({(kScripts / "fans-summary").string(), KELVANE_CLI_PATH}, options);
        ASSERT_TRUE(summary.status);
        EXPECT_EQ(summary.out, c.line + "\n");
    }
}

}  // namespace
}  // namespace kelvane::test
