/*
 * Maps fixed absolute paths under the folder named in KELVANE_ROOT, which is read afresh on every
 * call, or returns them unchanged when that variable is unset or empty.
 */
#include "sysroot/sysroot.hpp"

#include <cstdlib>

namespace kelvane {

namespace {

const char* systemRoot() {
    const char* root = std::getenv("KELVANE_ROOT");
    return root == nullptr || *root == '\0' ? nullptr : root;
}

}  // namespace

bool systemRootIsSet() { return systemRoot() != nullptr; }

std::string systemPath(std::string_view absolutePath) {
    const char* root = systemRoot();
    if (root == nullptr) return std::string(absolutePath);
    std::string result(root);
    while (!result.empty() && result.back() == '/') result.pop_back();
    // A root of "/r/" with "/var/x" gives "/r/var/x", and "var/x" gives the same because a slash
    // is put in between.
    if (!absolutePath.empty() && absolutePath.front() != '/') result.push_back('/');
    result.append(absolutePath);
    return result;
}

}  // namespace kelvane
