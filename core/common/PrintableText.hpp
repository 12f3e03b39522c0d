#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// `text` without the control characters a terminal would act on: C0 ones
// but tab and line feed (escape above all: "ESC]0;...", "ESC[2J"), DEL, and
// the C1 ones (U+0080 to U+009F) in their UTF-8 form. Whatever the daemon or
// the system says goes through it before a program of ours prints it.
inline std::string withoutControlCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7F) continue;
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            ++i;
            continue;
        }
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace kelvane
