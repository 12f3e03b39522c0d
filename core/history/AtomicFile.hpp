#pragma once

#include <filesystem>
#include <string_view>

namespace kelvane {

// Replaces `file` with `bytes` so that a reader sees either the old file or
// the new one whole: a unique temporary file in the same folder is written,
// flushed to disk and renamed over the target, then the folder is flushed.
// A missing folder is created. Throws std::system_error; on failure the old
// file is untouched and no temporary file is left behind.
void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes);

}  // namespace kelvane
