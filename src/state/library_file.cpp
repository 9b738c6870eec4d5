// Library file I/O. POSIX calls rather than streams, so every failure is seen: a short
// write, a failed flush to disk, a failed rename.
#include "state/library_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "state/json_text.h"

namespace tessaphon {
namespace {

constexpr std::string_view kRelativePath = "vorel/patches.json";

std::optional<std::string> env(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
}

std::string parent_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

enum class ReadOutcome { ok, missing, failed };

ReadOutcome read_whole(const std::string& path, std::string& out) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadOutcome::missing : ReadOutcome::failed;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return ReadOutcome::failed;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ReadOutcome::ok;
}

bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A new file beside `path` that no one else uses; -1 on failure.
int create_temp(const std::string& path, std::string& temp) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

void sync_folder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the rename is already visible, this makes it durable
    ::close(fd);
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

// Keeps the unreadable file under a fresh name; the new file then replaces only the
// original name. A hard link keeps the old bytes in place without reading them (the
// file may not even be readable); where links are refused, the file is moved instead.
bool keep_unreadable(LibraryFile& file) {
    const std::string base = unreadable_backup_name(std::time(nullptr));
    const std::string folder = parent_of(file.path);
    const auto kept = [&file](std::string name) {
        file.kept_as = std::move(name);
        file.unreadable = false;
        return true;
    };
    const auto gone = [&file] {  // the old file has disappeared: nothing is left to keep
        file.unreadable = false;
        return true;
    };
    for (int n = 1; n < 1000; ++n) {
        std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        const std::string backup = folder + "/" + name;
        if (::link(file.path.c_str(), backup.c_str()) == 0) return kept(std::move(name));
        if (errno == EEXIST) continue;
        if (errno == ENOENT) return gone();
        if (exists(backup)) continue;
        if (::rename(file.path.c_str(), backup.c_str()) == 0) return kept(std::move(name));
        return errno == ENOENT ? gone() : false;
    }
    return false;
}

}  // namespace

std::optional<std::string> library_path() {
    if (auto data = env("XDG_DATA_HOME"); data && data->front() == '/') return *data + "/" + std::string(kRelativePath);
    if (auto home = env("HOME")) return *home + "/.local/share/" + std::string(kRelativePath);
    return std::nullopt;
}

std::string library_display_path() {
    const std::optional<std::string> path = library_path();
    if (!path) return "~/.local/share/" + std::string(kRelativePath);
    if (auto home = env("HOME")) {
        std::string prefix = *home;
        if (prefix.back() != '/') prefix += '/';
        if (path->starts_with(prefix)) return "~/" + path->substr(prefix.size());
    }
    return *path;
}

std::string unreadable_backup_name(std::time_t t) {
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char stamp[32];
    const std::size_t n = std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H-%M-%SZ", &utc);
    return "patches.json.unreadable-" + std::string(stamp, n);
}

LoadedLibrary load_user_patches() {
    std::optional<std::string> path = library_path();
    if (!path) return {};
    return load_user_patches(std::move(*path));
}

LoadedLibrary load_user_patches(std::string path) {
    LoadedLibrary out;
    out.file.path = std::move(path);
    std::string text;
    switch (read_whole(out.file.path, text)) {
        case ReadOutcome::missing: return out;
        case ReadOutcome::failed: out.file.unreadable = true; return out;
        case ReadOutcome::ok: break;
    }
    std::optional<UserLibrary> patches = library_from_text(text);
    if (!patches) {
        out.file.unreadable = true;
        return out;
    }
    out.patches = std::move(*patches);
    return out;
}

std::optional<UserLibrary> library_from_text(std::string_view text) {
    const auto list = json_text::valid_utf8(text) ? parse_patch_list(text) : std::nullopt;
    if (!list) return std::nullopt;
    return library_from_list(*list);
}

bool write_user_patches(LibraryFile& file, std::span<const UserPatch> library) {
    if (file.path.empty()) return false;
    const std::string folder = parent_of(file.path);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return false;

    std::string temp;
    const int fd = create_temp(file.path, temp);
    if (fd < 0) return false;
    const bool written = write_all(fd, patches_json(library)) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || (file.unreadable && !keep_unreadable(file)) ||
        ::rename(temp.c_str(), file.path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    sync_folder(folder);
    return true;
}

}  // namespace tessaphon
