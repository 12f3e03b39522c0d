#pragma once

namespace kelvane::unicode {

// Has a Unicode numeric value: ASCII digits, other scripts' digits, numeric
// letters and symbols such as "²", "½", "Ⅻ" or "五".
bool isNumeric(char32_t cp);
// Attaches to the character before it (a combining mark or joiner), so
// "1" followed by U+0301 is one character, not the digit 1.
bool isExtending(char32_t cp);
// White space and line breaks, Unicode categories Z*, tab to carriage return
// and U+0085.
bool isWhitespaceOrNewline(char32_t cp);

}  // namespace kelvane::unicode
