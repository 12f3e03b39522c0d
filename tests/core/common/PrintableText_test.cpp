/*
 * Tests the text filters withoutControlCharacters, printableLine and validUtf8. Table rows pin
 * exact outputs, and each row of the first table and every generated short string is also run
 * through printableTextFault, which checks the filters' promises with its own UTF-8 and control
 * checks. Exhaustive loops cover every string of up to two bytes and every four-byte string over a
 * set of edge bytes.
 */
#include "common/PrintableText.hpp"

#include <gtest/gtest.h>

#include "PrintableTextProperty.hpp"

namespace kelvane {
namespace {

using namespace std::string_literals;

// The bytes each filter puts in place of a byte that starts no well-formed sequence; the rows
// count how many such replacements an input costs.
const std::string kReplacement = "\xef\xbf\xbd";

// Controls, tab and line feed included, vanish without trace, and each byte outside a well-formed
// sequence becomes one replacement. Bytes are classified before anything is removed, so
// "\xc2\x1b\x9b" gives two replacements: the removed escape never lets its neighbours join. The
// nul row needs the s suffix, or the string would end at the NUL.
TEST(PrintableText, RemovesWhatATerminalWouldActOnAndKeepsTheRest) {
    const struct {
        std::string text;
        std::string printed;
    } cases[] = {
        {"Failed to open AppleSMC: no device", "Failed to open AppleSMC: no device"},
        {"tab\tand\nline feed go", "tabandline feed go"},
        {"\x1b]0;root's window title\x07 then \x1b[2J cleared", "]0;root's window title then [2J cleared"},
        {"back\rspace\b, nul\0 and del\x7f"s, "backspace, nul and del"},
        {"C1 \xc2\x9b" "31m CSI and \xc2\x85 NEL", "C1 31m CSI and  NEL"},
        {"UTF-8 kept: \xc2\xa0\xc3\xa9 \xe9\xa3\x8e \xf0\x9f\x8c\xa1 \xef\xbf\xbd",
         "UTF-8 kept: \xc2\xa0\xc3\xa9 \xe9\xa3\x8e \xf0\x9f\x8c\xa1 \xef\xbf\xbd"},
        // What is left out never joins its neighbours into a control.
        {"\xc2\xc2\x80\x9b", kReplacement + kReplacement},
        {"\xc2\x01\x9b", kReplacement + kReplacement},
        {"\xc2\x1b\x9b" "2J", kReplacement + kReplacement + "2J"},
        {"\xe2\x80\x07\xae", kReplacement + kReplacement + kReplacement},
        {"raw \x9b" "31m", "raw " + kReplacement + "31m"},
        // Text that reads in another order than it was written.
        {"evil\xe2\x80\xae" "txt.exe", "eviltxt.exe"},
        {"\xe2\x80\xaa\xe2\x80\xab\xe2\x80\xac\xe2\x80\xad|\xe2\x81\xa6\xe2\x81\xa7\xe2\x81\xa8\xe2\x81\xa9|"
         "\xe2\x80\x8e\xe2\x80\x8f\xd8\x9c",
         "||"},
        {"zero width joiner \xe2\x80\x8d and Arabic \xd8\x9b stay",
         "zero width joiner \xe2\x80\x8d and Arabic \xd8\x9b stay"},
        // A byte that belongs to no character is one replacement, its
        // neighbours kept.
        {"bad \xff\xfe bytes", "bad " + kReplacement + kReplacement + " bytes"},
        {"a lone \xc2 at the end\xc2", "a lone " + kReplacement + " at the end" + kReplacement},
        {"cut \xe2\x82 short", "cut " + kReplacement + kReplacement + " short"},
        {"overlong \xc0\xaf \xe0\x80\xaf", "overlong " + kReplacement + kReplacement + " " + kReplacement +
                                              kReplacement + kReplacement},
        {"surrogate \xed\xa0\x80", "surrogate " + kReplacement + kReplacement + kReplacement},
        {"past U+10FFFF \xf4\x90\x80\x80",
         "past U+10FFFF " + kReplacement + kReplacement + kReplacement + kReplacement},
    };
    for (const auto& c : cases) {
        // PrintToString escapes the bytes, so a failing row stays readable even when it holds
        // controls.
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(withoutControlCharacters(c.text), c.printed);
        // Every fixed row must also pass the property check.
        EXPECT_EQ(test::printableTextFault(c.text), "");
    }
}

// printableLine turns tab, line feed, carriage return and the like into one space each ("\r\n"
// gives two spaces) and drops other controls. validUtf8 only replaces ill-formed bytes and keeps
// every control, including the well-formed two-byte one in the last row.
TEST(PrintableText, OneLineKeepsWordsApartAndAStrayByteCostsOneCharacter) {
    const struct {
        std::string text;
        std::string line;
        std::string valid;
    } cases[] = {
        {"Boot-out failed: 5\r\nNothing\twas removed.\x1b[0m", "Boot-out failed: 5  Nothing was removed.[0m",
         "Boot-out failed: 5\r\nNothing\twas removed.\x1b[0m"},
        {"\x0b\x0c", "  ", "\x0b\x0c"},
        {"Reason: caf\xc3\xa9 \xff\xc2\x9b", "Reason: caf\xc3\xa9 " + kReplacement,
         "Reason: caf\xc3\xa9 " + kReplacement + "\xc2\x9b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        EXPECT_EQ(printableLine(c.text), c.line);
        EXPECT_EQ(validUtf8(c.text), c.valid);
    }
}

// Every string of up to two bytes, and of four from the bytes where
// sequences start, end or turn into controls.
TEST(PrintableText, HoldsForShortByteStrings) {
    // Twenty-eight edge bytes, so the four-byte loop checks 28^4 = 614,656 strings.
    const unsigned char edges[] = {0x00, 0x09, 0x0A, 0x1B, 0x20, 0x7F, 0x80, 0x81, 0x9B, 0x9C, 0x9F, 0xA0, 0xA6,
                                   0xAE, 0xBF, 0xC0, 0xC1, 0xC2, 0xD8, 0xDF, 0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5,
                                   0xFF};
    // Only the first five faults are reported one by one, to keep output short; the final check
    // still fails on any count above zero.
    int faults = 0;
    const auto check = [&](const std::string& text) {
        const std::string fault = test::printableTextFault(text);
        if (!fault.empty() && ++faults <= 5) ADD_FAILURE() << testing::PrintToString(text) << ": " << fault;
    };
    // a = -1 stands for no first byte, so the 256 one-byte strings come from the same loop as the
    // 65,536 pairs.
    for (int a = -1; a < 256; ++a)
        for (int b = 0; b < 256; ++b) {
            std::string text(1, static_cast<char>(b));
            if (a >= 0) text.insert(text.begin(), static_cast<char>(a));
            check(text);
        }
    for (const unsigned char a : edges)
        for (const unsigned char b : edges)
            for (const unsigned char c : edges)
                for (const unsigned char d : edges)
                    check(std::string{static_cast<char>(a), static_cast<char>(b), static_cast<char>(c),
                                      static_cast<char>(d)});
    EXPECT_EQ(faults, 0);
}

}  // namespace
}  // namespace kelvane
