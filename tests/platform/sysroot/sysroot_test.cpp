/*
 * Checks that systemPath puts fixed absolute paths under KELVANE_ROOT. They stay unchanged when
 * the variable is unset or empty, and root and path are joined with one slash however many
 * trailing slashes the root has.
 */
#include "sysroot/sysroot.hpp"

#include <gtest/gtest.h>

#include "support/TempDir.hpp"

namespace kelvane {
namespace {

TEST(SystemPath, MovesFixedPathsUnderTheRoot) {
    struct Case {
        const char* root;  // nullptr: unset
        const char* path;
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, "/var/run/kelvane.sock", "/var/run/kelvane.sock"},
        {"", "/var/run/kelvane.sock", "/var/run/kelvane.sock"},
        {"/tmp/r", "/var/run/kelvane.sock", "/tmp/r/var/run/kelvane.sock"},
        {"/tmp/r/", "/Library/LaunchDaemons/x.plist", "/tmp/r/Library/LaunchDaemons/x.plist"},
        {"/tmp/r//", "/a", "/tmp/r/a"},
    };
    for (const Case& c : cases) {
        // Unset before each case so a root from the previous case never leaks into an unset one;
        // the last unset keeps it out of later tests.
        unsetenv("KELVANE_ROOT");
        if (c.root) setenv("KELVANE_ROOT", c.root, 1);
        EXPECT_EQ(systemPath(c.path), c.expected) << (c.root ? c.root : "(unset)") << " " << c.path;
    }
    unsetenv("KELVANE_ROOT");
}

}  // namespace
}  // namespace kelvane
