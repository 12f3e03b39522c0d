#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "protocol/HelperAction.hpp"

namespace kelvane {

// One daemon request, sent as one JSON line.
//
// Integers are 64-bit on the wire: a decoded `fanIndex` may be any int64, so
// whoever uses it as an index range-checks it before narrowing.
class HelperRequest {
public:
    // Every request built here carries KelvaneConstants::protocolVersion.
    explicit HelperRequest(HelperAction action, std::optional<std::int64_t> fanIndex = std::nullopt,
                           std::optional<double> rpm = std::nullopt,
                           std::optional<std::vector<double>> targets = std::nullopt,
                           std::optional<double> failsafeTempC = std::nullopt);

    std::int64_t version() const { return version_; }
    HelperAction action() const { return action_; }
    const std::optional<std::int64_t>& fanIndex() const { return fanIndex_; }
    const std::optional<double>& rpm() const { return rpm_; }
    const std::optional<std::vector<double>>& targets() const { return targets_; }
    const std::optional<double>& failsafeTempC() const { return failsafeTempC_; }

    // Compact JSON without the line feed. Throws ProtocolEncodingError for a
    // non-finite speed or limit.
    std::string encode() const;
    // Decodes outside input (a trailing line feed is white space). The version
    // is not checked here. Throws ProtocolDecodingError.
    static HelperRequest decode(std::string_view bytes);

    bool operator==(const HelperRequest&) const = default;

private:
    friend void from_json(const nlohmann::json& j, HelperRequest& request);
    HelperRequest() = default;

    std::int64_t version_ = 0;
    HelperAction action_ = HelperAction::ping;
    std::optional<std::int64_t> fanIndex_;
    std::optional<double> rpm_;
    std::optional<std::vector<double>> targets_;
    std::optional<double> failsafeTempC_;
};

// Absent optionals are left out, never written as null.
void to_json(nlohmann::json& j, const HelperRequest& request);
// Strict; throws nlohmann::json::exception.
void from_json(const nlohmann::json& j, HelperRequest& request);

}  // namespace kelvane
