/*
 * Wraps nlohmann parsing and dumping so that callers meet only ProtocolDecodingError and
 * ProtocolEncodingError. Input is depth-checked before it is parsed, and output is checked for
 * non-finite numbers before it is dumped.
 */
#include "protocol/WireJSON.hpp"

#include <cmath>

namespace kelvane {

namespace {

// Brackets outside strings give the nesting depth; checked before parsing so
// deep input costs one linear scan and no allocation.
bool exceedsDepth(std::string_view text, std::size_t maxDepth) {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    // With maxDepth 2, "[[[1]]]" trips at the third bracket. "[\"[[\"]" reaches only 1, because
    // brackets inside strings are skipped, and an escaped quote leaves the string open.
    for (const char c : text) {
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        switch (c) {
            case '"': inString = true; break;
            case '[':
            case '{':
                if (++depth > maxDepth) return true;
                break;
            case ']':
            case '}':
                // A stray closer never takes depth below zero. Whether the text is valid is left
                // to the parser.
                if (depth > 0) --depth;
                break;
            default: break;
        }
    }
    return false;
}

void requireFinite(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::number_float:
            // nlohmann would write NaN or infinity as null, so such a number is refused here
            // instead.
            if (!std::isfinite(value.get<double>())) throw ProtocolEncodingError("non-finite number cannot be encoded");
            break;
        case nlohmann::json::value_t::array:
        case nlohmann::json::value_t::object:
            for (const auto& element : value) requireFinite(element);
            break;
        default: break;
    }
}

}  // namespace

nlohmann::json parseBoundedJSON(std::string_view text, std::size_t maxDepth) {
    if (exceedsDepth(text, maxDepth)) throw ProtocolDecodingError("JSON nested too deeply");
    nlohmann::json value = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) throw ProtocolDecodingError("not valid JSON");
    return value;
}

std::string dumpCompactJSON(const nlohmann::json& value) {
    requireFinite(value);
    try {
        return value.dump();
    } catch (const nlohmann::json::exception& e) {
        throw ProtocolEncodingError(e.what());
    }
}

}  // namespace kelvane
