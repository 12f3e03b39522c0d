/*
 * Tests for saving thermal history to disk and loading it back. The format is a compact JSON
 * object: version "v", base time "b" in seconds, sensor column ids "k", and rows of integers for
 * minute buckets "m" and archive buckets "w". Each row holds minutes after the base, the average,
 * maximum and minimum in tenths of a degree, the fan speed, then one cell per column. Writes run
 * on a shared SerialQueue, so tests drain it or call the synchronous write before they read the
 * file. Loading checks the whole file first, then each row. A file that cannot be read is renamed
 * aside before it is replaced.
 */
#include <cmath>
#include <set>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "HistoryTestSupport.hpp"
#include "history/ThermalHistoryDiskPayload.hpp"
#include "support/TempDir.hpp"

namespace kelvane {
namespace {

using test::archiveBucket;
using test::at;
using test::kNoon;
using test::minuteBucket;
using test::reading;

// Each test gets a fresh temporary folder whose history subfolder does not exist yet, so any file
// the tests find was made by the store itself.
class HistoryFile : public testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path folder = dir.path() / "Kelvane";
    std::filesystem::path file = folder / "thermal-history-v1.json";
    // The test keeps this queue as well as the store, so it can block it or drain it to control
    // when background writes reach the disk.
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("history-test");

    std::unique_ptr<ThermalHistoryStore> makeStore() {
        // The clock is fixed at noon, so every timestamp the store takes from it, such as the
        // suffix on a set-aside file, is the same on every run.
        return std::make_unique<ThermalHistoryStore>(folder, [] { return at(kNoon); }, queue);
    }

    // Starts a store on the file as it stands and saves one recorded minute.
    std::unique_ptr<ThermalHistoryStore> loadRecordAndSave() {
        auto store = makeStore();
        store->loadFromDisk(at(kNoon));
        store->record({reading("cpu_peak", 50)}, {}, at(kNoon));
        store->persistImmediatelySync();
        return store;
    }

