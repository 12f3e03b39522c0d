#pragma once

#include <optional>
#include <string>

namespace kelvane {

// Why root must not write in `folder`, a folder under the system root
// (systemPath("/")), or nothing when it may. Each folder of the path as
// given, from the system root down, must belong to root or to the owner of
// the system root and be writable by no one else: not by others, by its
// group only when that group holds the folder's owner alone (OpenSSH's
// StrictModes, as Debian's OpenSSH has it), and by no user or group that its
// access ACL names, unless the ACL's mask withholds writing. Otherwise
// another user could swap what root writes there for a link, or rewrite it.
// A link is followed only once the folder that holds it has passed, and
// where it leads counts in turn: below the root, or from "/" down when it
// leads out of it. Folders not made yet are made by root, so only the ones
// there count; but what root makes inherits the default ACL of the folder
// it is made in, the last one there on the way (the folder itself when it
// is there), so that one's default ACL may let no one else write either
// (its mask aside; the others' entry counts too). The text names the
// folder and its mode.
std::optional<std::string> unsafeFolderOnTheWay(const std::string& folder);

}  // namespace kelvane
