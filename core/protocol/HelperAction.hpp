#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace kelvane {

// A daemon action; travels as its wire name.
enum class HelperAction {
    ping,
    status,
    setFan,
    setAllFans,
    setAuto,
    heartbeat,
    setFailsafeTemp,
};

std::string_view rawValue(HelperAction action);
// Exactly the seven wire names, case-sensitive; anything else gives nothing.
std::optional<HelperAction> helperActionFromRaw(std::string_view rawValue);

void to_json(nlohmann::json& j, const HelperAction& action);
// Throws nlohmann::json::exception for a non-string or an unknown name.
void from_json(const nlohmann::json& j, HelperAction& action);

}  // namespace kelvane