    // A file whose base is noon, so a row's first element is minutes after it.
    void writeHistory(const std::string& columns, const std::string& minuteRows, const std::string& archiveRows) {
        // Column, minute and archive text is pasted into the JSON as it is, so callers pass
        // comma-separated elements without the outer brackets.
        test::writeFile(file, "{\"v\":1,\"b\":" + std::to_string(kNoon) + ",\"k\":[" + columns + "],\"m\":[" +
                                  minuteRows + "],\"w\":[" + archiveRows + "]}");
    }
};

TEST_F(HistoryFile, WritesTheCompactFormatExactly) {
    // An empty store writes a base of 0 and empty lists.
    auto store = makeStore();
    EXPECT_EQ(store->encodedData(), R"({"v":1,"b":0,"k":[],"m":[],"w":[]})");

    // One bucket at 1700000040 is its own base, so its row starts with 0; 45.6 becomes 456 tenths,
    // the speed 1850 stays as it is, and the columns follow the id order cpu_peak, gpu_avg.
    store->replaceBucketsForPreview(
        {ThermalHistoryBucket(1700000040, 60, 45.6, 47.0, 44.1, 1850, {{"cpu_peak", 47.0}, {"gpu_avg", 40.2}})}, {});
    EXPECT_EQ(store->encodedData(),
              R"({"v":1,"b":1700000040,"k":["cpu_peak","gpu_avg"],"m":[[0,456,470,441,1850,470,402]],"w":[]})");

    // The base is the oldest time of both lists; -1 marks a missing sensor.
    store->replaceBucketsForPreview(
        {minuteBucket(1700000040, 50.5, 1200, {{"gpu_avg", 40}}), minuteBucket(1700000160, 51, 1300)},
        {ThermalHistoryBucket(1699999200, 900, 44.4, 49.9, 40.05, 1100.5, {{"ssd_temp", 35.25}})});
    // Minute 1700000040 is (1700000040 - 1699999200) / 60 = 14 minutes after the archive base, and
    // 1700000160 is 16. The archive values come out as 401, 1101 and 353 because the bucket has
    // already rounded 40.05, 1100.5 and 35.25 when it was built.
    EXPECT_EQ(store->encodedData(),
              R"({"v":1,"b":1699999200,"k":["gpu_avg","ssd_temp"],)"
              R"("m":[[14,505,505,505,1200,400,-1],[16,510,510,510,1300,-1,-1]],)"
              R"("w":[[0,444,499,401,1101,-1,353]]})");
}

TEST_F(HistoryFile, WritesOnlyIntegersForAnyBucketValue) {
    auto store = makeStore();
    // Values that are finite but huge are kept by the bucket and clamped when written, so every
    // cell still parses as a JSON integer.
    store->replaceBucketsForPreview({ThermalHistoryBucket(kNoon, 60, 1e308, -1e308, NAN, 3e38, {})}, {});
    const auto payload = nlohmann::json::parse(store->encodedData());
    for (const auto& cell : payload["m"][0]) EXPECT_TRUE(cell.is_number_integer()) << cell;
    // ±1e308 and the speed 3e38 come out as ±2^53, and NaN comes out as 0 because the bucket turns
    // non-finite temperatures into 0.
    EXPECT_EQ(payload["m"][0], nlohmann::json::parse("[0,9007199254740992,-9007199254740992,0,9007199254740992]"));
}

TEST_F(HistoryFile, TheReaderGivesBackWhatTheWriterWrote) {
    auto writer = makeStore();
    std::vector<ThermalHistoryBucket> minutes, archive;
    // Thirty minute buckets that step back from noon, with some values that need rounding, so the
    // round trip also checks the tenths encoding.
    for (int i = 0; i < 30; ++i)
        minutes.push_back(ThermalHistoryBucket(kNoon - 60 * i, 60, 40 + i * 0.1, 45.5, 38.2, 1500 + i,
                                               {{"cpu_peak", 45.5}, {"gpu_avg", 30 + i * 0.3}}));
    for (int i = 0; i < 20; ++i)
        archive.push_back(ThermalHistoryBucket(kNoon - 2 * 86400 - 900 * i, 900, 55.5, 70, 41.3, 2100,
                                               {{"ssd_temp", 33.3}}));
    writer->replaceBucketsForPreview(minutes, archive);
    // This record adds the minute after noon on top of the preview data before the synchronous
    // write.
    writer->record({reading("cpu_peak", 42)}, {}, at(kNoon + 60));
    writer->persistImmediatelySync();

    auto reader = makeStore();
    // A fresh store that reads the file must rebuild the same buckets, and encoding them again
    // must give the bytes that are on disk.
    reader->loadFromDisk(at(kNoon + 90));
    EXPECT_EQ(reader->minuteBucketsSnapshot(), writer->minuteBucketsSnapshot());
    EXPECT_EQ(reader->archiveBucketsSnapshot(), writer->archiveBucketsSnapshot());
    EXPECT_EQ(reader->encodedData(), test::readFile(file));
}

TEST_F(HistoryFile, KeepsTwelveColumnsAndLosesTheLargestId) {
    auto store = makeStore();
    std::map<std::string, double> first, second;
    // Twelve ids, s11 to s22, fill every column. s99 sorts after all of them, so it is the
    // thirteenth id and gets no column.
    for (int i = 11; i <= 22; ++i) first[std::string("s").append(std::to_string(i))] = 50;
    second["s99"] = 60;
    store->replaceBucketsForPreview({minuteBucket(kNoon - 60, 50, 0, first), minuteBucket(kNoon, 50, 0, second)}, {});
    const auto payload = nlohmann::json::parse(store->encodedData());
    EXPECT_EQ(payload["k"].size(), 12u);
    // Five fixed cells plus twelve sensor cells make 17.
    EXPECT_EQ(payload["m"][1].size(), 17u);
    ASSERT_TRUE(store->loadFromBytes(store->encodedData(), at(kNoon)));
    // Once read back, the second bucket has lost its only sensor, because s99 was never written.
    EXPECT_TRUE(store->minuteBucketsSnapshot()[1].sensorTemps().empty());
}

// A week of minutes and archive slots with sensors coming and going, more
// than 12 ids in all, values the file cannot hold and a speed that is NaN.
void fillVariedWeek(ThermalHistoryStore& store) {
    // A day of minute buckets and 576 archive slots for the six days before it, built to push the
    // writer through its edge cases.
    std::vector<ThermalHistoryBucket> minutes, archive;
    for (int i = 0; i < 1440; ++i) {
        std::map<std::string, double> sensors;
        for (int k = 0; k < 16; ++k) {
            // Each (i + k) % 7 == 0 pair is skipped, so sensors drop out of some minutes. The id
            // index (k * 7 + i / 300) % 19 moves every 300 minutes, which spreads 19 ids over the
            // day.
            if ((i + k) % 7 == 0) continue;
            // Sensor k == 3 gets 200 added, which takes it above the 130 °C limit, so the bucket
            // drops it.
            sensors["id" + std::to_string((k * 7 + i / 300) % 19)] = 30 + std::fmod(i * 0.37 + k, 100) + (k == 3 ? 200 : 0);
        }
        minutes.push_back(ThermalHistoryBucket(kNoon - 60 * (1439 - i), 60, 40 + std::sin(i) * 20, 70.05, 20.25,
                                               1800.5 + i, sensors));
    }
    for (int i = 0; i < 576; ++i) {
        std::map<std::string, double> sensors;
        // cpu_peak is missing in every third archive slot, ssd_temp in every fifth, and the fan
        // speed is NaN where i % 4 == 0.
        if (i % 3) sensors["cpu_peak"] = 50 + i * 0.05;
        if (i % 5) sensors["ssd_temp"] = 44.44;
        archive.push_back(
            ThermalHistoryBucket(kNoon - 86400 - 900 * (576 - i), 900, 55, 60, 50, i % 4 ? 2000 : NAN, sensors));
    }
    store.replaceBucketsForPreview(minutes, archive);
}

// The file as the format describes it, built from the buckets one value at a
// time with a JSON library.
std::string expectedFile(const ThermalHistoryStore& store) {
    // The reference assumes both snapshots are non-empty and oldest first, because it takes
    // front() as the earliest time of each list.
    const auto minutes = store.minuteBucketsSnapshot();
    const auto archive = store.archiveBucketsSnapshot();
    std::set<std::string> ids;
    for (const auto* list : {&minutes, &archive})
        for (const auto& bucket : *list)
            for (const auto& [id, value] : bucket.sensorTemps()) ids.insert(id);
    nlohmann::json columns = nlohmann::json::array();
    // std::set iterates in sorted order, so the columns are the twelve ids that sort lowest, as
    // the writer is expected to choose them.
    for (const auto& id : ids)
        if (columns.size() < 12) columns.push_back(id);
    const std::int64_t base = std::min(minutes.front().timestamp(), archive.front().timestamp());
    const auto rows = [&](const std::vector<ThermalHistoryBucket>& buckets) {
        nlohmann::json list = nlohmann::json::array();
        for (const auto& bucket : buckets) {
            // (timestamp - base) / 60 gives whole minutes, which assumes every bucket starts on a
            // minute boundary of the base. Temperatures are multiplied by ten and rounded, and the
            // speed is only rounded.
            nlohmann::json row = {(bucket.timestamp() - base) / 60, std::llround(bucket.primaryAvg() * 10),
                                  std::llround(bucket.primaryMax() * 10), std::llround(bucket.primaryMin() * 10),
                                  std::llround(bucket.fanAvgRPM())};
            for (const auto& column : columns) {
                const auto value = bucket.sensorTemp(column.get<std::string>());
                // A sensor with no column value is written as -1; that marker is only safe because
                // the bucket already drops negative temperatures.
                row.push_back(value ? std::llround(*value * 10) : -1);
            }
            list.push_back(row);
        }
        return list.dump();
    };
    return "{\"v\":1,\"b\":" + std::to_string(base) + ",\"k\":" + columns.dump() + ",\"m\":" + rows(minutes) +
           ",\"w\":" + rows(archive) + "}";
}

TEST_F(HistoryFile, WritesAFullWeekValueByValue) {
    auto store = makeStore();
    fillVariedWeek(*store);
    // The writer's bytes must match the reference built one value at a time, byte for byte, down
    // to the order of the JSON members.
    const std::string bytes = store->encodedData();
    EXPECT_EQ(bytes, expectedFile(*store));

    // Read back, it is written again byte for byte; loaded buckets with the
    // same sensors share one id list.
    auto reader = makeStore();
    ASSERT_TRUE(reader->loadFromBytes(bytes, at(kNoon)));
    EXPECT_EQ(reader->encodedData(), bytes);
    const auto minutes = reader->minuteBucketsSnapshot();
    // Minutes 1 and 8 differ by 7 and fall in the same 300-minute band, so the skip pattern and
    // the ids match and both have the same sensor set.
    EXPECT_EQ(minutes[1].sensorIDs(), minutes[8].sensorIDs());
}

// The quick reader takes the writer's form and leaves everything else to the
// full JSON reader; where it reads a text, both read the same.
TEST(HistoryFileScanner, AgreesWithTheFullReader) {
    // The text exactly as the writer produces it; it must be scanned and must decode to columns a
    // and b and the seven cells checked at the end.
    const std::string written = R"({"v":1,"b":1700049600,"k":["a","b"],"m":[[0,500,510,490,1000,455,-1]],"w":[]})";
    struct Case {
        std::string text;
        bool scanned;
    };
    // Cases marked true are ones the scanner must accept: extra whitespace, members in another
    // order, -0, short or empty rows and an 18-digit negative cell. Cases marked false must send
    // the text to the full reader. They cover an extra nested member, escapes, a non-ASCII byte,
    // duplicate keys, a 19-digit base, exponents, fractions, leading zeros, trailing text or
    // commas, a missing list, a non-integer version, leading bytes and empty input.
    const Case cases[] = {
        {written, true},
        {" {\n\t\"w\" : [ ] , \"m\":[ [ 0 , 500,510 ,490,1000] ,[]],\"k\":[ ],\"b\":-0,\"v\":1 }\r\n", true},
        {R"({"v":1,"b":-9,"k":[],"m":[[-123456789012345678]],"w":[[1],[2,3]]})", true},
        {R"({"v":1,"b":1,"k":[],"m":[],"w":[],"x":{"y":[1.5,"z"]}})", false},
        {R"({"v":1,"b":1,"k":["a\"b","\u00e9"],"m":[],"w":[]})", false},
        {"{\"v\":1,\"b\":1,\"k\":[\"\xc3\xa9\"],\"m\":[],\"w\":[]}", false},
        {R"({"v":1,"v":2,"b":1,"k":[],"m":[],"w":[]})", false},
        {R"({"v":1,"b":1234567890123456789,"k":[],"m":[],"w":[]})", false},
        {R"({"v":1,"b":1,"k":[],"m":[[1e3]],"w":[]})", false},
        {R"({"v":1,"b":1,"k":[],"m":[[1.0]],"w":[]})", false},
        {R"({"v":1,"b":01,"k":[],"m":[],"w":[]})", false},
        {R"({"v":1,"b":1,"k":[],"m":[],"w":[]} x)", false},
        {R"({"v":1,"b":1,"k":[],"m":[],"w":[],})", false},
        {R"({"v":1,"b":1,"k":[],"m":[]})", false},
        {R"({"v":1,"b":1,"k":[],"m":[[1,]],"w":[]})", false},
        {R"({"v":true,"b":1,"k":[],"m":[],"w":[]})", false},
        {"\xef\xbb\xbf" + written, false},
        {"", false},
    };
    for (const auto& [text, scanned] : cases) {
        SCOPED_TRACE(text);
        const auto quick = scanThermalHistoryPayload(text);
        EXPECT_EQ(quick.has_value(), scanned);
        if (!quick) continue;
        // Whenever the scanner accepts a text, its result must equal the full decoder's, so the
        // fast path can never change what gets loaded.
        EXPECT_EQ(*quick, decodeThermalHistoryPayload(text));
    }
    const auto payload = scanThermalHistoryPayload(written);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->k, (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(payload->m.size(), 1u);
    const auto row = payload->m.row(0);
    EXPECT_EQ(std::vector<std::int64_t>(row.begin(), row.end()),
              (std::vector<std::int64_t>{0, 500, 510, 490, 1000, 455, -1}));
}

