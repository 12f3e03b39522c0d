/*
 * Implements writeFileAtomically with POSIX calls. It makes sure the folder exists and writes the
 * bytes to a uniquely named temporary file beside the target. It then flushes and closes that
 * file, renames it over the target and flushes the folder. Once the temporary file exists, each
 * failure removes it before throwing std::system_error.
 */
#include "history/AtomicFile.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>

namespace kelvane {

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

void writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may store fewer bytes than asked. The loop resumes after the written prefix, and a
        // call interrupted by a signal is retried.
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throwErrno("write");
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Makes the rename itself durable; some file systems refuse fsync on a
// folder, which changes nothing about the file being whole.
void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& file, std::string_view bytes) {
    std::filesystem::path folder = file.parent_path();
    // A bare file name has an empty parent path; "." keeps the temporary file in the working
    // folder, the same folder as the target.
    if (folder.empty()) folder = ".";
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) throw std::system_error(error, "create folder " + folder.string());
    }

    std::string temporary = (folder / (file.filename().string() + ".tmp-XXXXXX")).string();
    // mkostemp replaces the six X's in place, so temporary then holds the real name used by unlink
    // and rename.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) throwErrno("create temporary file in " + folder.string());
    try {
        writeAll(fd, bytes);
        if (::fsync(fd) != 0) throwErrno("fsync");
    } catch (...) {
        ::close(fd);
        ::unlink(temporary.c_str());
        throw;
    }
    if (::close(fd) != 0) {
        // errno is saved before unlink, which could overwrite it.
        const int saved = errno;
        ::unlink(temporary.c_str());
        throw std::system_error(saved, std::generic_category(), "close");
    }
    if (std::rename(temporary.c_str(), file.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temporary.c_str());
        throw std::system_error(saved, std::generic_category(), "rename to " + file.string());
    }
    syncFolder(folder);
}

}  // namespace kelvane
