/*
 * Serialises one release entry to JSON, writing each optional field only when it holds a value.
 */
#include "update/PlatformReleaseInfo.hpp"

#include <nlohmann/json.hpp>

namespace kelvane {

void to_json(nlohmann::json& j, const PlatformReleaseInfo& info) {
    j = nlohmann::json{{"version", info.version}, {"releaseDate", info.releaseDate}, {"downloadUrl", info.downloadUrl}};
    if (info.pageUrl) j["pageUrl"] = *info.pageUrl;
    if (info.notesZh) j["notesZh"] = *info.notesZh;
    if (info.notesEn) j["notesEn"] = *info.notesEn;
}

}  // namespace kelvane