TEST_F(HistoryFile, IgnoresAnUnusableFileWhole) {
    const std::string base = std::to_string(kNoon);
    // Each text breaks the format as a whole: a wrong or missing version, a missing list, a
    // fractional or out-of-range base (2^63), a non-integer cell, a non-string column, a row that
    // is not an array, a top-level array, truncated JSON or bytes that are not JSON.
    const std::string rejected[] = {
        R"({"v":2,"b":)" + base + R"(,"k":[],"m":[[0,500,500,500,1000]],"w":[]})",
        R"({"v":1,"b":)" + base + R"(,"k":[],"m":[[0,500,500,500,1000]]})",
        R"({"v":1,"b":1.5,"k":[],"m":[[0,500,500,500,1000]],"w":[]})",
        R"({"v":1,"b":)" + base + R"(,"k":[],"m":[[0,500.5,500,500,1000]],"w":[]})",
        R"({"v":1,"b":)" + base + R"(,"k":[],"m":[[0,"500",500,500,1000]],"w":[]})",
        R"({"v":1,"b":)" + base + R"(,"k":[1],"m":[[0,500,500,500,1000]],"w":[]})",
        R"({"v":1,"b":)" + base + R"(,"k":[],"m":[7],"w":[]})",
        R"({"v":1,"b":9223372036854775808,"k":[],"m":[],"w":[]})",
        R"({"b":)" + base + R"(,"k":[],"m":[],"w":[]})",
        R"([1,2,3])",
        R"({"v":1,"b":)" + base + R"(,"k":[],"m":[[0,500,500,500,1000]],"w":[])",
        "\xff\xfe not json",
    };
    const auto kept = minuteBucket(kNoon - 120, 42);
    for (const auto& bytes : rejected) {
        SCOPED_TRACE(bytes);
        auto store = makeStore();
        // The store already holds one bucket, so the test can see that a rejected load leaves it
        // alone instead of clearing it.
        store->replaceBucketsForPreview({kept}, {});
        EXPECT_FALSE(store->loadFromBytes(bytes, at(kNoon)));
        test::writeFile(file, bytes);
        store->loadFromDisk(at(kNoon));
        // Loading a rejected file from disk must also keep the existing buckets.
        EXPECT_EQ(store->minuteBucketsSnapshot(), std::vector{kept});
    }
}

