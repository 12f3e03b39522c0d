// Which folders root writes in: each one from the system root down must be
// root's or the root's owner's, and writable by no one else.
#include "sysroot/SafeFolders.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

#include "support/Process.hpp"
#include "support/TempDir.hpp"

namespace kelvane {
namespace {

using test::Process;
using test::ScopedEnv;
using test::TempDir;
namespace fs = std::filesystem;

// The ACL cases name the user nobody and the group nogroup, so the expected messages match only
// where those names resolve to 65534.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;  // nobody's own group: a member other than root

// Gives `folder` the access ACL entries `entries` (setfacl -m).
void setAcl(const fs::path& folder, const std::string& entries) {
    // setfacl recomputes the mask to cover a new named entry, and the mode's group bits show that
    // mask; this is why the ACL cases expect mode 775 on a folder set to 755.
    const auto result = Process::run({"/usr/bin/setfacl", "-m", entries, folder.string()});
    // Passes only when the command ran and exited with 0. An ASSERT in a void helper returns from
    // the helper alone, so the case still goes on to its check.
    ASSERT_TRUE(result.status && result.status->exitedWith(0)) << "setfacl: " << result.err;
}

// Gives `folder` the default ACL entries `entries`, which what is made in
// it inherits (setfacl -d -m).
void setDefaultAcl(const fs::path& folder, const std::string& entries) {
    // With -d only entries made later inherit the ACL, and the folder's own mode stays as it was
    // (755 in the messages). A default ACL on $R/a does not reach c in the existing $R/a/b.
    const auto result = Process::run({"/usr/bin/setfacl", "-d", "-m", entries, folder.string()});
    ASSERT_TRUE(result.status && result.status->exitedWith(0)) << "setfacl: " << result.err;
}

// `text` with each "$R" replaced by `root`.
std::string withRoot(std::string text, const std::string& root) {
    // The search resumes after the inserted root, so a "$R" inside the root's own path is not
    // replaced again; "$R/a" with root /t/root gives /t/root/a.
    for (auto at = text.find("$R"); at != std::string::npos; at = text.find("$R", at + root.size()))
        text.replace(at, 2, root);
    // Empty text stays empty, which the loop below reads as "allowed".
    return text;
}

// Needs root because the cases chown folders to other users, and because unsafeFolderOnTheWay
// judges folders for root writing below them.
TEST(SafeFolders, EachFolderFromTheRootDownIsRootsOrTheRootOwnersAndWritableByThemAlone) {
    // chown needs root, as installing does.
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    // One arrangement of the temporary tree and the exact refusal expected for one target under
    // it.
    struct Case {
        const char* name;
        std::function<void(const fs::path& root)> arrange;  // the root holds a/b, all 755 root:root
        std::string target;                                  // below the root
        // The message must match word for word. An empty one expects no refusal, because value_or
        // turns no result into "".
        std::string refusal;                                 // "$R" the root; empty: allowed
    };
    const Case cases[] = {
        {"root's own folders", [](const fs::path&) {}, "a/b", ""},
        {"folders still to be made", [](const fs::path&) {}, "a/b/c/d", ""},
        {"a folder anyone may write", [](const fs::path& r) { fs::permissions(r / "a", fs::perms(0777)); }, "a/b/c",
         "$R/a can be written by others than its owner (mode 777): root does not write below it."},
        {"the folder itself, sticky", [](const fs::path& r) { chmod((r / "a/b").c_str(), 01777); }, "a/b",
         "$R/a/b can be written by others than its owner (mode 1777): root does not write below it."},
        {"a group holding root alone", [](const fs::path& r) { fs::permissions(r / "a", fs::perms(0775)); }, "a/b", ""},
        {"a group holding another user",
         [](const fs::path& r) {
             // The group write bit alone is safe while the group is root's; it becomes a refusal
             // once the group is nogroup, which holds another user.
             fs::permissions(r / "a", fs::perms(0775));
             ASSERT_EQ(chown((r / "a").c_str(), 0, kNogroup), 0);
         },
         "a/b", "$R/a can be written by others than its owner (mode 775): root does not write below it."},
        {"another user's folder", [](const fs::path& r) { ASSERT_EQ(chown((r / "a").c_str(), kNobody, 0), 0); }, "a/b",
         "$R/a belongs to user 65534 (mode 755), neither root nor the owner of $R: root does not write below it."},
        {"the root owner's folders",
         [](const fs::path& r) {
             // Making nobody own the root itself makes nobody the root's owner, so the same
             // folders owned by nobody are accepted.
             for (const fs::path& folder : {r, r / "a", r / "a/b"}) ASSERT_EQ(chown(folder.c_str(), kNobody, kNobody), 0);
         },
         "a/b", ""},
        {"a link inside the root", [](const fs::path& r) { fs::create_symlink(r / "a/b", r / "link"); }, "link/c", ""},
        {"a link out of the root to root's folders", [](const fs::path& r) { fs::create_symlink("/usr", r / "a/link"); },
         "a/link/share", ""},
        {"a link out of the root: the folders it leads to count, from the top",
         [](const fs::path& r) { fs::create_symlink("/tmp", r / "a/link"); }, "a/link/c",
         "/tmp can be written by others than its owner (mode 1777): root does not write below it."},
        // Anyone who may write a folder may point a link in it elsewhere
        // once it has been followed.
        {"a link in a folder anyone may write",
         [](const fs::path& r) {
             // The link leads to a safe folder, but $R/a is writable by anyone, so the link could
             // be swapped after being followed; the refusal names $R/a, not $R/safe.
             fs::permissions(r / "a", fs::perms(0777));
             fs::create_directories(r / "safe");
             fs::create_symlink(r / "safe", r / "a/link");
         },
         "a/link/c", "$R/a can be written by others than its owner (mode 777): root does not write below it."},
        {"a relative link in a folder anyone may write",
         [](const fs::path& r) {
             // A relative target resolves from $R/a to $R/safe; the folder holding the link is
             // still judged.
             fs::permissions(r / "a", fs::perms(0777));
             fs::create_directories(r / "safe");
             fs::create_symlink("../safe", r / "a/link");
         },
         "a/link", "$R/a can be written by others than its owner (mode 777): root does not write below it."},
        {"a relative link inside the root", [](const fs::path& r) { fs::create_symlink("a/./b/..", r / "link"); },
         "link/b/c", ""},
        {"an ACL letting another user write",
         [](const fs::path& r) { setAcl(r / "a", "u:nobody:rwx"); }, "a/b",
         "$R/a can be written by others than its owner through its ACL (user 65534, mode 775): root does not write "
         "below it."},
        {"an ACL letting another group write",
         [](const fs::path& r) { setAcl(r / "a/b", "g:nogroup:rwx"); }, "a/b",
         "$R/a/b can be written by others than its owner through its ACL (group 65534, mode 775): root does not "
         "write below it."},
        {"an ACL whose mask denies writing", [](const fs::path& r) { setAcl(r / "a", "u:nobody:rwx,g:nogroup:rwx,m::rx"); },
         "a/b", ""},
        {"an ACL letting root write", [](const fs::path& r) { setAcl(r / "a", "u:root:rwx"); }, "a/b", ""},
        // What root makes inherits the default ACL of the folder it makes it in.
        {"a default ACL letting another user write, where root makes a folder",
         [](const fs::path& r) { setDefaultAcl(r / "a/b", "u:nobody:rwx"); }, "a/b/c/d",
         "$R/a/b lets others than root write what is made in it, through its default ACL (user 65534, mode 755): "
         "root does not write below it."},
        {"a default ACL letting another group write, where root makes its files",
         [](const fs::path& r) { setDefaultAcl(r / "a/b", "g:nogroup:rwx"); }, "a/b",
         "$R/a/b lets others than root write what is made in it, through its default ACL (group 65534, mode 755): "
         "root does not write below it."},
        {"a default ACL letting others write", [](const fs::path& r) { setDefaultAcl(r / "a/b", "o::rwx"); },
         "a/b/c",
         "$R/a/b lets others than root write what is made in it, through its default ACL (others, mode 755): root "
         "does not write below it."},
        {"a default ACL whose mask denies writing",
         [](const fs::path& r) { setDefaultAcl(r / "a/b", "u:nobody:rwx,g:nogroup:rwx,m::rx"); }, "a/b/c", ""},
        {"a default ACL above the folders that are there",
         [](const fs::path& r) { setDefaultAcl(r / "a", "u:nobody:rwx"); }, "a/b/c", ""},
    };
    // Every case starts from a fresh tree, so one case's chmod, chown, link or ACL cannot affect
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path root = dir / "root";
        fs::create_directories(root / "a/b");
        // Modes are set explicitly so that the umask cannot decide whether the base tree already
        // counts as writable by others.
        for (const fs::path& folder : {root, root / "a", root / "a/b"}) fs::permissions(folder, fs::perms(0755));
        c.arrange(root);
        // KELVANE_ROOT tells unsafeFolderOnTheWay which folder is the system root, so folders
        // above the temporary root are not checked unless a link leads out of it.
        ScopedEnv rootEnv("KELVANE_ROOT", root.string());
        // The target is passed as an absolute path under the root. The expected message has $R
        // replaced by the real temporary root before the comparison.
        EXPECT_EQ(unsafeFolderOnTheWay((root / c.target).string()).value_or(""), withRoot(c.refusal, root.string()));
    }
}

}  // namespace
}  // namespace kelvane
