#include <gtest/gtest.h>

#include "update/UpdateChecker.hpp"

namespace kelvane {
namespace {

struct Comparison {
    const char* candidate;
    const char* reference;
    bool newer;
};

TEST(UpdateCheckerVersionTest, ComparesComponentsAsNumbers) {
    const Comparison cases[] = {
        // prefixes and surrounding white space
        {"V1.1.0", "1.1.0", false},
        {"v1.1.0", "1.1.0", false},
        {"v1.1.1", "1.1.0", true},
        {"vv1.1.1", "1.1.0", false},  // only one "v" goes: "v1" reads as 0
        {" \t1.2.0\n", "1.1.9", true},
        {"\u00A01.2\u3000", "1.1", true},  // Unicode spaces trim too
        // numbers, not text
        {"1.10.0", "1.9.9", true},
        {"1.9.9", "1.10.0", false},
        {"2", "1.9.9", true},
        {"010", "9", true},
        // missing and extra components count as 0
        {"1.1", "1.1.0", false},
        {"1.1.0", "1.1", false},
        {"1.1.0.0.0.1", "1.1", true},
        {"1..3", "1.3", false},  // empty pieces are left out
        {"1..3", "1.2.9", true},
        {"", "0", false},
        {"0", "", false},
        {"", "", false},
        {"0.0.1", "", true},
        {".", "0", false},
        // pre-release suffixes are cut off
        {"1.1.0-beta.2", "1.1.0", false},
        {"1.1.1-rc1", "1.1.0", true},
        {"1.1.0", "1.1.0-beta.2", false},
        {"-1.2", "1.1", true},     // leading "-" skipped
        {"--1.2", "1.1", true},
        {"1.2--x", "1.1", true},
        {"-", "0", false},         // nothing but "-" stays as it is and reads as 0
        {"v-2", "1", true},
        // odd characters: a component is its leading ASCII digits, else 0
        {"2a", "1", true},
        {"1.rc1", "1.0", false},
        {"1.2b3", "1.2", false},
        {"1.x", "1", false},
        {"1.+2", "1", false},       // no sign: "+2" has no leading digits
        {"1.\u0662", "1", false},   // ARABIC-INDIC DIGIT TWO is numeric but not ASCII
        {"1.3\u00B2", "1.2", false}, // "3²": a non-ASCII numeric in the run makes it 0
        {"1.3\u00BD", "1.2", false}, // "3½"
        {"1.3\u4E94", "1.2", false}, // "3五"
        {"1.3\u0301", "1.2", false}, // "3" with a combining accent is not the digit 3
        {"1.3\u00E9", "1.2", true},  // a letter ends the run: 3
        {"1.3\xff", "1.2", true},    // broken UTF-8 ends the run too
        // overflow of 64 bits gives 0
        {"9223372036854775807", "9223372036854775806", true},
        {"9223372036854775808", "1", false},
        {"1.99999999999999999999", "1.1", false},
        {"00000000000000000000001", "0", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UpdateChecker::isNewerVersion(c.candidate, c.reference), c.newer)
            << '"' << c.candidate << "\" vs \"" << c.reference << '"';
}

}  // namespace
}  // namespace kelvane