TEST_F(HistoryFile, AcceptsMembersInAnyOrderAndIgnoresOthers) {
    auto store = makeStore();
    ASSERT_TRUE(store->loadFromBytes(
        R"({"w":[],"x":"extra","m":[[0,500,510,490,1000]],"k":[],"b":)" + std::to_string(kNoon) + R"(,"v":1})",
        at(kNoon)));
    // The extra "x" member is skipped, and row [0,500,510,490,1000] becomes a bucket at the base
    // with an average of 50, a maximum of 51, a minimum of 49 and a speed of 1000.
    EXPECT_EQ(store->minuteBucketsSnapshot(), std::vector{ThermalHistoryBucket(kNoon, 60, 50, 51, 49, 1000, {})});
}

TEST_F(HistoryFile, DropsFailingRowsAlone) {
    // now 12:00:30: N is 12:01, rows may reach 12:03 and go back 7 days.
    struct Row {
        const char* label;
        std::string row;
        bool kept;
    };
    // A row is kept only if it has at least five cells, a maximum of at most 1300 tenths,
    // temperatures that are not negative, a speed that is not negative, and a time no more than
    // three minutes past the current minute. An offset times 60 that overflows 64 bits also
    // rejects the row.
    const Row rows[] = {
        {"four elements", "[1,500,500,500]", false},
        {"maximum 130.1", "[1,500,1301,500,1000]", false},
        {"maximum 130.0", "[1,500,1300,500,1000]", true},
        {"negative minimum", "[1,500,500,-1,1000]", false},
        {"average above 130", "[1,1301,1301,500,1000]", false},
        {"speed -1", "[1,500,500,500,-1]", false},
        {"speed 0", "[1,500,500,500,0]", true},
        {"12:03, two minutes ahead of N", "[3,500,500,500,1000]", true},
        {"12:04, in the future", "[4,500,500,500,1000]", false},
        {"time overflows 64 bits", "[153722867280912930,500,500,500,1000]", false},
        {"minutes far in the past", "[-9223372036854775807,500,500,500,1000]", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // The first row at the base is always valid, so the count is 1 or 2, and a bad second row
        // never takes the good one down with it.
        writeHistory("", "[0,400,400,400,900]," + row.row, "");
        auto store = makeStore();
        store->loadFromDisk(at(kNoon + 30));
        EXPECT_EQ(store->minuteBucketCount(), row.kept ? 2 : 1);
        EXPECT_EQ(store->minuteBucketsSnapshot().front().timestamp(), kNoon);
    }
}

TEST_F(HistoryFile, ReadsSensorCellsByColumn) {
    // Cells map to columns by position: a gets 1301 (out of range, dropped), b gets -1 (missing),
    // a again gets 455 (45.5 °C, the later one wins), c gets 0, and 999 has no column.
    writeHistory(R"("a","b","a","c")", "[0,500,500,500,1000,1301,-1,455,0,999]", "");
    auto store = makeStore();
    store->loadFromDisk(at(kNoon));
    // Column "a" twice: the later wins; 130.1 °C and -1 give nothing; cells
    // beyond the columns are ignored.
    const ThermalHistoryBucket::SensorTemps expected = {{"a", 45.5}, {"c", 0}};
    EXPECT_EQ(store->minuteBucketsSnapshot().at(0).sensorTemps(), expected);

    // The only cell for column a is out of range, and b and c have no cells because the row is
    // short, so the bucket ends up with no sensors.
    writeHistory(R"("a","b","c")", "[0,500,500,500,1000,1301]", "");
    store->loadFromDisk(at(kNoon));
    EXPECT_TRUE(store->minuteBucketsSnapshot().at(0).sensorTemps().empty());
}

TEST_F(HistoryFile, SortsRowsIntoMinutesAndArchiveByAge) {
    const auto row = [](std::int64_t minutes, int tenths) {
        // A row at the given minute offset with one temperature for the average, maximum and
        // minimum, and a speed of 1000.
        return nlohmann::json{minutes, tenths, tenths, tenths, 1000}.dump();
    };
    const std::int64_t day = 1440;
    // Minute rows: two from 25 hours ago, two for the current minute, one
    // five minutes ago. Archive rows: 8 days ago, 2 days ago twice, and one
    // too young for the archive.
    writeHistory("",
                 row(-day - 60, 400) + "," + row(-day - 59, 420) + "," + row(0, 500) + "," + row(0, 510) + "," +
                     row(-5, 450),
                 row(-8 * day, 300) + "," + row(-2 * day, 310) + "," + row(-2 * day, 320) + "," + row(-30, 330));
    auto store = makeStore();
    store->loadFromDisk(at(kNoon));
    const auto minutes = store->minuteBucketsSnapshot();
    ASSERT_EQ(minutes.size(), 2u);
    EXPECT_EQ(minutes[0].timestamp(), kNoon - 300);
    EXPECT_EQ(minutes[1].timestamp(), kNoon);
    EXPECT_DOUBLE_EQ(minutes[1].primaryAvg(), 51);  // the later row of the same minute

    const auto archive = store->archiveBucketsSnapshot();
    ASSERT_EQ(archive.size(), 2u);
    EXPECT_EQ(archive[0].timestamp(), kNoon - 2 * 86400);
    EXPECT_DOUBLE_EQ(archive[0].primaryAvg(), 32);  // the later archive row
    // The two rows of 25 hours ago regrouped into their 15-minute slot.
    EXPECT_EQ(archive[1].timestamp(), kNoon - 86400 - 3600);
    EXPECT_EQ(archive[1].spanSeconds(), 900);
    // 40 and 42 °C from the two old minutes fall in the same 15-minute slot, which starts one hour
    // before the day limit, and average to 41.
    EXPECT_DOUBLE_EQ(archive[1].primaryAvg(), 41);
}

TEST_F(HistoryFile, MovesTheSurplusOfMinuteRowsToTheArchive) {
    std::string rows;
    // 1443 rows from -1439 to +3 minutes; at 12:00:30 all of them are valid, since +3 is the
    // furthest a row may be ahead.
    for (int minute = -1439; minute <= 3; ++minute) rows += (rows.empty() ? "[" : ",[") + std::to_string(minute) + ",500,500,500,1000]";
    writeHistory("", rows, "");
    auto store = makeStore();
    store->loadFromDisk(at(kNoon + 30));
    // Only the newest 1440 are kept, so the front row is the one at -1436. The three oldest rows
    // are merged into one archive slot.
    EXPECT_EQ(store->minuteBucketCount(), 1440);
    EXPECT_EQ(store->minuteBucketsSnapshot().front().timestamp(), kNoon - 1436 * 60);
    EXPECT_EQ(store->archiveBucketCount(), 1);
}

TEST_F(HistoryFile, LoadingLeavesTheStoreCleanAndResumable) {
    writeHistory("", "[0,500,500,500,1000]", "");
    auto store = makeStore();
    // The reading recorded before loading marks the store dirty. Loading must clear that, which is
    // why the persist after it writes nothing.
    store->record({reading("cpu_peak", 70)}, {}, at(kNoon - 600));
    store->loadFromDisk(at(kNoon));
    std::filesystem::remove(file);
    store->persistImmediatelySync();
    // The removed file is not written again, which shows that the loaded store counts as having no
    // unsaved changes.
    EXPECT_FALSE(std::filesystem::exists(file));

    // A reading in the loaded minute merges into that bucket instead of starting a new one, so
    // record returns false and the average becomes (50 + 60) / 2 = 55.
    EXPECT_FALSE(store->record({reading("cpu_peak", 60)}, {}, at(kNoon + 30)));
    EXPECT_DOUBLE_EQ(store->minuteBucketsSnapshot().back().primaryAvg(), 55);
}

TEST_F(HistoryFile, KeepsAnUnreadableFileUnderAnotherName) {
    // A newer version, a fractional speed and truncated JSON: each is a file the loader refuses,
    // so it must be kept rather than overwritten.
    const std::string unreadable[] = {
        R"({"v":2,"b":0,"k":[],"m":[],"w":[],"newer":true})",
        R"({"v":1,"b":0,"k":[],"m":[[0,500,500,500,10.5]],"w":[]})",
        "{\"v\":1,\"b\":0,",
    };
    for (const auto& bytes : unreadable) {
        SCOPED_TRACE(bytes);
        // The folder is cleared for each case, so the entry count only sees files this case made.
        std::filesystem::remove_all(folder);
        test::writeFile(file, bytes);
        auto store = loadRecordAndSave();
        store->record({reading("cpu_peak", 50)}, {}, at(kNoon + 60));
        store->persistImmediatelySync();

        const auto names = test::folderEntries(folder);
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[0], "thermal-history-v1.json");
        // The set-aside copy keeps the original name plus ".unreadable-" and a timestamp from the
        // fixed clock, so the name is the same on every run.
        EXPECT_EQ(names[1], "thermal-history-v1.json.unreadable-20231115T120000Z");
        EXPECT_EQ(test::readFile(folder / names[1]), bytes);
        EXPECT_TRUE(makeStore()->loadFromBytes(test::readFile(file), at(kNoon + 60)));
    }
}

