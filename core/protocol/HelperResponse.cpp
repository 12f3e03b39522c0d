/*
 * Turns a daemon reply into one compact JSON object and back, the same way requests are handled.
 * encode checks numbers through dumpCompactJSON before dump, and dump's UTF-8 failure becomes an
 * encoding error. from_json reads into a local record and assigns it only at the end, so a failed
 * decode leaves the target unchanged.
 */
#include "protocol/HelperResponse.hpp"

#include <nlohmann/json.hpp>

#include "common/StrictJson.hpp"
#include "protocol/KelvaneConstants.hpp"
#include "protocol/WireJSON.hpp"

namespace kelvane {

// protocolVersion is no parameter: every built reply carries the constant. The private default
// constructor leaves it 0 until from_json fills it from the wire.
HelperResponse::HelperResponse(bool ok, std::optional<std::string> message, std::optional<std::vector<FanSnapshot>> fans,
                               std::optional<bool> emergencyActive, std::optional<double> failsafeTempC,
                               std::optional<std::string> emergencyHoldFailure)
    : ok_(ok),
      message_(std::move(message)),
      protocolVersion_(KelvaneConstants::protocolVersion),
      fans_(std::move(fans)),
      emergencyActive_(emergencyActive),
      failsafeTempC_(failsafeTempC),
      emergencyHoldFailure_(std::move(emergencyHoldFailure)) {}

std::string HelperResponse::encode() const { return dumpCompactJSON(nlohmann::json(*this)); }

HelperResponse HelperResponse::decode(std::string_view bytes) { return decodeRecord(bytes, HelperResponse()); }

void to_json(nlohmann::json& j, const HelperResponse& response) {
    j = nlohmann::json::object();
    j["ok"] = response.ok();
    if (response.message()) j["message"] = *response.message();
    j["protocolVersion"] = response.protocolVersion();
    if (response.fans()) j["fans"] = *response.fans();
    if (response.emergencyActive()) j["emergencyActive"] = *response.emergencyActive();
    if (response.failsafeTempC()) j["failsafeTempC"] = *response.failsafeTempC();
    if (response.emergencyHoldFailure()) j["emergencyHoldFailure"] = *response.emergencyHoldFailure();
}

void from_json(const nlohmann::json& j, HelperResponse& response) {
    HelperResponse decoded;
    // ok and protocolVersion are required: at() throws when either key is missing, and get<bool>
    // refuses 1 or "true".
    decoded.ok_ = j.at("ok").get<bool>();
    decoded.protocolVersion_ = strictInteger<std::int64_t>(j.at("protocolVersion"));
    decoded.message_ = optionalString(j, "message");
    // fans has no reader of its own here: the array is converted whole, so one fan whose own
    // conversion fails throws and no reply comes back.
    if (const auto* fans = optionalValue(j, "fans")) {
        decoded.fans_ = fans->get<std::vector<FanSnapshot>>();
    }
    decoded.emergencyActive_ = optionalBool(j, "emergencyActive");
    decoded.failsafeTempC_ = optionalNumber(j, "failsafeTempC");
    decoded.emergencyHoldFailure_ = optionalString(j, "emergencyHoldFailure");
    response = std::move(decoded);
}

}  // namespace kelvane
