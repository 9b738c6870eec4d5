// Handing files to the desktop: show a recording in the file manager, or save a copy
// of it through the desktop's save dialog (into the Downloads folder when there is
// none). Helper programs run from argument vectors and are polled, never waited for,
// and copies run on a worker thread, so a frame never blocks.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ui/desktop/spawned.h"

namespace tessaphon::ui {

// "file://" and the absolute path, every byte outside A-Z a-z 0-9 - . _ ~ / percent-encoded
// (so the URI can sit inside a quoted D-Bus argument as it is).
std::string file_uri(const std::filesystem::path& path);

// `dir`/`name`, or the first free "stem-2.ext", "stem-3.ext", ... beside it.
std::filesystem::path unique_destination(const std::filesystem::path& dir, const std::filesystem::path& name);

// The Downloads folder from `xdg-user-dir DOWNLOAD` output; that tool answers with the
// home folder itself when no Downloads folder is configured, which means ~/Downloads.
std::filesystem::path downloads_folder(std::string_view xdg_output, const std::filesystem::path& home);

class Desktop {
public:
    Desktop() = default;
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;
    ~Desktop();  // waits for copies under way (never for helper programs)

    // The file manager over D-Bus (FileManager1.ShowItems), else xdg-open on the folder.
    void reveal(const std::filesystem::path& file);
    // zenity, else kdialog, asking where to save the file (suggesting its own name, or
    // "vorel.wav"); with neither, a copy goes to the Downloads folder.
    void save_copy(const std::filesystem::path& file);

    // Once per frame: advances helper programs and finished copies. Gives the status
    // line text for a copy that landed; failures are dropped silently.
    std::optional<std::string> poll();

    bool busy() const noexcept { return !jobs_.empty() || !copies_.empty(); }

private:
    enum class Step { RevealDbus, RevealOpen, Dialog, DownloadsDir };
    struct Job {
        Step step;
        Spawned child;
        std::filesystem::path file;
    };
    struct Copy {
        std::thread worker;
        std::shared_ptr<std::atomic<int>> state;  // 0 running, 1 copied, 2 failed
        std::filesystem::path target;
        bool announce = false;
    };

    void open_folder(const std::filesystem::path& file);
    void to_downloads(const std::filesystem::path& file);
    void start_copy(const std::filesystem::path& file, const std::filesystem::path& target, bool overwrite,
                    bool announce);
    void finish(Job& job, int status);

    std::vector<Job> jobs_;
    std::vector<Copy> copies_;
};

}  // namespace tessaphon::ui
