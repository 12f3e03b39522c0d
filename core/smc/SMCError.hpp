#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

namespace kelvane {

// Every failure of the SMC layer. The texts are fixed English and reach the
// daemon's replies and logs unchanged; what() returns the same text.
class SMCError : public std::exception {
public:
    enum class Kind { keyNotFound, readFailed, writeFailed, invalidFanIndex, openFailed, unlockTimeout };

    static SMCError keyNotFound(std::string key);
    static SMCError readFailed(std::string key, int32_t code, uint8_t result);
    static SMCError writeFailed(std::string key, int32_t code, uint8_t result);
    static SMCError invalidFanIndex(std::int64_t index);
    static SMCError openFailed();
    // The wait for the thermal unlock ran out. When the mode key it waited
    // for refused its writes otherwise than as locked by the system, that
    // refusal is the reason given, key and codes included: the unlock may
    // have nothing to do with it.
    static SMCError unlockTimeout(const std::optional<SMCError>& refusal = std::nullopt);

    Kind kind() const noexcept { return kind_; }
    const std::string& errorDescription() const noexcept { return description_; }
    const char* what() const noexcept override { return description_.c_str(); }

    // Payload; fields that a kind does not carry are empty or zero.
    const std::string& key() const noexcept { return key_; }
    int32_t code() const noexcept { return code_; }
    uint8_t result() const noexcept { return result_; }
    std::int64_t index() const noexcept { return index_; }

private:
    SMCError(Kind kind, std::string key, int32_t code, uint8_t result, std::int64_t index);

    Kind kind_;
    std::string key_;
    int32_t code_;
    uint8_t result_;
    std::int64_t index_;
    std::string description_;
};

}  // namespace kelvane
