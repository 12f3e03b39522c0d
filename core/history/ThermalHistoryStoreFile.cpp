#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <memory>
#include <system_error>

#include <nlohmann/json.hpp>

#include "history/AtomicFile.hpp"
#include "history/HistoryBucketLists.hpp"
#include "history/HistoryTime.hpp"
#include "history/ThermalHistoryDiskPayload.hpp"
#include "history/ThermalHistoryStore.hpp"

namespace kelvane {

namespace {

enum class ReadOutcome { missing, unreadable, read };

// Far above a full seven-day file (a few hundred KB); anything larger is not
// one of ours.
constexpr std::size_t kMaxFileBytes = 16 * 1024 * 1024;

// Reads the file only when it is a regular file of at most kMaxFileBytes:
// a FIFO must not block the caller and a device must not fill its memory.
ReadOutcome readWholeFile(const std::filesystem::path& path, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadOutcome::missing : ReadOutcome::unreadable;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::uintmax_t>(info.st_size) > kMaxFileBytes) {
        ::close(fd);
        return ReadOutcome::unreadable;
    }
    char buffer[65536];
    for (;;) {
        // A file that grows while it is read is held to the same cap.
        if (bytes.size() > kMaxFileBytes) {
            ::close(fd);
            return ReadOutcome::unreadable;
        }
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return ReadOutcome::unreadable;
        }
        if (got == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return ReadOutcome::read;
}

// The distinct column ids, ascending, each with the columns that carry it
// in file order: where two columns carry one id, the later one's value wins.
struct ColumnID {
    std::string_view id;
    std::size_t first;  // the id's columns are columns[first, end)
    std::size_t end;
};

std::vector<ColumnID> columnIDs(const std::vector<std::string>& names, std::vector<std::size_t>& columns) {
    columns.resize(names.size());
    for (std::size_t j = 0; j < names.size(); ++j) columns[j] = j;
    std::stable_sort(columns.begin(), columns.end(), [&](std::size_t a, std::size_t b) { return names[a] < names[b]; });
    std::vector<ColumnID> ids;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (ids.empty() || ids.back().id != names[columns[i]])
            ids.push_back({names[columns[i]], i, i + 1});
        else
            ids.back().end = i + 1;
    }
    return ids;
}

// The id lists of loaded buckets, one per set of sensors a row holds, so
// every bucket with the same sensors shares one list.
class SharedIDLists {
public:
    explicit SharedIDLists(const std::vector<ColumnID>& ids) : ids_(ids) {}

