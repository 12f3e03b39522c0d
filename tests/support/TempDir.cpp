/*
 * Creates and removes a private temporary folder, reads a file whole, and sets an environment
 * variable for a scope, restoring or unsetting it afterwards.
 */
#include "support/TempDir.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace kelvane::test {

TempDir::TempDir() {
    // Short paths: UNIX socket addresses under this folder must stay short.
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-XXXXXX").string();
    // mkdtemp replaces the six X's in place with a unique name and creates the folder with
    // owner-only permissions.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : name_(std::move(name)) {
    // A variable set to an empty string still counts as having a value and is restored as empty
    // rather than unset.
    if (const char* old = std::getenv(name_.c_str())) {
        hadValue_ = true;
        oldValue_ = old;
    }
    setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (hadValue_) setenv(name_.c_str(), oldValue_.c_str(), 1);
    else unsetenv(name_.c_str());
}

}  // namespace kelvane::test
