#include "state/StoredPresets.hpp"

#include <algorithm>
#include <map>
#include <optional>

#include <nlohmann/json.hpp>

namespace kelvane {

namespace {

std::size_t utf8Characters(const std::string& text) {
    std::size_t count = 0;
    for (unsigned char byte : text) count += (byte & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

bool withinLimits(const FanPreset& preset) {
    if (utf8Characters(preset.name) > StoredPresets::kMaxNameCharacters) return false;
    const auto* curve = preset.mode.as<PresetMode::SensorCurve>();
    return !curve || curve->points.size() <= StoredPresets::kMaxCurvePoints;
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The text of each element of `document`, valid JSON, as it is written there;
// nothing when the document is not an array.
std::optional<std::vector<std::string_view>> storedArrayElements(std::string_view document) {
    if (document.starts_with("\xEF\xBB\xBF")) document.remove_prefix(3);  // a byte order mark, as the parser allows
    const auto open = std::find_if_not(document.begin(), document.end(), isJsonSpace);
    if (open == document.end() || *open != '[') return std::nullopt;
    std::vector<std::string_view> elements;
    std::size_t depth = 0;  // inside the array's brackets
    std::size_t start = std::string_view::npos;
    std::size_t end = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t i = static_cast<std::size_t>(open - document.begin()) + 1; i < document.size(); ++i) {
        const char c = document[i];
        if (inString) {
            end = i + 1;
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (isJsonSpace(c)) continue;
        if (depth == 0 && (c == ',' || c == ']')) {
            if (start != std::string_view::npos) elements.push_back(document.substr(start, end - start));
            start = std::string_view::npos;
            if (c == ']') break;
            continue;
        }
        if (start == std::string_view::npos) start = i;
        end = i + 1;
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return elements;
}

}  // namespace

StoredPresets StoredPresets::decode(std::string_view bytes) {
    StoredPresets stored;
    const auto elements = nlohmann::json::accept(bytes.begin(), bytes.end())
                              ? storedArrayElements(bytes)
                              : std::nullopt;
    if (!elements) {
        stored.unreadable = true;
        return stored;
    }
    for (const std::string_view element : *elements) {
        FanPreset preset;
        bool readable = true;
        try {
            preset = nlohmann::json::parse(element.begin(), element.end()).get<FanPreset>();
        } catch (const nlohmann::json::exception&) {
            readable = false;
        }
        if (readable && withinLimits(preset) && stored.presets.size() < kMaxPresets) {
            stored.loadedIDs.push_back(preset.id);
            stored.presets.push_back(std::move(preset));
            continue;
        }
        ++(readable ? stored.oversizedCount : stored.unknownCount);
        stored.kept.push_back({std::string(element), stored.presets.size()});
    }
    return stored;
}

std::string StoredPresets::encode(const std::vector<FanPreset>& current) const {
    const auto stillThere = [&](const Uuid& id) {
        return std::any_of(current.begin(), current.end(), [&](const FanPreset& p) { return p.id == id; });
    };
    // For each number of loaded presets before a kept one: the nearest of
    // them still in the list, which the kept one follows.
    std::vector<std::optional<Uuid>> anchors(loadedIDs.size() + 1);
    for (std::size_t before = 1; before <= loadedIDs.size(); ++before)
        anchors[before] = stillThere(loadedIDs[before - 1]) ? std::optional(loadedIDs[before - 1]) : anchors[before - 1];
    std::map<std::optional<Uuid>, std::vector<const std::string*>> following;
    for (const Kept& entry : kept)
        following[anchors[std::min(entry.loadedBefore, loadedIDs.size())]].push_back(&entry.text);

    std::string encoded = "[";
    const auto append = [&](const std::string& element) {
        if (encoded.size() > 1) encoded.push_back(',');
        encoded += element;
    };
    const auto appendFollowing = [&](const std::optional<Uuid>& anchor) {
        const auto it = following.find(anchor);
        if (it == following.end()) return;
        for (const std::string* text : it->second) append(*text);
        following.erase(it);  // after the first of presets sharing an id only
    };
    appendFollowing(std::nullopt);
    for (const FanPreset& preset : current) {
        append(nlohmann::json(preset).dump());
        appendFollowing(preset.id);
    }
    encoded.push_back(']');
    return encoded;
}

}  // namespace kelvane
