#include "protocol/HelperResponse.hpp"

#include <nlohmann/json.hpp>

#include "common/StrictJson.hpp"
#include "protocol/KelvaneConstants.hpp"
#include "protocol/WireFields.hpp"
#include "protocol/WireJSON.hpp"

namespace kelvane {

HelperResponse::HelperResponse(bool ok, std::optional<std::string> message, std::optional<std::vector<FanSnapshot>> fans,
                               std::optional<bool> emergencyActive, std::optional<double> failsafeTempC)
    : ok_(ok),
      message_(std::move(message)),
      protocolVersion_(KelvaneConstants::protocolVersion),
      fans_(std::move(fans)),
      emergencyActive_(emergencyActive),
      failsafeTempC_(failsafeTempC) {}

std::string HelperResponse::encode() const { return dumpCompactJSON(nlohmann::json(*this)); }

HelperResponse HelperResponse::decode(std::string_view bytes) {
    const nlohmann::json j = parseBoundedJSON(bytes);
    try {
        HelperResponse decoded(false);
        from_json(j, decoded);
        return decoded;
    } catch (const nlohmann::json::exception& e) {
        throw ProtocolDecodingError(e.what());
    }
}

void to_json(nlohmann::json& j, const HelperResponse& response) {
    j = nlohmann::json::object();
    j["ok"] = response.ok();
    if (response.message()) j["message"] = *response.message();
    j["protocolVersion"] = response.protocolVersion();
    if (response.fans()) j["fans"] = *response.fans();
    if (response.emergencyActive()) j["emergencyActive"] = *response.emergencyActive();
    if (response.failsafeTempC()) j["failsafeTempC"] = *response.failsafeTempC();
}

void from_json(const nlohmann::json& j, HelperResponse& response) {
    HelperResponse decoded;
    decoded.ok_ = j.at("ok").get<bool>();
    decoded.protocolVersion_ = strictInteger<std::int64_t>(j.at("protocolVersion"));
    decoded.message_ = wire::optionalString(j, "message");
    if (const auto* fans = wire::presentValue(j, "fans")) {
        if (!fans->is_array()) throw nlohmann::json::type_error::create(302, "expected an array", fans);
        decoded.fans_ = fans->get<std::vector<FanSnapshot>>();
    }
    decoded.emergencyActive_ = wire::optionalBool(j, "emergencyActive");
    decoded.failsafeTempC_ = wire::optionalNumber(j, "failsafeTempC");
    response = std::move(decoded);
}

}  // namespace kelvane
