#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "smc/FanSnapshot.hpp"

namespace kelvane {

// One daemon reply, sent as one JSON line.
class HelperResponse {
public:
    // Every response built here carries KelvaneConstants::protocolVersion.
    explicit HelperResponse(bool ok, std::optional<std::string> message = std::nullopt,
                            std::optional<std::vector<FanSnapshot>> fans = std::nullopt,
                            std::optional<bool> emergencyActive = std::nullopt,
                            std::optional<double> failsafeTempC = std::nullopt,
                            std::optional<std::string> emergencyHoldFailure = std::nullopt);

    bool ok() const { return ok_; }
    const std::optional<std::string>& message() const { return message_; }
    std::int64_t protocolVersion() const { return protocolVersion_; }
    const std::optional<std::vector<FanSnapshot>>& fans() const { return fans_; }
    const std::optional<bool>& emergencyActive() const { return emergencyActive_; }
    const std::optional<double>& failsafeTempC() const { return failsafeTempC_; }
    // While the thermal failsafe is active: why it could not force the fans
    // to their safe maximum (the SMC's error). Absent while it holds them or
    // is still bringing them there; a reply's fans tell which.
    const std::optional<std::string>& emergencyHoldFailure() const { return emergencyHoldFailure_; }

    // Compact JSON without the line feed. Throws ProtocolEncodingError for a
    // non-finite number or a text that is not UTF-8.
    std::string encode() const;
    // Decodes outside input; the whole text must be one JSON value (white
    // space around it allowed). Throws ProtocolDecodingError.
    static HelperResponse decode(std::string_view bytes);

    bool operator==(const HelperResponse&) const = default;

private:
    friend void from_json(const nlohmann::json& j, HelperResponse& response);
    HelperResponse() = default;

    bool ok_ = false;
    std::optional<std::string> message_;
    std::int64_t protocolVersion_ = 0;
    std::optional<std::vector<FanSnapshot>> fans_;
    std::optional<bool> emergencyActive_;
    std::optional<double> failsafeTempC_;
    std::optional<std::string> emergencyHoldFailure_;
};

// Absent optionals are left out, never written as null.
void to_json(nlohmann::json& j, const HelperResponse& response);
// Strict: one bad fan fails the whole response. Throws nlohmann::json::exception.
void from_json(const nlohmann::json& j, HelperResponse& response);

}  // namespace kelvane
