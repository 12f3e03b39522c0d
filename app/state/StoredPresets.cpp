#include "state/StoredPresets.hpp"

#include <algorithm>
#include <map>
#include <set>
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

// The text of each element of the array ('[') or each member of the object
// ('{') that `document`, valid JSON, holds, as it is written there; nothing
// when it holds no such thing.
std::optional<std::vector<std::string_view>> storedElements(std::string_view document, char opener) {
    if (document.starts_with("\xEF\xBB\xBF")) document.remove_prefix(3);  // a byte order mark, as the parser allows
    const auto open = std::find_if_not(document.begin(), document.end(), isJsonSpace);
    if (open == document.end() || *open != opener) return std::nullopt;
    std::vector<std::string_view> elements;
    std::size_t depth = 0;  // inside the outer brackets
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
        if (depth == 0 && (c == ',' || c == ']' || c == '}')) {
            if (start != std::string_view::npos) elements.push_back(document.substr(start, end - start));
            start = std::string_view::npos;
            if (c != ',') break;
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

// The fields of a stored preset, `object` being valid JSON: each member's
// name as the parser reads it, and its name and value as written.
std::vector<StoredPresets::Field> storedFields(std::string_view object) {
    std::vector<StoredPresets::Field> fields;
    for (const std::string_view member : storedElements(object, '{').value_or(std::vector<std::string_view>{})) {
        // The name is the string the member starts with; its value follows the colon.
        std::size_t close = 1;
        while (member[close] != '"') close += member[close] == '\\' ? 2 : 1;
        const std::string_view name = member.substr(0, close + 1);
        std::string_view value = member.substr(close + 1);
        while (isJsonSpace(value.front()) || value.front() == ':') value.remove_prefix(1);
        fields.push_back({nlohmann::json::parse(name.begin(), name.end()).get<std::string>(),
                          std::string(name) + ":" + std::string(value)});
    }
    return fields;
}

// The fields FanPreset's encoder writes, taken from the encoder itself with
// its optional one given.
const std::set<std::string>& encoderFields() {
    static const std::set<std::string> names = [] {
        FanPreset probe;
        probe.builtInKey = std::string();
        const nlohmann::json written = probe;
        std::set<std::string> found;
        for (const auto& item : written.items()) found.insert(item.key());
        return found;
    }();
    return names;
}

// Whether an object in `text`, valid JSON, names a key twice: the reader
// takes the last value, and another reader of the text may take the first.
bool namesAKeyTwice(std::string_view text) {
    using Event = nlohmann::json::parse_event_t;
    std::vector<std::set<std::string>> objects;
    bool twice = false;
    const auto seen = [&](int, Event event, nlohmann::json& parsed) {
        if (event == Event::object_start) objects.emplace_back();
        if (event == Event::object_end) objects.pop_back();
        if (event == Event::key) twice = !objects.back().insert(parsed.get<std::string>()).second || twice;
        return true;
    };
    return !nlohmann::json::parse(text.begin(), text.end(), seen).is_discarded() && twice;
}

// `preset` in its stored form over the fields of `stored`, what it was
// loaded from, as StoredPresets::encode says.
std::string encodeOver(const FanPreset& preset, const StoredPresets::Loaded& stored) {
    const nlohmann::json fresh = preset;
    // What was read, as this version writes it: a field it holds the same in
    // both was not changed.
    const nlohmann::json read = stored.preset;
    // A field this version reads is one its encoder writes (for this preset
    // too, should the probe above miss an optional one).
    const auto known = [&](const std::string& name) {
        return encoderFields().count(name) != 0 || fresh.contains(name) || read.contains(name);
    };
    std::vector<std::string> handled;
    std::string text = "{";
    const auto append = [&](const std::string& member) {
        if (text.size() > 1) text.push_back(',');
        text += member;
    };
    const auto appendFresh = [&](const std::string& name) {
        if (fresh.contains(name)) append(nlohmann::json(name).dump() + ":" + fresh.at(name).dump());
    };
    for (const StoredPresets::Field& field : stored.fields) {
        if (!known(field.name)) {
            append(field.text);
            continue;
        }
        if (std::find(handled.begin(), handled.end(), field.name) != handled.end()) continue;
        handled.push_back(field.name);
        // Kept as written only when the text says just what was read: given
        // once, naming no key twice inside, and not changed since. Otherwise
        // what was read (or changed) is written anew, once, in its place.
        const auto times = std::count_if(stored.fields.begin(), stored.fields.end(),
                                         [&](const StoredPresets::Field& f) { return f.name == field.name; });
        if (times == 1 && !namesAKeyTwice("{" + field.text + "}") &&
            read.value(field.name, nlohmann::json()) == fresh.value(field.name, nlohmann::json()))
            append(field.text);
        else appendFresh(field.name);
    }
    for (const auto& item : fresh.items()) {
        if (std::find(handled.begin(), handled.end(), item.key()) == handled.end()) appendFresh(item.key());
    }
    text.push_back('}');
    return text;
}

}  // namespace

StoredPresets StoredPresets::decode(std::string_view bytes) {
    StoredPresets stored;
    const auto elements = nlohmann::json::accept(bytes.begin(), bytes.end())
                              ? storedElements(bytes, '[')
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
            stored.loaded.push_back({preset, storedFields(element)});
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
    std::vector<std::optional<Uuid>> anchors(loaded.size() + 1);
    for (std::size_t before = 1; before <= loaded.size(); ++before) {
        const Uuid& id = loaded[before - 1].preset.id;
        anchors[before] = stillThere(id) ? std::optional(id) : anchors[before - 1];
    }
    std::map<std::optional<Uuid>, std::vector<const std::string*>> following;
    for (const Kept& entry : kept)
        following[anchors[std::min(entry.loadedBefore, loaded.size())]].push_back(&entry.text);
    std::vector<bool> written(loaded.size(), false);
    const auto storedFormOf = [&](const FanPreset& preset) {
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            if (written[i] || loaded[i].preset.id != preset.id) continue;
            written[i] = true;
            return encodeOver(preset, loaded[i]);
        }
        return nlohmann::json(preset).dump();
    };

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
        append(storedFormOf(preset));
        appendFollowing(preset.id);
    }
    encoded.push_back(']');
    return encoded;
}

}  // namespace kelvane
