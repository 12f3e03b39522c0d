#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "history/ThermalHistoryBucket.hpp"

namespace kelvane {

// The integer rows of "m" or "w", one after the other in one array: a full
// week is a few thousand rows, and a vector per row would cost an allocation
// each.
class ThermalHistoryRows {
public:
    std::size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::span<const std::int64_t> row(std::size_t index) const {
        const std::size_t begin = index == 0 ? 0 : ends_[index - 1];
        return {cells_.data() + begin, ends_[index] - begin};
    }

    void reserve(std::size_t rows, std::size_t cells) {
        ends_.reserve(rows);
        cells_.reserve(cells);
    }
    void addCell(std::int64_t cell) { cells_.push_back(cell); }
    // Closes the row made of the cells added since the last one.
    void endRow() { ends_.push_back(cells_.size()); }

    bool operator==(const ThermalHistoryRows&) const = default;

private:
    std::vector<std::int64_t> cells_;
    std::vector<std::size_t> ends_;
};

// The history file in memory: format version, base time (Unix seconds), the
// sensor columns, and one integer row per minute ("m") and archive ("w")
// bucket. A row is [minutes after b, avg, max, min (tenths of °C), RPM,
// one cell per column in tenths of °C or -1 for a missing sensor].
struct ThermalHistoryDiskPayload {
    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::int64_t missingCell = -1;

    std::int64_t v = currentVersion;
    std::int64_t b = 0;
    std::vector<std::string> k;
    ThermalHistoryRows m;
    ThermalHistoryRows w;

    bool operator==(const ThermalHistoryDiskPayload&) const = default;
};

// The file's bytes for two ascending bucket lists: at most 12 columns (the
// smallest ids), the oldest time as the base, members in the order v, b, k,
// m, w and no spaces.
std::string encodeThermalHistory(const std::vector<ThermalHistoryBucket>& minuteBuckets,
                                 const std::vector<ThermalHistoryBucket>& archiveBuckets);

// Reads a file as the writer makes it (any member order, JSON white space)
// without building a document. Absent when the text holds anything else,
// valid or not (other members, escapes, numbers that are not plain
// integers, ...): the full reader below decides those.
std::optional<ThermalHistoryDiskPayload> scanThermalHistoryPayload(std::string_view bytes);

// Requires all five members with their types; every number must be an
// integer that fits 64 bits. Other members are ignored. Throws
// nlohmann::json::exception on anything else.
ThermalHistoryDiskPayload decodeThermalHistoryPayload(std::string_view bytes);

}  // namespace kelvane
