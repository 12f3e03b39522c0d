// The application's folders stand in one order, each knowing only the ones
// below it: a folder that includes one above it (or beside it on the same
// level) fails here with the include line.
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Lowest first. Folders on one level do not include each other.
const std::map<std::string, int> kLevels = {
    {"text", 0},    {"installer", 0}, {"theme", 1},      {"state", 2}, {"history", 3},
    {"popover", 4}, {"manager", 4},   {"onboarding", 4}, {"shell", 5}, {"gallery", 6},
};

TEST(FolderOrder, NoFolderIncludesOneAboveItOrBesideIt) {
    const fs::path app = fs::path(KELVANE_SOURCE_DIR) / "app";
    const std::regex include(R"re(^\s*#\s*include\s+"([a-z_]+)/([^"]+)")re");
    std::vector<std::string> wrong;
    int checked = 0;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(app)) {
        const fs::path file = entry.path();
        if (!entry.is_regular_file() || (file.extension() != ".cpp" && file.extension() != ".hpp")) continue;
        const std::string folder = fs::relative(file, app).begin()->string();
        ASSERT_TRUE(kLevels.count(folder)) << "a folder without a level: app/" << folder;
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            std::smatch match;
            if (!std::regex_search(line, match, include)) continue;
            const std::string target = match[1];
            // "history/..." may also name the core library's folder.
            if (target == folder || !kLevels.count(target) || !fs::exists(app / target / match[2].str())) continue;
            ++checked;
            if (kLevels.at(target) >= kLevels.at(folder))
                wrong.push_back(fs::relative(file, app).string() + ":" + std::to_string(number) + ": " + line);
        }
    }
    EXPECT_GT(checked, 100) << "the walk found too few includes across folders to mean anything";
    for (const std::string& line : wrong) ADD_FAILURE() << line;
}

}  // namespace