TEST_F(HistoryFile, SetsAsideUnderAFreshNameAndOnlyWhenUnreadable) {
    // A set-aside file with this name already exists, so the next one must get a "-2" suffix and
    // leave the older one alone.
    test::writeFile(folder / "thermal-history-v1.json.unreadable-20231115T120000Z", "older");
    test::writeFile(file, "garbage");
    loadRecordAndSave();
    EXPECT_EQ(test::readFile(folder / "thermal-history-v1.json.unreadable-20231115T120000Z"), "older");
    EXPECT_EQ(test::readFile(folder / "thermal-history-v1.json.unreadable-20231115T120000Z-2"), "garbage");

    // A usable file and an empty one are simply replaced.
    for (const std::string& bytes : {std::string(R"({"v":1,"b":0,"k":[],"m":[],"w":[]})"), std::string()}) {
        std::filesystem::remove_all(folder);
        test::writeFile(file, bytes);
        loadRecordAndSave();
        EXPECT_EQ(test::folderEntries(folder), std::vector<std::string>{"thermal-history-v1.json"});
    }
}

TEST_F(HistoryFile, SetsAsideWhatCannotBeReadAtAll) {
    // A folder where the file should be opens but cannot be read.
    std::filesystem::create_directories(file / "inside");
    loadRecordAndSave();
    const auto aside = folder / "thermal-history-v1.json.unreadable-20231115T120000Z";
    EXPECT_TRUE(std::filesystem::is_directory(aside / "inside"));
    EXPECT_TRUE(makeStore()->loadFromBytes(test::readFile(file), at(kNoon)));
}

