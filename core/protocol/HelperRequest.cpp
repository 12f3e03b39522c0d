/*
 * Turns a daemon request into one compact JSON object and back. encode goes through to_json and
 * then dumpCompactJSON, so a NaN or infinite rpm or limit is refused before any text is made.
 * decode hands the bytes, with a record from the private default constructor, to decodeRecord, and
 * from_json is the field reader. Key names live only in to_json and from_json, so the two must
 * change together.
 */
#include "protocol/HelperRequest.hpp"

#include <nlohmann/json.hpp>

#include "common/StrictJson.hpp"
#include "protocol/KelvaneConstants.hpp"
#include "protocol/WireJSON.hpp"

namespace kelvane {

HelperRequest::HelperRequest(HelperAction action, std::optional<std::int64_t> fanIndex, std::optional<double> rpm,
                             std::optional<std::vector<double>> targets, std::optional<double> failsafeTempC)
    : version_(KelvaneConstants::protocolVersion),
      action_(action),
      fanIndex_(fanIndex),
      rpm_(rpm),
      targets_(std::move(targets)),
      failsafeTempC_(failsafeTempC) {}

std::string HelperRequest::encode() const { return dumpCompactJSON(nlohmann::json(*this)); }

HelperRequest HelperRequest::decode(std::string_view bytes) { return decodeRecord(bytes, HelperRequest()); }

void to_json(nlohmann::json& j, const HelperRequest& request) {
    j = nlohmann::json::object();
    j["version"] = request.version();
    j["action"] = request.action();
    if (request.fanIndex()) j["fanIndex"] = *request.fanIndex();
    if (request.rpm()) j["rpm"] = *request.rpm();
    if (request.targets()) j["targets"] = *request.targets();
    if (request.failsafeTempC()) j["failsafeTempC"] = *request.failsafeTempC();
}

// Fields go into a local record that is moved into `request` only once every read has succeeded,
// so a throw part-way (a string rpm, say) leaves `request` as it was.
void from_json(const nlohmann::json& j, HelperRequest& request) {
    HelperRequest decoded;
    decoded.version_ = strictInteger<std::int64_t>(j.at("version"));
    decoded.action_ = j.at("action").get<HelperAction>();
    decoded.fanIndex_ = optionalInteger<std::int64_t>(j, "fanIndex");
    decoded.rpm_ = optionalNumber(j, "rpm");
    decoded.targets_ = optionalNumbers(j, "targets");
    decoded.failsafeTempC_ = optionalNumber(j, "failsafeTempC");
    request = std::move(decoded);
}

}  // namespace kelvane
