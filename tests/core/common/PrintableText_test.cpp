#include "common/PrintableText.hpp"

#include <gtest/gtest.h>

namespace kelvane {
namespace {

using namespace std::string_literals;

TEST(PrintableText, RemovesWhatATerminalWouldActOnAndKeepsTheRest) {
    const struct {
        std::string text;
        std::string printed;
    } cases[] = {
        {"Failed to open AppleSMC: no device", "Failed to open AppleSMC: no device"},
        {"tab\tand\nline feed stay", "tab\tand\nline feed stay"},
        {"\x1b]0;root's window title\x07 then \x1b[2J cleared", "]0;root's window title then [2J cleared"},
        {"back\rspace\b, nul\0 and del\x7f"s, "backspace, nul and del"},
        {"C1 \xc2\x9b" "31m CSI and \xc2\x85 NEL", "C1 31m CSI and  NEL"},
        {"UTF-8 kept: \xc2\xa0\xc3\xa9 \xe9\xa3\x8e", "UTF-8 kept: \xc2\xa0\xc3\xa9 \xe9\xa3\x8e"},
        {"a lone \xc2 at the end\xc2", "a lone \xc2 at the end\xc2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printed);
        EXPECT_EQ(withoutControlCharacters(c.text), c.printed);
    }
}

}  // namespace
}  // namespace kelvane