TEST_F(HistoryFile, PersistsWhenChangedAndTheIntervalHasPassed) {
    auto store = makeStore();
    // Nothing has been recorded, so persistIfNeeded queues no write.
    store->persistIfNeeded(at(kNoon), 300);
    queue->drain();
    EXPECT_FALSE(std::filesystem::exists(file)) << "nothing changed";

    store->record({reading("cpu_peak", 50)}, {}, at(kNoon));
    // The first write happens at once because the last save time starts in the distant past.
    store->persistIfNeeded(at(kNoon), 300);  // the first snapshot follows the distant past
    queue->drain();
    ASSERT_TRUE(std::filesystem::exists(file));
    const auto first = test::readFile(file);

    store->record({reading("cpu_peak", 60)}, {}, at(kNoon + 60));
    // 299 s after the last save is still inside the 300 s interval, so the file keeps its first
    // content.
    store->persistIfNeeded(at(kNoon + 299), 300);
    queue->drain();
    EXPECT_EQ(test::readFile(file), first);

    // At exactly 300 s the interval has passed, and the queued write stores the current encoding.
    store->persistIfNeeded(at(kNoon + 300), 300);
    queue->drain();
    EXPECT_EQ(test::readFile(file), store->encodedData());
    EXPECT_NE(test::readFile(file), first);
}

