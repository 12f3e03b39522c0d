/*
 * Checks that writeFileAtomically creates missing parent folders, writes the bytes exactly, and
 * replaces an existing file with a new inode rather than rewriting it in place. It also checks
 * that a failed write throws std::system_error and leaves nothing extra in the folder.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

#include <gtest/gtest.h>

#include "HistoryTestSupport.hpp"
#include "history/AtomicFile.hpp"
#include "support/TempDir.hpp"

namespace kelvane {
namespace {

// A failed stat is reported through EXPECT, and the zeroed stat then yields inode 0.
ino_t inodeOf(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_ino;
}

TEST(AtomicFile, CreatesTheFolderAndWritesTheBytes) {
    test::TempDir dir;
    const auto file = dir.path() / "a" / "b" / "history.json";
    // The content is large and has an embedded NUL, so a short write or a write that stops at the
    // first NUL would show up.
    const std::string bytes = std::string("{\"v\":1}\n") + std::string(200000, 'x') + '\0' + "tail";
    writeFileAtomically(file, bytes);
    EXPECT_EQ(test::readFile(file), bytes);
    // The folder holds only the target, so no temporary file is left behind after success.
    EXPECT_EQ(test::folderEntries(file.parent_path()), std::vector<std::string>{"history.json"});
}

TEST(AtomicFile, ReplacesTheOldFileWholeRatherThanRewritingIt) {
    test::TempDir dir;
    const auto file = dir.path() / "history.json";
    test::writeFile(file, "old content");
    // A reader that opened the old file keeps seeing it whole.
    ASSERT_EQ(::link(file.c_str(), (dir.path() / "reader").c_str()), 0);
    const auto oldInode = inodeOf(file);

    writeFileAtomically(file, "new");
    EXPECT_EQ(test::readFile(file), "new");
    EXPECT_EQ(test::readFile(dir.path() / "reader"), "old content");
    // A new inode shows that the file was swapped in whole, while the hard link still holds the
    // old one.
    EXPECT_NE(inodeOf(file), oldInode);
    EXPECT_EQ(test::folderEntries(dir.path()), (std::vector<std::string>{"history.json", "reader"}));
}

TEST(AtomicFile, AFailureLeavesNoTemporaryFileBehind) {
    test::TempDir dir;
    // The target is a non-empty folder: the final rename must fail.
    std::filesystem::create_directories(dir.path() / "history.json" / "inside");
    EXPECT_THROW(writeFileAtomically(dir.path() / "history.json", "bytes"), std::system_error);
    // After the failed rename, only the folder that was already there remains.
    EXPECT_EQ(test::folderEntries(dir.path()), std::vector<std::string>{"history.json"});

    test::writeFile(dir.path() / "plain", "x");
    // The parent path runs through a regular file, so the folders cannot be created, and the
    // existing file must stay untouched.
    EXPECT_THROW(writeFileAtomically(dir.path() / "plain" / "sub" / "history.json", "bytes"), std::system_error);
    EXPECT_EQ(test::readFile(dir.path() / "plain"), "x");
}

}  // namespace
}  // namespace kelvane
