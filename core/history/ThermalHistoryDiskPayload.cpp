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

std::vector<std::vector<std::int64_t>> encodeRows(const std::vector<ThermalHistoryBucket>& buckets,
                                                  std::int64_t base, const std::vector<std::string>& columns) {
    std::vector<std::vector<std::int64_t>> rows;
    rows.reserve(buckets.size());
    for (const auto& bucket : buckets) {
        std::int64_t offset = 0;
        // Only a hand-made history can span more than 2^63 s; such a row
        // cannot be written.
        if (__builtin_sub_overflow(bucket.timestamp(), base, &offset)) continue;
        std::vector<std::int64_t> row;
        row.reserve(5 + columns.size());
        row.push_back(offset / 60);
        row.push_back(tenthsCell(bucket.primaryAvg()));
        row.push_back(tenthsCell(bucket.primaryMax()));
        row.push_back(tenthsCell(bucket.primaryMin()));
        row.push_back(integerCell(std::max(bucket.fanAvgRPM(), 0.0)));
        for (const auto& column : columns) {
            const auto value = bucket.sensorTemp(column);
            const bool writable = value && std::isfinite(*value) && *value >= 0 &&
                                  *value <= ThermalHistoryBucket::maxSensorCelsius;
            row.push_back(writable ? tenthsCell(*value) : ThermalHistoryDiskPayload::missingCell);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendRows(std::string& out, const std::vector<std::vector<std::int64_t>>& rows) {
    out += '[';
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (r) out += ',';
        out += '[';
        for (std::size_t i = 0; i < rows[r].size(); ++i) {
            if (i) out += ',';
            appendInteger(out, rows[r][i]);
        }
        out += ']';
    }
    out += ']';
}

std::vector<std::vector<std::int64_t>> decodeRows(const nlohmann::json& j) {
    if (!j.is_array()) throw nlohmann::json::type_error::create(302, "rows must be an array", &j);
    std::vector<std::vector<std::int64_t>> rows;
    rows.reserve(j.size());
    for (const auto& element : j) {
        if (!element.is_array()) throw nlohmann::json::type_error::create(302, "a row must be an array", &element);
        std::vector<std::int64_t> row;
        row.reserve(element.size());
        for (const auto& cell : element) row.push_back(strictInteger<std::int64_t>(cell));
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace

ThermalHistoryDiskPayload makeThermalHistoryPayload(const std::vector<ThermalHistoryBucket>& minuteBuckets,
                                                    const std::vector<ThermalHistoryBucket>& archiveBuckets) {
    std::set<std::string> ids;
    for (const auto* list : {&archiveBuckets, &minuteBuckets}) {
        for (const auto& bucket : *list) {
            for (const auto& entry : bucket.sensorTemps()) ids.insert(entry.first);
        }
    }
    ThermalHistoryDiskPayload payload;
    for (const auto& id : ids) {
        if (payload.k.size() == ThermalHistoryBucket::maxSensors) break;
        payload.k.push_back(id);
    }
    if (!archiveBuckets.empty() && !minuteBuckets.empty())
        payload.b = std::min(archiveBuckets.front().timestamp(), minuteBuckets.front().timestamp());
    else if (!archiveBuckets.empty())
        payload.b = archiveBuckets.front().timestamp();
    else if (!minuteBuckets.empty())
        payload.b = minuteBuckets.front().timestamp();
    payload.m = encodeRows(minuteBuckets, payload.b, payload.k);
    payload.w = encodeRows(archiveBuckets, payload.b, payload.k);
    return payload;
}

std::string encodeThermalHistoryPayload(const ThermalHistoryDiskPayload& payload) {
    std::string out;
    out.reserve(64 + 12 * 16 + (payload.m.size() + payload.w.size()) * 80);
    out += "{\"v\":";
    appendInteger(out, payload.v);
    out += ",\"b\":";
    appendInteger(out, payload.b);
    out += ",\"k\":[";
    for (std::size_t i = 0; i < payload.k.size(); ++i) {
        if (i) out += ',';
        // Ids come from hardware names; invalid UTF-8 is replaced rather than
        // making every later save fail.
        out += nlohmann::json(payload.k[i]).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    out += "],\"m\":";
    appendRows(out, payload.m);
    out += ",\"w\":";
    appendRows(out, payload.w);
    out += '}';
    return out;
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
    payload.m = decodeRows(j.at("m"));
    payload.w = decodeRows(j.at("w"));
    return payload;
}

}  // namespace kelvane
