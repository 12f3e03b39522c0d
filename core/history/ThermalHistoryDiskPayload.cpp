#include "history/ThermalHistoryDiskPayload.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include <nlohmann/json.hpp>

#include "common/StrictJson.hpp"

namespace kelvane {

namespace {

// Doubles beyond 2^53 are no longer whole numbers we could trust; clamping
// there keeps the conversion defined for any value a bucket may hold.
constexpr double kLargestCell = 9007199254740992.0;

std::int64_t integerCell(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<std::int64_t>(std::round(std::clamp(value, -kLargestCell, kLargestCell)));
}

std::int64_t tenthsCell(double celsius) { return integerCell(celsius * 10); }

void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

using SensorIDs = ThermalHistoryBucket::SensorIDs;

bool sameIDs(const SensorIDs* a, const SensorIDs* b) {
    if (a == b) return true;
    if (!a || !b) return (a ? a->size() : 0) == (b ? b->size() : 0);
    return *a == *b;
}

// Where each column's value sits in a bucket's sensors (-1: not there).
// Buckets share their id lists, and neighbours nearly always hold the same
// ids, so the places are worked out again only when the ids change.
class ColumnPlaces {
public:
    explicit ColumnPlaces(const std::vector<std::string>& columns) : columns_(columns), places_(columns.size(), -1) {}

