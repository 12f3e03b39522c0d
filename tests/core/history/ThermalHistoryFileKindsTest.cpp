// What sits at the history file's path need not be a file we wrote: a FIFO,
// a device or something huge must neither block nor swamp the reader.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "HistoryTestSupport.hpp"
#include "support/TempDir.hpp"

namespace kelvane {
namespace {

using test::at;
using test::kNoon;
using test::reading;

class HistoryFileKinds : public testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path folder = dir.path() / "Kelvane";
    std::filesystem::path file = folder / "thermal-history-v1.json";
    std::filesystem::path aside = folder / "thermal-history-v1.json.unreadable-20231115T120000Z";

    std::unique_ptr<ThermalHistoryStore> makeStore() {
        return std::make_unique<ThermalHistoryStore>(folder, [] { return at(kNoon); },
                                                     std::make_shared<SerialQueue>("history-kinds-test"));
    }

    // Loads what is at the path, records a minute and saves it.
    void loadRecordAndSave() {
        auto store = makeStore();
        store->loadFromDisk(at(kNoon));
        EXPECT_EQ(store->totalBucketCount(), 0);
        store->record({reading("cpu_peak", 50)}, {}, at(kNoon));
        store->persistImmediatelySync();
    }

    // The saved file is ours again and loads.
    void expectFreshFile() {
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
        EXPECT_TRUE(makeStore()->loadFromBytes(test::readFile(file), at(kNoon)));
    }
};

TEST_F(HistoryFileKinds, AFifoIsSetAsideWithoutBlocking) {
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    loadRecordAndSave();
    EXPECT_EQ(std::filesystem::status(aside).type(), std::filesystem::file_type::fifo);
    expectFreshFile();
}

TEST_F(HistoryFileKinds, ALinkToADeviceIsSetAsideUnread) {
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink("/dev/zero", file);
    loadRecordAndSave();
    EXPECT_TRUE(std::filesystem::is_symlink(aside));
    EXPECT_EQ(std::filesystem::read_symlink(aside), "/dev/zero");
    expectFreshFile();
}

TEST_F(HistoryFileKinds, AFileBeyondSixteenMegabytesIsSetAside) {
    // Valid JSON throughout: only its size rules it out.
    const std::string huge = R"({"v":1,"b":0,"k":[],"m":[],"w":[]})" + std::string(16 * 1024 * 1024, ' ');
    test::writeFile(file, huge);
    loadRecordAndSave();
    EXPECT_EQ(std::filesystem::file_size(aside), huge.size());
    expectFreshFile();
}

TEST_F(HistoryFileKinds, ALinkToARegularFileIsReadThroughIt) {
    const auto elsewhere = dir.path() / "elsewhere.json";
    {
        auto store = std::make_unique<ThermalHistoryStore>(dir.path() / "other", [] { return at(kNoon); },
                                                           std::make_shared<SerialQueue>("history-kinds-source"));
        store->record({reading("cpu_peak", 50)}, {}, at(kNoon));
        test::writeFile(elsewhere, store->encodedData());
    }
    std::filesystem::create_directories(folder);
    std::filesystem::create_symlink(elsewhere, file);
    auto store = makeStore();
    store->loadFromDisk(at(kNoon + 60));
    EXPECT_EQ(store->minuteBucketCount(), 1);
}

}  // namespace
}  // namespace kelvane
