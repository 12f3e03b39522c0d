#include "sysroot/SafeFolders.hpp"

#include <acl/libacl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <vector>

#include "sysroot/sysroot.hpp"

namespace kelvane {

namespace {

namespace fs = std::filesystem;

// As many links as the kernel follows in one path before it gives up (ELOOP).
constexpr int kMaxLinks = 40;

constexpr const char* kRefused = ": root does not write below it.";

// `path`, or the nearest folder above it that is there.
std::optional<fs::path> nearestExisting(fs::path path) {
    for (;;) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) return path;
        if (!path.has_relative_path()) return std::nullopt;
        path = path.parent_path();
    }
}

std::optional<std::string> realPath(const fs::path& path) {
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

bool permitsWrite(acl_entry_t entry) {
    acl_permset_t permissions = nullptr;
    return acl_get_permset(entry, &permissions) == 0 && acl_get_perm(permissions, ACL_WRITE) == 1;
}

// Who besides the folder's owner and root may write through an entry of
// `acl` that its mask lets through ("user 1000", "group 50"), or nothing.
// The owning group counts only when it holds others than the owner, as with
// the mode bits. The others' entry is the mode's own in an access ACL; in a
// default one, which the mask does not reach, it is looked at when
// `withOthers` ("others").
std::optional<std::string> aclWriter(acl_t acl, const struct stat& info, bool withOthers) {
    bool maskWrites = true;
    std::vector<std::string> writers;
    acl_entry_t entry = nullptr;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
        acl_tag_t tag = ACL_UNDEFINED_TAG;
        if (acl_get_tag_type(entry, &tag) != 0) continue;
        if (tag == ACL_MASK) {
            maskWrites = permitsWrite(entry);
            continue;
        }
        if (!permitsWrite(entry)) continue;
        if (tag == ACL_USER) {
            const auto* uid = static_cast<const uid_t*>(acl_get_qualifier(entry));
            if (uid != nullptr && *uid != 0 && *uid != info.st_uid) writers.push_back("user " + std::to_string(*uid));
            acl_free(const_cast<uid_t*>(uid));
        } else if (tag == ACL_GROUP) {
            const auto* gid = static_cast<const gid_t*>(acl_get_qualifier(entry));
            if (gid != nullptr && !groupHoldsOnly(*gid, info.st_uid)) writers.push_back("group " + std::to_string(*gid));
            acl_free(const_cast<gid_t*>(gid));
        } else if (tag == ACL_GROUP_OBJ) {
            // With an ACL the mode's group bits are the mask: the owning group's own are here.
            if (!groupHoldsOnly(info.st_gid, info.st_uid)) writers.push_back("group " + std::to_string(info.st_gid));
        } else if (tag == ACL_OTHER && withOthers) {
            return std::string("others");
        }
    }
    if (!maskWrites || writers.empty()) return std::nullopt;
    return writers.front();
}

// Who may write the folder through its access ACL (aclWriter), or nothing.
// `hasAcl` says whether it has one beyond the mode bits (a file system
// without ACLs has none).
std::optional<std::string> accessAclWriter(const std::string& folder, const struct stat& info, bool& hasAcl) {
    const int extended = acl_extended_file(folder.c_str());
    hasAcl = extended != 0 && !(extended < 0 && (errno == ENOTSUP || errno == ENOSYS));
    if (!hasAcl) return std::nullopt;
    acl_t acl = extended > 0 ? acl_get_file(folder.c_str(), ACL_TYPE_ACCESS) : nullptr;
    if (acl == nullptr) return std::string("an unreadable ACL (") + std::strerror(errno) + ")";
    auto writer = aclWriter(acl, info, false);
    acl_free(acl);
    return writer;
}

// Why root must not make anything in `folder`, which passed folderRefused,
// or nothing: whatever is made in a folder inherits its default ACL,
// whatever the umask, so one that lets another write hands them what root
// makes there.
std::optional<std::string> makingRefused(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) return folder + ": " + std::strerror(errno) + kRefused;
    acl_t acl = acl_get_file(folder.c_str(), ACL_TYPE_DEFAULT);
    if (acl == nullptr && (errno == ENOTSUP || errno == ENOSYS)) return std::nullopt;
    const auto writer = acl == nullptr ? std::string("an unreadable default ACL (") + std::strerror(errno) + ")"
                                       : aclWriter(acl, info, true);
    if (acl != nullptr) acl_free(acl);
    if (!writer) return std::nullopt;
    return folder + " lets others than root write what is made in it, through its default ACL (" + *writer +
           ", mode " + modeText(info.st_mode) + ")" + kRefused;
}

