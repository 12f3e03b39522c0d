#include "sysroot/sysroot.hpp"

#include <cstdlib>

namespace kelvane {

std::string systemPath(std::string_view absolutePath) {
    const char* root = std::getenv("KELVANE_ROOT");
    if (root == nullptr || *root == '\0') return std::string(absolutePath);
    std::string result(root);
    while (!result.empty() && result.back() == '/') result.pop_back();
    if (!absolutePath.empty() && absolutePath.front() != '/') result.push_back('/');
    result.append(absolutePath);
    return result;
}

}  // namespace kelvane
