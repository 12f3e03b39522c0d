#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "curves/FanPreset.hpp"
#include "curves/Uuid.hpp"

namespace kelvane {

// The user's preset list as stored: a JSON array of presets, read preset by
// preset. A preset this version cannot read (a mode from a newer version, say)
// or one beyond what it loads is left out of the list and kept as it was
// stored, to be written back with the list. Of a preset loaded, what this
// version did not change (the fields it does not know above all) is written
// back as it was stored, in its place. A document that is not an array at
// all is never written over.
struct StoredPresets {
    // What is loaded at most: a list, a name and a curve longer than these
    // cost memory and time in every view that shows them.
    static constexpr std::size_t kMaxPresets = 100;
    static constexpr std::size_t kMaxNameCharacters = 100;
    static constexpr std::size_t kMaxCurvePoints = 32;

    // A stored preset left out: its text byte for byte (a newer version's
    // numbers, duplicate keys and spelling survive only as text), and where
    // it stood, as the number of loaded presets stored before it.
    struct Kept {
        std::string text;
        std::size_t loadedBefore = 0;
    };

    // One field of a stored preset: its name, and the field as it was
    // written ("name":value), byte for byte but for the space around the colon.
    struct Field {
        std::string name;
        std::string text;
    };
    // A preset loaded, as it read, and its fields in their stored order.
    struct Loaded {
        FanPreset preset;
        std::vector<Field> fields;
    };

    // The presets loaded, in their stored order.
    std::vector<FanPreset> presets;
    // The same, with their stored fields (kept when `presets` is handed on).
    std::vector<Loaded> loaded;
    // The stored presets left out, in their stored order.
    std::vector<Kept> kept;
    int unknownCount = 0;    // left out: this version cannot read them
    int oversizedCount = 0;  // left out: beyond the limits above
    // Not an array of JSON values: nothing loaded, nothing to write over it.
    bool unreadable = false;

    static StoredPresets decode(std::string_view bytes);
    // `current` with the kept presets back in their places, as one JSON
    // array: each after the nearest preset stored before it that is still
    // there, or first when none is. A preset of `current` that was loaded
    // (the first one loaded with its id not yet written) keeps its stored
    // fields in their order: those it does not know and those unchanged as
    // stored, the changed ones written anew (and so are known ones given
    // twice, or naming a key twice inside: as they were read, once), the
    // ones gone left out, new ones at the end. The known fields are the ones
    // the preset encoder writes. Throws nlohmann::json::exception for a preset that
    // cannot be encoded.
    std::string encode(const std::vector<FanPreset>& current) const;
};

}  // namespace kelvane
