// Property lists of any shape: the reader either returns a job or throws
// PlistError, never anything worse.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "launchd/LaunchdPlist.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto job = kelvane::launchd::parseJob(std::string_view(reinterpret_cast<const char*>(data), size));
        if (job.label.empty() || job.programArguments.empty() || job.programArguments.front().front() != '/')
            __builtin_trap();
    } catch (const kelvane::launchd::PlistError&) {
    }
    return 0;
}