    // `present`: indexes into the distinct ids, ascending.
    const std::shared_ptr<const ThermalHistoryBucket::SensorIDs>& listFor(const std::vector<std::size_t>& present) {
        if (last_ && last_->first == present) return last_->second;
        auto found = lists_.find(present);
        if (found == lists_.end()) {
            auto list = std::make_shared<ThermalHistoryBucket::SensorIDs>();
            list->reserve(present.size());
            for (const std::size_t index : present) list->emplace_back(ids_[index].id);
            found = lists_.emplace(present, std::move(list)).first;
        }
        last_ = &*found;
        return found->second;
    }

private:
    using Lists = std::map<std::vector<std::size_t>, std::shared_ptr<const ThermalHistoryBucket::SensorIDs>>;
    const std::vector<ColumnID>& ids_;
    Lists lists_;
    const Lists::value_type* last_ = nullptr;
};

// Rows that fail a check are dropped one by one; the rest of the file counts.
// Each row becomes its bucket directly: its cells read by column index, the
// ids shared.
std::vector<ThermalHistoryBucket> decodeRows(const ThermalHistoryRows& rows, int spanSeconds, std::int64_t base,
                                             const std::vector<std::string>& names, std::int64_t lowerBound,
                                             std::int64_t upperBound) {
    std::vector<std::size_t> columns;
    const std::vector<ColumnID> ids = columnIDs(names, columns);
    SharedIDLists lists(ids);
    std::vector<std::size_t> present;
    double values[ThermalHistoryBucket::maxSensors];
    std::vector<ThermalHistoryBucket> buckets;
    buckets.reserve(rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto row = rows.row(r);
        if (row.size() < 5) continue;
        std::int64_t offset = 0, t = 0;
        // A time beyond 64 bits lies outside the window like any other.
        if (__builtin_mul_overflow(row[0], std::int64_t{60}, &offset) || __builtin_add_overflow(base, offset, &t))
            continue;
        if (t < lowerBound || t > upperBound) continue;
        const double average = static_cast<double>(row[1]) / 10;
        const double highest = static_cast<double>(row[2]) / 10;
        const double lowest = static_cast<double>(row[3]) / 10;
        const auto inRange = [](double celsius) {
            return celsius >= 0 && celsius <= ThermalHistoryBucket::maxSensorCelsius;
        };
        if (!inRange(average) || !inRange(highest) || !inRange(lowest)) continue;
        if (row[4] < 0) continue;

        // The first 12 ids with a value count.
        present.clear();
        const std::size_t cells = row.size() - 5;
        for (std::size_t d = 0; d < ids.size() && present.size() < ThermalHistoryBucket::maxSensors; ++d) {
            for (std::size_t i = ids[d].end; i-- > ids[d].first;) {
                const std::size_t j = columns[i];
                if (j >= cells) continue;
                const std::int64_t cell = row[5 + j];
                if (cell >= 0 && static_cast<double>(cell) / 10 <= ThermalHistoryBucket::maxSensorCelsius) {
                    values[present.size()] = static_cast<double>(cell) / 10;
                    present.push_back(d);
                    break;
                }
            }
        }
        buckets.push_back(ThermalHistoryBucket::withSensorColumns(
            t, spanSeconds, average, highest, lowest, static_cast<double>(row[4]),
            present.empty() ? nullptr : lists.listFor(present), values));
    }
    return buckets;
}

// Orders buckets by time; of buckets with one time the last in file order stays.
void ascendingLastWins(std::vector<ThermalHistoryBucket>& buckets) {
    const auto byTime = [](const ThermalHistoryBucket& a, const ThermalHistoryBucket& b) {
        return a.timestamp() < b.timestamp();
    };
    const auto strictlyAscending = std::adjacent_find(buckets.begin(), buckets.end(), [](const auto& a, const auto& b) {
                                       return a.timestamp() >= b.timestamp();
                                   }) == buckets.end();
    if (strictlyAscending) return;
    std::stable_sort(buckets.begin(), buckets.end(), byTime);
    std::vector<ThermalHistoryBucket> kept;
    kept.reserve(buckets.size());
    for (std::size_t i = 0; i < buckets.size(); ++i) {
        if (i + 1 < buckets.size() && buckets[i + 1].timestamp() == buckets[i].timestamp()) continue;
        kept.push_back(std::move(buckets[i]));
    }
    buckets = std::move(kept);
}

std::string utcStamp(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
    return text;
}

}  // namespace

void ThermalHistoryStore::loadFromDisk(TimePoint now) {
    if (!persistenceURL_) return;
    std::string bytes;
    switch (readWholeFile(*persistenceURL_, bytes)) {
        case ReadOutcome::missing: return;
        case ReadOutcome::unreadable: unreadableFilePending_ = true; return;
        case ReadOutcome::read: break;
    }
    if (bytes.empty()) return;
    if (!loadFromBytes(bytes, now)) unreadableFilePending_ = true;
}

