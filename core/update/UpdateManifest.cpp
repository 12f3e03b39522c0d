/*
 * Decodes the release manifest from JSON bytes and writes it back. parseBoundedJSON does the
 * parsing, and any ProtocolDecodingError becomes one fixed message. The top level must be an
 * object, and its "macos" and "windows" entries are decoded in turn. An absent or null entry
 * becomes an empty optional, while a wrong type throws UpdateManifestError naming the entry and
 * key.
 */
#include "update/UpdateManifest.hpp"

#include <string>

#include <nlohmann/json.hpp>

#include "protocol/WireJSON.hpp"

namespace kelvane {

namespace {

std::string entryName(const char* platform) { return std::string("The \"") + platform + "\" entry of the update manifest"; }

// An absent key and an explicit null give the same error. A value of another type, such as
// "version": 2, gets the "not text" error.
std::string requiredText(const nlohmann::json& entry, const char* platform, const char* key) {
    const auto it = entry.find(key);
    if (it == entry.end() || it->is_null())
        throw UpdateManifestError(entryName(platform) + " has no \"" + key + "\".");
    if (!it->is_string())
        throw UpdateManifestError(entryName(platform) + " has a \"" + key + "\" that is not text.");
    return it->get<std::string>();
}

std::optional<std::string> optionalText(const nlohmann::json& entry, const char* platform, const char* key) {
    const auto it = entry.find(key);
    // Absent and null both give nullopt, while an empty string is kept as a value.
    if (it == entry.end() || it->is_null()) return std::nullopt;
    if (!it->is_string())
        throw UpdateManifestError(entryName(platform) + " has a \"" + key + "\" that is not text.");
    return it->get<std::string>();
}

// The required fields are read first, so the first missing one is the error reported. An error in
// the "macos" entry makes the whole decode throw, even when "windows" is valid.
std::optional<PlatformReleaseInfo> decodeEntry(const nlohmann::json& manifest, const char* platform) {
    const auto it = manifest.find(platform);
    if (it == manifest.end() || it->is_null()) return std::nullopt;
    if (!it->is_object()) throw UpdateManifestError(entryName(platform) + " is not an object.");
    PlatformReleaseInfo info;
    info.version = requiredText(*it, platform, "version");
    info.releaseDate = requiredText(*it, platform, "releaseDate");
    info.downloadUrl = requiredText(*it, platform, "downloadUrl");
    info.pageUrl = optionalText(*it, platform, "pageUrl");
    info.notesZh = optionalText(*it, platform, "notesZh");
    info.notesEn = optionalText(*it, platform, "notesEn");
    return info;
}

}  // namespace

UpdateManifest UpdateManifest::decode(std::string_view bytes) {
    nlohmann::json document;
    try {
        document = parseBoundedJSON(bytes);
    } catch (const ProtocolDecodingError&) {
        // The parser's own detail is dropped in favour of this fixed text.
        throw UpdateManifestError("The update manifest is not valid JSON.");
    }
    if (!document.is_object()) throw UpdateManifestError("The update manifest is not a JSON object.");
    UpdateManifest manifest;
    manifest.macos = decodeEntry(document, "macos");
    manifest.windows = decodeEntry(document, "windows");
    return manifest;
}

// Starts from an empty object, so a manifest with no entries serialises as {}.
void to_json(nlohmann::json& j, const UpdateManifest& manifest) {
    j = nlohmann::json::object();
    if (manifest.macos) j["macos"] = *manifest.macos;
    if (manifest.windows) j["windows"] = *manifest.windows;
}

}  // namespace kelvane
