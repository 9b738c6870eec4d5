// A private folder for one test, removed with everything in it afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaphon::testing {

class ScratchDir {
public:
    ScratchDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tessaphon-test-XXXXXX").string();
        // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated
        // copy of the template.
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        path_ = mkdtemp(buf.data());
    }
    ~ScratchDir() {
        std::error_code ec;
        // A test may have taken away write permission, which would stop the removal. The error
        // code keeps the destructor from throwing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, perhaps while the other object still uses
    // it.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string sub(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

    std::vector<std::string> files_under(const std::string& rel = "") const {
        std::vector<std::string> out;
        std::error_code ec;
        // With an error code, a missing folder gives an empty list instead of an exception.
        for (auto& e : std::filesystem::recursive_directory_iterator(rel.empty() ? path_ : sub(rel), ec))
            if (e.is_regular_file()) out.push_back(e.path().string());
        return out;
    }

private:
    std::string path_;
};

}  // namespace tessaphon::testing