bool ThermalHistoryStore::loadFromBytes(std::string_view bytes, TimePoint now) {
    // The file as the writer makes it is read without a JSON document; any
    // other text goes through the full reader, which decides it.
    std::optional<ThermalHistoryDiskPayload> payload = scanThermalHistoryPayload(bytes);
    if (!payload) {
        try {
            payload = decodeThermalHistoryPayload(bytes);
        } catch (const nlohmann::json::exception&) {
            return false;
        }
    }
    if (payload->v != ThermalHistoryDiskPayload::currentVersion) return false;

    const std::int64_t boundary = history_time::minuteCeiling(now);
    const std::int64_t lowerBound = boundary - totalRetentionSeconds;
    const std::int64_t upperBound = boundary + 120;
    const std::int64_t minuteCutoff = boundary - minuteRetentionSeconds;

    std::vector<ThermalHistoryBucket> toArchive;
    std::vector<ThermalHistoryBucket> minute;
    for (auto& bucket : decodeRows(payload->m, 60, payload->b, payload->k, lowerBound, upperBound)) {
        if (bucket.timestamp() < minuteCutoff)
            toArchive.push_back(std::move(bucket));
        else
            minute.push_back(std::move(bucket));
    }
    ascendingLastWins(minute);
    history_lists::moveOldestBeyond(minute, maxMinuteBuckets, toArchive);

    std::vector<ThermalHistoryBucket> archive =
        decodeRows(payload->w, archiveBucketSeconds, payload->b, payload->k, lowerBound, upperBound);
    std::erase_if(archive, [&](const ThermalHistoryBucket& bucket) { return bucket.timestamp() >= minuteCutoff; });
    ascendingLastWins(archive);

    std::lock_guard guard(lock_);
    archiveBuckets_ = std::move(archive);
    minuteBuckets_ = std::move(minute);
    if (!toArchive.empty()) mergeIntoArchiveLocked(toArchive, lowerBound);
    history_lists::keepNewest(archiveBuckets_, maxArchiveBuckets);
    activeMinuteStart_.reset();
    activeSampleCount_ = 0;
    isDirty_ = false;
    ++changeCount_;
    return true;
}

void ThermalHistoryStore::persistIfNeeded(TimePoint now, double minInterval) {
    if (!persistenceURL_) return;
    std::lock_guard guard(lock_);
    if (!isDirty_ || history_time::seconds(now) - lastPersistDate_ < minInterval) return;
    isDirty_ = false;
    lastPersistDate_ = history_time::seconds(now);
    // Queued under the lock, so the queue's order is the snapshots' order.
    ioQueue_->async([this, minute = minuteBuckets_, archive = archiveBuckets_] { writeSnapshot(minute, archive); });
}

void ThermalHistoryStore::persistImmediatelySync() {
    if (!persistenceURL_) return;
    std::unique_lock guard(lock_);
    if (!isDirty_) return;
    isDirty_ = false;
    lastPersistDate_ = history_time::seconds(clock_());
    auto minute = minuteBuckets_;
    auto archive = archiveBuckets_;
    if (ioQueue_->isCurrent()) {
        guard.unlock();
        writeSnapshot(minute, archive);
        return;
    }
    // Behind every background write already queued, so an older snapshot can
    // never land on top of this one.
    auto written = ioQueue_->async([this, &minute, &archive] { writeSnapshot(minute, archive); });
    guard.unlock();
    written.wait();
}

std::string ThermalHistoryStore::encodedData() const {
    std::vector<ThermalHistoryBucket> minute, archive;
    {
        std::lock_guard guard(lock_);
        minute = minuteBuckets_;
        archive = archiveBuckets_;
    }
    return encodeThermalHistory(minute, archive);
}

void ThermalHistoryStore::writeSnapshot(const std::vector<ThermalHistoryBucket>& minute,
                                        const std::vector<ThermalHistoryBucket>& archive) {
    // Failures are dropped: the file keeps its previous content and the next
    // change is written at the next chance.
    try {
        const std::string bytes = encodeThermalHistory(minute, archive);
        if (unreadableFilePending_) moveUnreadableFileAside();
        writeFileAtomically(*persistenceURL_, bytes);
    } catch (const std::exception&) {
    }
}

void ThermalHistoryStore::moveUnreadableFileAside() {
    const auto& file = *persistenceURL_;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        unreadableFilePending_ = false;
        return;
    }
    const std::string stem = file.string() + ".unreadable-" + utcStamp(clock_());
    std::string target = stem;
    for (int n = 2; std::filesystem::exists(std::filesystem::symlink_status(target, error)); ++n)
        target = stem + "-" + std::to_string(n);
    // Until the old file is safe under its new name it must not be replaced.
    if (std::rename(file.c_str(), target.c_str()) != 0)
        throw std::system_error(errno, std::generic_category(), "keep unreadable history file");
    unreadableFilePending_ = false;
}

}  // namespace kelvane