TEST_F(HistoryFile, TheQuitWriteLandsAfterQueuedBackgroundWrites) {
    auto store = makeStore();
    std::promise<void> release;
    // Hold the queue so the background write below waits behind this task.
    queue->async([gate = release.get_future().share()] { gate.wait(); });

    store->record({reading("cpu_peak", 50)}, {}, at(kNoon));
    store->persistIfNeeded(at(kNoon), 300);
    store->record({reading("cpu_peak", 60)}, {}, at(kNoon + 60));
    const auto latest = store->encodedData();

    std::atomic<bool> returned = false;
    std::thread quitting([&] {
        store->persistImmediatelySync();
        returned = true;
    });
    // After 50 ms the quitting thread should still be blocked behind the gate; the check is a
    // timing check, not a proof.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(returned) << "the quit write must wait for the queued write";
    release.set_value();
    quitting.join();
    // The file ends with the latest encoding, including the second reading, so the synchronous
    // write was ordered after the queued one.
    EXPECT_EQ(test::readFile(file), latest);
}

TEST_F(HistoryFile, AFailedWriteIsDroppedAndNothingIsWrittenWithoutAFolder) {
    test::writeFile(dir.path() / "blocker", "x");
    // The folder path runs through a regular file, so it cannot be created. The write fails
    // quietly and the blocker file is left as it was.
    ThermalHistoryStore blocked(dir.path() / "blocker" / "Kelvane", [] { return at(kNoon); }, queue);
    blocked.record({reading("cpu_peak", 50)}, {}, at(kNoon));
    blocked.persistImmediatelySync();
    EXPECT_EQ(test::readFile(dir.path() / "blocker"), "x");

    // With no folder the store works only in memory: it has no persistence path, and persisting or
    // loading leaves both the disk and its one bucket unchanged.
    ThermalHistoryStore memoryOnly(std::nullopt, [] { return at(kNoon); }, queue);
    EXPECT_FALSE(memoryOnly.persistenceURL());
    memoryOnly.record({reading("cpu_peak", 50)}, {}, at(kNoon));
    memoryOnly.persistIfNeeded(at(kNoon), 0);
    memoryOnly.persistImmediatelySync();
    memoryOnly.loadFromDisk(at(kNoon));
    EXPECT_EQ(memoryOnly.minuteBucketCount(), 1);
    EXPECT_EQ(test::folderEntries(dir.path()), std::vector<std::string>{"blocker"});
}

TEST(ThermalHistoryStorePaths, FileLivesInTheGivenFolder) {
    ThermalHistoryStore store(std::filesystem::path("/some/folder"));
    // The history file name is joined onto the given folder, and defaultFolder appends the app's
    // folder name to a base path, or gives nullopt when there is none.
    EXPECT_EQ(store.persistenceURL(), std::filesystem::path("/some/folder/thermal-history-v1.json"));
    EXPECT_EQ(ThermalHistoryStore::defaultFolder(std::filesystem::path("/support")),
              std::filesystem::path("/support/Kelvane"));
    EXPECT_EQ(ThermalHistoryStore::defaultFolder(std::nullopt), std::nullopt);
}

}  // namespace
}  // namespace kelvane
