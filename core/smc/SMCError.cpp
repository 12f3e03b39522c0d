/*
 * Builds SMCError values through named factories, each of which passes kind and payload to one
 * private constructor. The constructor composes the fixed English description once, and what() and
 * errorDescription() return that stored text. unlockTimeout can carry an earlier refusal's key,
 * codes and wording in place of its own.
 */
#include "smc/SMCError.hpp"

#include <charconv>
#include <utility>

namespace kelvane {

namespace {

// Lower-case hex without padding or prefix: 0x8 gives "8" and 0x84 gives "84". A uint8_t needs at
// most two characters, so the buffer of four cannot overflow.
std::string hex(uint8_t value) {
    char buffer[4];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
    return std::string(buffer, end);
}

// Only the fields that matter for the kind are used; the others are ignored. The final return is
// reached only for a value outside the listed enumerators.
std::string describe(SMCError::Kind kind, const std::string& key, int32_t code, uint8_t result, std::int64_t index) {
    switch (kind) {
        case SMCError::Kind::keyNotFound:
            return "SMC key '" + key + "' not found.";
        case SMCError::Kind::readFailed:
            return "Failed to read SMC key '" + key + "' (rc=" + std::to_string(code) + ", smc=0x" + hex(result) + ").";
        case SMCError::Kind::writeFailed:
            return "Failed to write SMC key '" + key + "' (rc=" + std::to_string(code) + ", smc=0x" + hex(result) + ").";
        case SMCError::Kind::invalidFanIndex:
            return "Fan index " + std::to_string(index) + " out of range.";
        case SMCError::Kind::openFailed:
            return "Unable to open AppleSMC IOKit service.";
        case SMCError::Kind::unlockTimeout:
            return "Timed out waiting for AppleSMC thermal unlock (Ftst).";
    }
    return {};
}

}  // namespace

// description_ is declared last, so describe() reads the members after they are set. That means it
// uses key_, not the moved-from parameter key.
SMCError::SMCError(Kind kind, std::string key, int32_t code, uint8_t result, std::int64_t index)
    : kind_(kind), key_(std::move(key)), code_(code), result_(result), index_(index),
      description_(describe(kind_, key_, code_, result_, index_)) {}

SMCError SMCError::keyNotFound(std::string key) { return {Kind::keyNotFound, std::move(key), 0, 0, 0}; }

SMCError SMCError::readFailed(std::string key, int32_t code, uint8_t result) {
    return {Kind::readFailed, std::move(key), code, result, 0};
}

SMCError SMCError::writeFailed(std::string key, int32_t code, uint8_t result) {
    return {Kind::writeFailed, std::move(key), code, result, 0};
}

SMCError SMCError::invalidFanIndex(std::int64_t index) { return {Kind::invalidFanIndex, {}, 0, 0, index}; }

SMCError SMCError::openFailed() { return {Kind::openFailed, {}, 0, 0, 0}; }

SMCError SMCError::unlockTimeout(const std::optional<SMCError>& refusal) {
    if (!refusal) return {Kind::unlockTimeout, {}, 0, 0, 0};
    // Keeps kind unlockTimeout for callers that switch on kind(), but replaces the text with the
    // refusal's own. For example, a readFailed refusal keeps its "Failed to read SMC key ..."
    // line.
    SMCError error{Kind::unlockTimeout, refusal->key_, refusal->code_, refusal->result_, 0};
    error.description_ = refusal->description_;
    return error;
}

}  // namespace kelvane