    const std::vector<int>& of(const ThermalHistoryBucket& bucket) {
        const SensorIDs* ids = bucket.sensorIDs();
        const bool same = sameIDs(known_, ids);
        known_ = ids;
        if (same) return places_;
        // Both ascend by id: one walk finds each column.
        std::size_t entry = 0;
        const std::size_t count = bucket.sensorCount();
        for (std::size_t c = 0; c < columns_.size(); ++c) {
            while (entry < count && bucket.sensorID(entry) < columns_[c]) ++entry;
            places_[c] = entry < count && bucket.sensorID(entry) == columns_[c] ? static_cast<int>(entry) : -1;
        }
        return places_;
    }

private:
    const std::vector<std::string>& columns_;
    const SensorIDs* known_ = nullptr;
    std::vector<int> places_;
};

// Every sensor id of both lists, ascending; the first 12 are the columns.
std::vector<std::string> columnsOf(const std::vector<ThermalHistoryBucket>& minuteBuckets,
                                   const std::vector<ThermalHistoryBucket>& archiveBuckets) {
    std::set<std::string> ids;
    const SensorIDs* previous = nullptr;
    for (const auto* list : {&archiveBuckets, &minuteBuckets}) {
        for (const auto& bucket : *list) {
            const SensorIDs* bucketIDs = bucket.sensorIDs();
            if (!bucketIDs) continue;
            const bool same = sameIDs(previous, bucketIDs);
            previous = bucketIDs;
            if (!same) ids.insert(bucketIDs->begin(), bucketIDs->end());
        }
    }
    std::vector<std::string> columns;
    for (const auto& id : ids) {
        if (columns.size() == ThermalHistoryBucket::maxSensors) break;
        columns.push_back(id);
    }
    return columns;
}

// One row's text, made in a buffer of its own: 17 integers of at most 20
// characters each and their commas.
class RowText {
public:
    void integer(std::int64_t value) {
        if (end_ != text_ + 1) *end_++ = ',';
        end_ = std::to_chars(end_, text_ + sizeof text_, value).ptr;
    }
    std::string_view close() {
        *end_++ = ']';
        return {text_, static_cast<std::size_t>(end_ - text_)};
    }

private:
    char text_[(5 + ThermalHistoryBucket::maxSensors) * 21 + 2] = {'['};
    char* end_ = text_ + 1;
};

void appendRows(std::string& out, const std::vector<ThermalHistoryBucket>& buckets, std::int64_t base,
                const std::vector<std::string>& columns) {
    out += '[';
    bool first = true;
    ColumnPlaces places(columns);
    for (const auto& bucket : buckets) {
        std::int64_t offset = 0;
        // Only a hand-made history can span more than 2^63 s; such a row
        // cannot be written.
        if (__builtin_sub_overflow(bucket.timestamp(), base, &offset)) continue;
        RowText row;
        row.integer(offset / 60);
        row.integer(tenthsCell(bucket.primaryAvg()));
        row.integer(tenthsCell(bucket.primaryMax()));
        row.integer(tenthsCell(bucket.primaryMin()));
        row.integer(integerCell(std::max(bucket.fanAvgRPM(), 0.0)));
        for (const int place : places.of(bucket)) {
            const double value = place < 0 ? NAN : bucket.sensorValue(static_cast<std::size_t>(place));
            const bool writable =
                std::isfinite(value) && value >= 0 && value <= ThermalHistoryBucket::maxSensorCelsius;
            row.integer(writable ? tenthsCell(value) : ThermalHistoryDiskPayload::missingCell);
        }
        if (!first) out += ',';
        first = false;
        out += row.close();
    }
    out += ']';
}

// A reader for the plain form the writer makes. Every method returns false
// where the text leaves that form; the caller then lets the full JSON reader
// judge the text.
class PlainScanner {
public:
    explicit PlainScanner(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    bool skipSpace() {
        // The writer puts no white space anywhere: one look at the next byte.
        while (at_ != end_ && static_cast<unsigned char>(*at_) <= ' ' &&
               (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t'))
            ++at_;
        return true;
    }
    bool atEnd() {
        skipSpace();
        return at_ == end_;
    }
    bool take(char c) {
        skipSpace();
        if (at_ == end_ || *at_ != c) return false;
        ++at_;
        return true;
    }

    // An integer as JSON writes it, of at most 18 digits (larger ones, and
    // fractions or exponents, are left to the full reader).
    bool integer(std::int64_t& value) {
        skipSpace();
        const bool negative = at_ != end_ && *at_ == '-';
        const char* digits = at_ + (negative ? 1 : 0);
        const char* p = digits;
        const char* limit = end_ - digits > 19 ? digits + 19 : end_;
        // Unsigned: nineteen digits fit, so reading one past the limit cannot overflow.
        std::uint64_t magnitude = 0;
        while (p != limit && static_cast<unsigned char>(*p - '0') < 10)
            magnitude = magnitude * 10 + static_cast<unsigned>(*p++ - '0');
        const auto count = p - digits;
        if (count == 0 || count > 18 || (count > 1 && *digits == '0')) return false;
        if (p != end_ && (*p == '.' || *p == 'e' || *p == 'E' || static_cast<unsigned char>(*p - '0') < 10))
            return false;
        value = negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude);
        at_ = p;
        return true;
    }

    // A string of printable ASCII without escapes.
    bool string(std::string_view& value) {
        if (!take('"')) return false;
        const char* begin = at_;
        while (at_ != end_ && *at_ != '"') {
            const auto byte = static_cast<unsigned char>(*at_);
            if (byte < 0x20 || byte >= 0x80 || byte == '\\') return false;
            ++at_;
        }
        if (at_ == end_) return false;
        value = std::string_view(begin, static_cast<std::size_t>(at_ - begin));
        ++at_;
        return true;
    }

    // [ [int, ...], ... ]
    bool rows(ThermalHistoryRows& rows) {
        if (!take('[')) return false;
        // A written row takes about 50 bytes; room for all of them at once.
        const auto room = static_cast<std::size_t>(end_ - at_);
        rows.reserve(room / 48, room / 3);
        if (take(']')) return true;
        do {
            if (!take('[')) return false;
            if (!take(']')) {
                do {
                    std::int64_t cell = 0;
                    if (!integer(cell)) return false;
                    rows.addCell(cell);
                } while (take(','));
                if (!take(']')) return false;
            }
            rows.endRow();
        } while (take(','));
        return take(']');
    }

private:
    const char* at_;
    const char* end_;
};

void decodeRows(const nlohmann::json& j, ThermalHistoryRows& rows) {
    if (!j.is_array()) throw nlohmann::json::type_error::create(302, "rows must be an array", &j);
    for (const auto& element : j) {
        if (!element.is_array()) throw nlohmann::json::type_error::create(302, "a row must be an array", &element);
        for (const auto& cell : element) rows.addCell(strictInteger<std::int64_t>(cell));
        rows.endRow();
    }
}

}  // namespace

std::string encodeThermalHistory(const std::vector<ThermalHistoryBucket>& minuteBuckets,
                                 const std::vector<ThermalHistoryBucket>& archiveBuckets) {
    const std::vector<std::string> columns = columnsOf(minuteBuckets, archiveBuckets);
    std::int64_t base = 0;
    if (!archiveBuckets.empty() && !minuteBuckets.empty())
        base = std::min(archiveBuckets.front().timestamp(), minuteBuckets.front().timestamp());
    else if (!archiveBuckets.empty())
        base = archiveBuckets.front().timestamp();
    else if (!minuteBuckets.empty())
        base = minuteBuckets.front().timestamp();

    std::string out;
    out.reserve(64 + columns.size() * 16 + (minuteBuckets.size() + archiveBuckets.size()) * (24 + 5 * columns.size()));
    out += "{\"v\":";
    appendInteger(out, ThermalHistoryDiskPayload::currentVersion);
    out += ",\"b\":";
    appendInteger(out, base);
    out += ",\"k\":[";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i) out += ',';
        // Ids come from hardware names; invalid UTF-8 is replaced rather than
        // making every later save fail.
        out += nlohmann::json(columns[i]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    out += "],\"m\":";
    appendRows(out, minuteBuckets, base, columns);
    out += ",\"w\":";
    appendRows(out, archiveBuckets, base, columns);
    out += '}';
    return out;
}

std::optional<ThermalHistoryDiskPayload> scanThermalHistoryPayload(std::string_view bytes) {
    PlainScanner scan(bytes);
    ThermalHistoryDiskPayload payload;
    unsigned seen = 0;
    if (!scan.take('{')) return std::nullopt;
    do {
        std::string_view key;
        if (!scan.string(key) || key.size() != 1 || !scan.take(':')) return std::nullopt;
        const auto member = std::string_view("vbkmw").find(key[0]);
        if (member == std::string_view::npos || (seen & (1u << member))) return std::nullopt;
        seen |= 1u << member;
        bool read = false;
        switch (key[0]) {
            case 'v': read = scan.integer(payload.v); break;
            case 'b': read = scan.integer(payload.b); break;
            case 'm': read = scan.rows(payload.m); break;
            case 'w': read = scan.rows(payload.w); break;
            case 'k':
                read = scan.take('[');
                if (read && !scan.take(']')) {
                    do {
                        std::string_view column;
                        if (!scan.string(column)) return std::nullopt;
                        payload.k.emplace_back(column);
                    } while (scan.take(','));
                    read = scan.take(']');
                }
                break;
        }
        if (!read) return std::nullopt;
    } while (scan.take(','));
    if (!scan.take('}') || !scan.atEnd() || seen != 0x1f) return std::nullopt;
    return payload;
}

ThermalHistoryDiskPayload decodeThermalHistoryPayload(std::string_view bytes) {
    const auto j = nlohmann::json::parse(bytes);
    if (!j.is_object()) throw nlohmann::json::type_error::create(302, "history file must be an object", &j);
    ThermalHistoryDiskPayload payload;
    payload.v = strictInteger<std::int64_t>(j.at("v"));
    payload.b = strictInteger<std::int64_t>(j.at("b"));
    const auto& columns = j.at("k");
    if (!columns.is_array()) throw nlohmann::json::type_error::create(302, "columns must be an array", &columns);
    payload.k.reserve(columns.size());
    for (const auto& column : columns) payload.k.push_back(column.get<std::string>());
    decodeRows(j.at("m"), payload.m);
    decodeRows(j.at("w"), payload.w);
    return payload;
}

}  // namespace kelvane
