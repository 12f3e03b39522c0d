/*
 * Maps each HelperAction to its wire name through one table that is searched in both directions,
 * and plugs that mapping into nlohmann::json through to_json and from_json.
 */
#include "protocol/HelperAction.hpp"

#include <array>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace kelvane {

namespace {

// The array size must equal the number of entries. An action missing from this table gets an empty
// name from rawValue and can never be decoded.
constexpr std::array<std::pair<HelperAction, std::string_view>, 7> kWireNames{{
    {HelperAction::ping, "ping"},
    {HelperAction::status, "status"},
    {HelperAction::setFan, "setFan"},
    {HelperAction::setAllFans, "setAllFans"},
    {HelperAction::setAuto, "setAuto"},
    {HelperAction::heartbeat, "heartbeat"},
    {HelperAction::setFailsafeTemp, "setFailsafeTemp"},
}};

}  // namespace

std::string_view rawValue(HelperAction action) {
    for (const auto& [candidate, name] : kWireNames)
        if (candidate == action) return name;
    // A value outside the table yields an empty view.
    return {};
}

std::optional<HelperAction> helperActionFromRaw(std::string_view raw) {
    for (const auto& [action, name] : kWireNames)
        if (name == raw) return action;
    return std::nullopt;
}

void to_json(nlohmann::json& j, const HelperAction& action) { j = std::string(rawValue(action)); }

void from_json(const nlohmann::json& j, HelperAction& action) {
    // get_ref throws a json type error for a non-string; an unknown name throws other_error 501
    // below.
    const auto decoded = helperActionFromRaw(j.get_ref<const std::string&>());
    if (!decoded) throw nlohmann::json::other_error::create(501, "unknown action", &j);
    action = *decoded;
}

}  // namespace kelvane
