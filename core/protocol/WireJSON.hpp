#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kelvane {

// A value that JSON cannot carry (NaN, an infinity, text that is not UTF-8).
// Thrown by the encoders before anything is written.
class ProtocolEncodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes that are not a valid record: not JSON, too deeply nested, a key
// missing, of the wrong type or out of range.
class ProtocolDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Deeper than any record we exchange needs; bounds work on hostile input.
inline constexpr std::size_t kMaxJSONDepth = 64;

// Parses one JSON value (surrounding white space allowed, nothing else).
// Throws ProtocolDecodingError for malformed text or nesting deeper than
// maxDepth.
nlohmann::json parseBoundedJSON(std::string_view text, std::size_t maxDepth = kMaxJSONDepth);

// Decodes one record from outside input through its from_json into `record`
// and returns it. Throws ProtocolDecodingError for anything that is not a
// valid record.
template <class Record>
Record decodeRecord(std::string_view text, Record record) {
    const nlohmann::json value = parseBoundedJSON(text);
    try {
        from_json(value, record);
    } catch (const nlohmann::json::exception& e) {
        throw ProtocolDecodingError(e.what());
    }
    return record;
}

// Compact JSON text. Throws ProtocolEncodingError for a non-finite number
// (which nlohmann would write as null) or text that is not UTF-8.
std::string dumpCompactJSON(const nlohmann::json& value);

}  // namespace kelvane