// Why root must not write below `folder`, there and not a link, or nothing.
std::optional<std::string> folderRefused(const std::string& folder, const struct stat& info,
                                         const std::string& root, uid_t rootOwner) {
    if (info.st_uid != 0 && info.st_uid != rootOwner)
        return folder + " belongs to user " + std::to_string(info.st_uid) + " (mode " + modeText(info.st_mode) +
               "), neither root nor the owner of " + root + kRefused;
    bool hasAcl = false;
    if (const auto writer = accessAclWriter(folder, info, hasAcl))
        return folder + " can be written by others than its owner through its ACL (" + *writer + ", mode " +
               modeText(info.st_mode) + ")" + kRefused;
    // With an ACL the group bits are its mask, and the owning group was
    // looked at above.
    const bool groupWrites = (info.st_mode & S_IWGRP) != 0 && !hasAcl;
    if ((info.st_mode & S_IWOTH) != 0 || (groupWrites && !groupHoldsOnly(info.st_gid, info.st_uid)))
        return folder + " can be written by others than its owner (mode " + modeText(info.st_mode) + ")" + kRefused;
    return std::nullopt;
}

std::deque<std::string> componentsOf(const fs::path& path) {
    std::deque<std::string> names;
    for (const auto& part : path.relative_path()) {
        if (!part.empty()) names.push_back(part.string());
    }
    return names;
}

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

bool isWithin(const std::string& path, const std::string& folder) {
    return path == folder || path.starts_with(folder == "/" ? folder : folder + "/");
}

}  // namespace

std::optional<std::string> unsafeFolderOnTheWay(const std::string& folder) {
    const auto rootThere = nearestExisting(systemPath("/"));
    const auto root = rootThere ? realPath(*rootThere) : std::nullopt;
    if (!root) return systemPath("/") + ": " + std::strerror(errno) + kRefused;
    struct stat rootInfo {};
    if (::stat(root->c_str(), &rootInfo) != 0) return *root + ": " + std::strerror(errno) + kRefused;
    const std::string rootGiven = withoutTrailingSlashes(rootThere->string());

    // Each folder of the path as given, from the top down: the one that holds
    // a link is checked before the link is followed, so that no one else can
    // point it elsewhere between this check and root's write. The root's own
    // folders count from the root down; a path outside it, or a link that
    // leads out of it, from "/" down.
    std::string at;
    std::deque<std::string> rest;
    const auto startAt = [&](const std::string& top, std::deque<std::string> names) -> std::optional<std::string> {
        at = top;
        rest = std::move(names);
        struct stat info {};
        if (::stat(at.c_str(), &info) != 0) return at + ": " + std::strerror(errno) + kRefused;
        return folderRefused(at, info, *root, rootInfo.st_uid);
    };
    const auto startAtPath = [&](const std::string& path) {
        for (const std::string& top : {rootGiven, *root}) {
            if (isWithin(path, top)) return startAt(*root, componentsOf("/" + path.substr(top.size())));
        }
        return startAt("/", componentsOf(path));
    };
    const std::string absolute = folder.starts_with("/") ? folder : (fs::current_path() / folder).string();
    if (auto refused = startAtPath(absolute)) return refused;
    for (int links = 0; !rest.empty();) {
        const std::string name = rest.front();
        rest.pop_front();
        if (name == ".") continue;
        if (name == "..") {
            if (at == *root && at != "/") {
                // Out of the root: the folders above it were not looked at.
                std::deque<std::string> above = componentsOf(fs::path(at).parent_path());
                above.insert(above.end(), rest.begin(), rest.end());
                if (auto refused = startAt("/", std::move(above))) return refused;
            } else {
                at = fs::path(at).parent_path().string();
            }
            continue;
        }
        const std::string next = (at == "/" ? at : at + "/") + name;
        struct stat info {};
        if (::lstat(next.c_str(), &info) != 0) {
            // Not made yet: root makes it, and what lies below it, in `at`.
            if (errno == ENOENT) return makingRefused(at);
            return next + ": " + std::strerror(errno) + kRefused;
        }
        if (S_ISLNK(info.st_mode)) {
            std::error_code error;
            const std::string target = fs::read_symlink(next, error).string();
            if (error) return next + ": " + error.message() + kRefused;
            if (++links > kMaxLinks) return next + ": " + std::strerror(ELOOP) + kRefused;
            if (target.starts_with("/")) {
                std::string whole = target;
                for (const std::string& remaining : rest) whole += "/" + remaining;
                if (auto refused = startAtPath(whole)) return refused;
            } else {
                std::deque<std::string> names = componentsOf("/" + target);
                names.insert(names.end(), rest.begin(), rest.end());
                rest = std::move(names);
            }
            continue;
        }
        // A file where a folder should be: nothing can be made below it.
        if (!S_ISDIR(info.st_mode)) return std::nullopt;
        if (auto refused = folderRefused(next, info, *root, rootInfo.st_uid)) return refused;
        at = next;
    }
    // Root makes its files in the folder itself.
    return makingRefused(at);
}

}  // namespace kelvane
