#include "sysroot/SafeFolders.hpp"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "sysroot/sysroot.hpp"

namespace kelvane {

namespace {

// `path`, or the nearest folder above it that is there.
std::optional<std::filesystem::path> nearestExisting(std::filesystem::path path) {
    for (;;) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) return path;
        if (!path.has_relative_path()) return std::nullopt;
        path = path.parent_path();
    }
}

std::optional<std::string> realPath(const std::filesystem::path& path) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) == nullptr) return std::nullopt;
    return std::string(buffer);
}

std::string modeText(mode_t mode) {
    char text[16];
    std::snprintf(text, sizeof text, "%03o", static_cast<unsigned>(mode & 07777));
    return text;
}

// Whether the group's members are the owner alone: no other user has it as
// primary group or is listed in it, and the owner is in it. A group without
// members is not taken for the owner's.
bool groupHoldsOnly(gid_t gid, uid_t owner) {
    std::vector<char> buffer(1 << 16);
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return false;
    std::vector<char> ownerBuffer(1 << 14);
    passwd ownerEntry{};
    passwd* ownerFound = nullptr;
    if (getpwuid_r(owner, &ownerEntry, ownerBuffer.data(), ownerBuffer.size(), &ownerFound) != 0 ||
        ownerFound == nullptr)
        return false;
    int members = 0;
    for (char** name = found->gr_mem; *name != nullptr; ++name) {
        if (std::strcmp(*name, ownerFound->pw_name) != 0) return false;
        ++members;
    }
    // Every user has to be looked at for the primary group.
    std::vector<char> userBuffer(1 << 14);
    passwd user{};
    passwd* next = nullptr;
    bool ownerOnly = true;
    setpwent();
    int rc;
    while ((rc = getpwent_r(&user, userBuffer.data(), userBuffer.size(), &next)) == 0 && next != nullptr) {
        if (next->pw_gid != gid) continue;
        ++members;
        if (next->pw_uid != owner) {
            ownerOnly = false;
            break;
        }
    }
    endpwent();
    // A list that could not be read to its end may hide a member.
    if (ownerOnly && rc != 0 && rc != ENOENT) return false;
    return ownerOnly && members > 0;
}

}  // namespace

std::optional<std::string> unsafeFolderOnTheWay(const std::string& folder) {
    const auto rootThere = nearestExisting(systemPath("/"));
    const auto root = rootThere ? realPath(*rootThere) : std::nullopt;
    const auto folderThere = nearestExisting(folder);
    auto at = folderThere ? realPath(*folderThere) : std::nullopt;
    if (!root || !at) return folder + ": " + std::strerror(errno) + ": root does not write below it.";
    struct stat rootInfo {};
    if (::stat(root->c_str(), &rootInfo) != 0) return *root + ": " + std::strerror(errno) + ": root does not write below it.";

    // Up to the root, or up to "/" where a link led out of it.
    const bool inside = *at == *root || at->starts_with(*root == "/" ? *root : *root + "/");
    for (;;) {
        struct stat info {};
        if (::stat(at->c_str(), &info) != 0) return *at + ": " + std::strerror(errno) + ": root does not write below it.";
        if (info.st_uid != 0 && info.st_uid != rootInfo.st_uid)
            return *at + " belongs to user " + std::to_string(info.st_uid) + " (mode " + modeText(info.st_mode) +
                   "), neither root nor the owner of " + *root + ": root does not write below it.";
        if ((info.st_mode & S_IWOTH) != 0 ||
            ((info.st_mode & S_IWGRP) != 0 && !groupHoldsOnly(info.st_gid, info.st_uid)))
            return *at + " can be written by others than its owner (mode " + modeText(info.st_mode) +
                   "): root does not write below it.";
        if ((inside && *at == *root) || *at == "/") return std::nullopt;
        at = std::filesystem::path(*at).parent_path().string();
    }
}

}  // namespace kelvane
