#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <ctime>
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

// Rows that fail a check are dropped one by one; the rest of the file counts.
std::vector<ThermalHistoryBucket> decodeRows(const std::vector<std::vector<std::int64_t>>& rows, int spanSeconds,
                                             std::int64_t base, const std::vector<std::string>& columns,
                                             std::int64_t lowerBound, std::int64_t upperBound) {
    std::vector<ThermalHistoryBucket> buckets;
    buckets.reserve(rows.size());
    for (const auto& row : rows) {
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

        std::map<std::string, double> sensors;
        const std::size_t cells = std::min(row.size() - 5, columns.size());
        for (std::size_t j = 0; j < cells; ++j) {
            const std::int64_t cell = row[5 + j];
            if (cell >= 0 && static_cast<double>(cell) / 10 <= ThermalHistoryBucket::maxSensorCelsius)
                sensors[columns[j]] = static_cast<double>(cell) / 10;
        }
        buckets.emplace_back(t, spanSeconds, average, highest, lowest, static_cast<double>(row[4]), sensors);
    }
    return buckets;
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
    ThermalHistoryDiskPayload payload;
    try {
        payload = decodeThermalHistoryPayload(bytes);
    } catch (const nlohmann::json::exception&) {
        return false;
    }
    if (payload.v != ThermalHistoryDiskPayload::currentVersion) return false;

    const std::int64_t boundary = history_time::minuteCeiling(now);
    const std::int64_t lowerBound = boundary - totalRetentionSeconds;
    const std::int64_t upperBound = boundary + 120;
    const std::int64_t minuteCutoff = boundary - minuteRetentionSeconds;

    std::vector<ThermalHistoryBucket> toArchive;
    std::map<std::int64_t, ThermalHistoryBucket> minuteByTime;
    for (auto& bucket : decodeRows(payload.m, 60, payload.b, payload.k, lowerBound, upperBound)) {
        if (bucket.timestamp() < minuteCutoff)
            toArchive.push_back(std::move(bucket));
        else
            minuteByTime.insert_or_assign(bucket.timestamp(), std::move(bucket));
    }
    std::vector<ThermalHistoryBucket> minute;
    minute.reserve(minuteByTime.size());
    for (auto& entry : minuteByTime) minute.push_back(std::move(entry.second));
    history_lists::moveOldestBeyond(minute, maxMinuteBuckets, toArchive);

    std::map<std::int64_t, ThermalHistoryBucket> archiveByTime;
    for (auto& bucket : decodeRows(payload.w, archiveBucketSeconds, payload.b, payload.k, lowerBound, upperBound)) {
        if (bucket.timestamp() < minuteCutoff) archiveByTime.insert_or_assign(bucket.timestamp(), std::move(bucket));
    }
    std::vector<ThermalHistoryBucket> archive;
    archive.reserve(archiveByTime.size());
    for (auto& entry : archiveByTime) archive.push_back(std::move(entry.second));

    std::lock_guard guard(lock_);
    archiveBuckets_ = std::move(archive);
    minuteBuckets_ = std::move(minute);
    if (!toArchive.empty()) mergeIntoArchiveLocked(toArchive, lowerBound);
    history_lists::keepNewest(archiveBuckets_, maxArchiveBuckets);
    activeMinuteStart_.reset();
    activeSampleCount_ = 0;
    isDirty_ = false;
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
    return encodeThermalHistoryPayload(makeThermalHistoryPayload(minute, archive));
}

void ThermalHistoryStore::writeSnapshot(const std::vector<ThermalHistoryBucket>& minute,
                                        const std::vector<ThermalHistoryBucket>& archive) {
    // Failures are dropped: the file keeps its previous content and the next
    // change is written at the next chance.
    try {
        const std::string bytes = encodeThermalHistoryPayload(makeThermalHistoryPayload(minute, archive));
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
