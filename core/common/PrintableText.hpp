#pragma once

#include <string>
#include <string_view>

namespace kelvane {

namespace printable_text {

inline constexpr char32_t kReplacement = 0xFFFD;

// Calls `take` with each character of `bytes` read as UTF-8; a byte that
// belongs to no well-formed sequence (a stray continuation, a cut or
// overlong sequence, a surrogate, beyond U+10FFFF) is one U+FFFD.
template <typename Take>
void forEachCharacter(std::string_view bytes, Take&& take) {
    const auto byteAt = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = byteAt(i);
        if (lead < 0x80) {
            take(static_cast<char32_t>(lead));
            ++i;
            continue;
        }
        // The length of the sequence and the range of its second byte, which
        // rules out overlong forms, surrogates and what lies past U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        char32_t value = 0;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2, value = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3, value = lead & 0x0F;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4, value = lead & 0x07;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        }
        bool whole = length > 0 && i + length <= bytes.size();
        for (std::size_t k = 1; whole && k < length; ++k) {
            const unsigned char next = byteAt(i + k);
            whole = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xBF;
            value = (value << 6) | (next & 0x3F);
        }
        if (whole) {
            take(value);
            i += length;
        } else {
            take(kReplacement);
            ++i;
        }
    }
}

inline void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// C0, DEL and C1 act on a terminal ("ESC]0;...", "ESC[2J", the one-byte CSI
// U+009B); the directional marks, embeddings, overrides and isolates make
// what follows read in another order than it was written.
constexpr bool isControl(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F ||
           (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

inline std::string filtered(std::string_view bytes, bool oneLine) {
    std::string out;
    out.reserve(bytes.size());
    forEachCharacter(bytes, [&](char32_t c) {
        // Tab, line feed, vertical tab, form feed, carriage return.
        if (oneLine && c >= 0x09 && c <= 0x0D) c = U' ';
        if (!isControl(c)) appendUtf8(out, c);
    });
    return out;
}

}  // namespace printable_text

// `bytes` as well-formed UTF-8: each byte that belongs to no character
// becomes U+FFFD, so that one stray byte costs one character and not the
// whole text.
inline std::string validUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    printable_text::forEachCharacter(bytes, [&](char32_t c) { printable_text::appendUtf8(out, c); });
    return out;
}

// `text` read as UTF-8 (as validUtf8 does) without the characters that act
// on a terminal or reorder what is shown: C0 (line breaks and tabs too),
// DEL, C1 and the bidirectional controls. Whole characters are left out
// after decoding, so their neighbours never join into a new one, and what
// comes out is the same when filtered again. Whatever the daemon or the
// system says goes through it before a program of ours prints or shows it.
inline std::string withoutControlCharacters(std::string_view text) { return printable_text::filtered(text, false); }

// The same as one line: tabs and line breaks become spaces first, so that
// the words on either side stay apart.
inline std::string printableLine(std::string_view text) { return printable_text::filtered(text, true); }

}  // namespace kelvane
