/*
 * Writes a file by way of a temporary: write_all loops until every byte is out, and replace_file
 * puts the result in place with one rename.
 */
#include "state/file_replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tessaphon::state {

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take only part of the data, so the rest goes round again.
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool replace_file(const std::string& path, std::string_view text, Durability durability) {
    const std::string temp = path + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool written = write_all(fd, text) && (durability == Durability::cached || ::fsync(fd) == 0);
    // Close runs even after a failed write, and its own error also blocks the rename.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace tessaphon::state
