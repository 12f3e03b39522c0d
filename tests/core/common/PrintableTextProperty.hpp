#pragma once

// What the text filters promise for any byte string, checked apart from
// their own decoder: the well-formed byte sequences as Unicode tabulates
// them, and the controls as the bytes that encode them.
#include <cstddef>
#include <string>
#include <string_view>

#include "common/PrintableText.hpp"

namespace kelvane::test {

// The length of the well-formed UTF-8 sequence at `at`, or 0.
inline std::size_t wellFormedAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0; };
    const auto in = [](unsigned char b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
    const unsigned char b0 = byte(0);
    if (b0 < 0x80) return 1;
    if (in(b0, 0xC2, 0xDF)) return in(byte(1), 0x80, 0xBF) ? 2 : 0;
    const struct {
        unsigned lead0, lead1, second0, second1;
    } rows[] = {
        {0xE0, 0xE0, 0xA0, 0xBF}, {0xE1, 0xEC, 0x80, 0xBF}, {0xED, 0xED, 0x80, 0x9F}, {0xEE, 0xEF, 0x80, 0xBF},
        {0xF0, 0xF0, 0x90, 0xBF}, {0xF1, 0xF3, 0x80, 0xBF}, {0xF4, 0xF4, 0x80, 0x8F},
    };
    for (const auto& row : rows) {
        if (!in(b0, row.lead0, row.lead1)) continue;
        const std::size_t length = b0 >= 0xF0 ? 4 : 3;
        if (!in(byte(1), row.second0, row.second1)) return 0;
        for (std::size_t k = 2; k < length; ++k)
            if (!in(byte(k), 0x80, 0xBF)) return 0;
        return length;
    }
    return 0;
}

inline bool isWellFormedUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = wellFormedAt(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

// Whether well-formed `text` holds a C0 or C1 control, DEL or a
// bidirectional control (U+061C, U+200E, U+200F, U+202A-U+202E,
// U+2066-U+2069), found by their encodings.
inline bool holdsControl(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = [&](std::size_t k) { return i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0; };
        if (b(0) < 0x20 || b(0) == 0x7F) return true;
        if (b(0) == 0xC2 && b(1) >= 0x80 && b(1) <= 0x9F) return true;
        if (b(0) == 0xD8 && b(1) == 0x9C) return true;
        if (b(0) == 0xE2 && b(1) == 0x80 && (b(2) == 0x8E || b(2) == 0x8F || (b(2) >= 0xAA && b(2) <= 0xAE)))
            return true;
        if (b(0) == 0xE2 && b(1) == 0x81 && b(2) >= 0xA6 && b(2) <= 0xA9) return true;
    }
    return false;
}

// Empty when both filters keep their promise for `input`, else what broke:
// their output is well-formed, holds no control, is its own filtered form,
// and is the input itself when that was well-formed and held none.
inline std::string printableTextFault(std::string_view input) {
    const bool printableInput = isWellFormedUtf8(input) && !holdsControl(input);
    for (const bool oneLine : {false, true}) {
        const std::string out = oneLine ? printableLine(input) : withoutControlCharacters(input);
        const std::string name = oneLine ? "printableLine" : "withoutControlCharacters";
        if (!isWellFormedUtf8(out)) return name + ": not well-formed";
        if (holdsControl(out)) return name + ": a control is left";
        if ((oneLine ? printableLine(out) : withoutControlCharacters(out)) != out) return name + ": not idempotent";
        if (printableInput && out != input) return name + ": changed a printable text";
    }
    const std::string valid = validUtf8(input);
    if (!isWellFormedUtf8(valid)) return "validUtf8: not well-formed";
    if (isWellFormedUtf8(input) && valid != input) return "validUtf8: changed a well-formed text";
    return {};
}

}  // namespace kelvane::test
