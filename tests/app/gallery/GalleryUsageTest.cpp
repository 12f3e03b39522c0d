// kelvane-gallery's arguments: an option is never taken for the folder to
// draw into; asking for help prints the usage and the sheets to pick from.
// Its pictures are the same on every run, turning fans and spinners too.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/Process.hpp"
#include "support/TempDir.hpp"

namespace kelvane::test {
namespace {

Process::Result gallery(const TempDir& cwd, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), KELVANE_GALLERY_PATH);
    ProcessOptions options;
    options.workingDirectory = cwd.path().string();
    options.env["QT_QPA_PLATFORM"] = "offscreen";
    // Only a guard against a hang: a run of two sheets takes some 13 s on an
    // idle core and many times that on a loaded runner.
    return Process::run(std::move(arguments), options, std::chrono::seconds(240));
}

bool isEmptyFolder(const std::filesystem::path& path) {
    return std::filesystem::is_empty(path);
}

TEST(GalleryUsage, AnOptionPrintsTheUsageAndTheSheetsAndDrawsNothing) {
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        bool onStdout;
    } cases[] = {
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{"pictures", "--help"}, 0, true},
        {{"--colour"}, 2, false},
        {{"-x", "tour"}, 2, false},
        {{}, 2, false},
    };
    for (const auto& c : cases) {
        std::string shown;
        for (const std::string& argument : c.arguments) shown += argument + " ";
        SCOPED_TRACE(shown);
        TempDir cwd;
        const Process::Result result = gallery(cwd, c.arguments);
        ASSERT_TRUE(result.status);
        EXPECT_TRUE(result.status->exitedWith(c.exitCode));
        const std::string& usage = c.onStdout ? result.out : result.err;
        EXPECT_NE(usage.find("usage: kelvane-gallery <folder> [sheet ...]\n"), std::string::npos) << usage;
        // The sheets to choose from, one a line, in name order.
        const auto kit = usage.find("\n  kit\n");
        const auto managerChart = usage.find("\n  manager-chart\n");
        const auto tour = usage.find("\n  tour\n");
        EXPECT_NE(kit, std::string::npos) << usage;
        EXPECT_LT(kit, managerChart);
        EXPECT_LT(managerChart, tour);
        EXPECT_TRUE(isEmptyFolder(cwd.path())) << "no folder named after an option, no pictures";
    }
}

std::string contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The daemon card's busy states show spinners; the open panels turn their fans.
TEST(GalleryPictures, TwoRunsDrawTheSameBytes) {
    TempDir cwd;
    for (const char* run : {"first", "second"}) {
        const Process::Result result = gallery(cwd, {run, "settings-daemon", "popover-panels"});
        ASSERT_TRUE(result.status);
        ASSERT_TRUE(result.status->exitedWith(0)) << result.err;
    }
    int pictures = 0;
    for (const auto& entry : std::filesystem::directory_iterator(cwd / "first")) {
        SCOPED_TRACE(entry.path().filename().string());
        const auto again = cwd / "second" / entry.path().filename();
        ASSERT_TRUE(std::filesystem::exists(again));
        EXPECT_TRUE(contents(entry.path()) == contents(again)) << "the picture differs between runs";
        ++pictures;
    }
    EXPECT_EQ(pictures, 16 + 32);
}

}  // namespace
}  // namespace kelvane::test
