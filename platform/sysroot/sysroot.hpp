#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// The fixed system paths of the product ("/var/run/kelvane.sock",
// "/Library/...") are resolved here and only here. When KELVANE_ROOT is set
// they move under that folder, so tests and demos never touch the real ones.
std::string systemPath(std::string_view absolutePath);

// Whether KELVANE_ROOT moves the system paths (set and not empty).
bool systemRootIsSet();

}  // namespace kelvane
