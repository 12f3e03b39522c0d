// kelvane-gallery's arguments: an option is never taken for the folder to
// draw into; asking for help prints the usage and the sheets to pick from.
#include <filesystem>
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
    return Process::run(std::move(arguments), options, std::chrono::seconds(60));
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

}  // namespace
}  // namespace kelvane::test
