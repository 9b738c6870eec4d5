// Reveal in the file manager and save-a-copy, as small state machines over helper programs.
#include "ui/desktop/desktop.h"

#include <cstdlib>
#include <system_error>

namespace tessaphon::ui {
namespace {

namespace fs = std::filesystem;

// Shows files in the file manager and saves copies of them without blocking the caller. Each
// request starts a helper program and queues a job; poll, called once per frame, notices when a
// helper has exited and hands its status to finish, which picks the next step or a fallback.
// Saving ends in start_copy, whose worker thread reports through an atomic that poll reads. The
// job and copy lists are touched only by the calling thread, so they need no lock.
constexpr std::string_view kSuggestedName = "vorel.wav";

fs::path home_folder() {
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? fs::path(home) : fs::temp_directory_path();
}

// Helper output ends in a newline that is not part of the path. Only trailing line breaks go;
// spaces stay, since a file name may end in one.
std::string trim_line(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

fs::path suggested_name(const fs::path& file) {
    return file.has_filename() ? file.filename() : fs::path(kSuggestedName);
}

// Where a dialog opens: the Downloads folder when it exists, else home.
fs::path suggested_path(const fs::path& file) {
    const fs::path home = home_folder();
    std::error_code ec;
    const fs::path downloads = home / "Downloads";
    return (fs::is_directory(downloads, ec) ? downloads : home) / suggested_name(file);
}

}  // namespace

std::string file_uri(const fs::path& path) {
    std::error_code ec;
    fs::path absolute = fs::absolute(path, ec);
    if (ec) absolute = path;
    std::string uri = "file://";
    constexpr char kHex[] = "0123456789ABCDEF";
    // The bytes are read as unsigned so that those above 127 give a valid index into kHex. A
    // space, 32, becomes "%20": 32 >> 4 is 2 and 32 & 15 is 0.
    for (unsigned char c : absolute.string()) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 15];
        }
    }
    return uri;
}

fs::path unique_destination(const fs::path& dir, const fs::path& name) {
    std::error_code ec;
    fs::path candidate = dir / name;
    // With "take.wav" present the next tries are "take-2.wav" and "take-3.wav". The search gives
    // up at "-9999" and returns that name even if it is taken; a copy without overwrite then fails
    // instead of replacing the file.
    for (int n = 2; fs::exists(candidate, ec) && n < 10000; ++n) {
        candidate = dir / (name.stem().string() + "-" + std::to_string(n) + name.extension().string());
    }
    return candidate;
}

fs::path downloads_folder(std::string_view xdg_output, const fs::path& home) {
    const fs::path answered(trim_line(std::string(xdg_output)));
    // The home folder is compared in two forms because a trailing slash survives normalising:
    // "/home/u" and "/home/u/" are different paths.
    if (answered.empty() || !answered.is_absolute() || answered.lexically_normal() == home.lexically_normal() ||
        answered.lexically_normal() == (home / "").lexically_normal()) {
        return home / "Downloads";
    }
    return answered;
}

Desktop::~Desktop() {
    for (Copy& copy : copies_) {
        // Destroying a thread that is still joinable would terminate the program.
        if (copy.worker.joinable()) copy.worker.join();
    }
}

void Desktop::reveal(const fs::path& file) {
    // The file list is passed as text with the URI in single quotes; file_uri encodes a quote in
    // the name as %27, so it cannot end the string early. If gdbus starts but exits with an error,
    // finish opens the folder instead.
    auto child = Spawned::start({"gdbus", "call", "--session", "--timeout", "5", "--dest",
                                 "org.freedesktop.FileManager1", "--object-path", "/org/freedesktop/FileManager1",
                                 "--method", "org.freedesktop.FileManager1.ShowItems",
                                 "['" + file_uri(file) + "']", ""},
                                false);
    if (child) {
        jobs_.push_back(Job{Step::RevealDbus, std::move(*child), file});
    } else {
        open_folder(file);
    }
}

void Desktop::open_folder(const fs::path& file) {
    // A bare file name has no parent path, so the current folder stands in.
    const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
    if (auto child = Spawned::start({"xdg-open", folder.string()}, false)) {
        jobs_.push_back(Job{Step::RevealOpen, std::move(*child), file});
    }
}

void Desktop::save_copy(const fs::path& file) {
    const std::string suggestion = suggested_path(file).string();
    auto child = Spawned::start({"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                 "--title=Save a copy", "--filename=" + suggestion},
                                true);
    // kdialog is tried only when zenity cannot be started. A dialog that starts and then fails is
    // dealt with in finish.
    if (!child) child = Spawned::start({"kdialog", "--getsavefilename", suggestion}, true);
    if (child) {
        jobs_.push_back(Job{Step::Dialog, std::move(*child), file});
    } else {
        to_downloads(file);
    }
}

void Desktop::to_downloads(const fs::path& file) {
    // When the helper starts, the copy waits for its answer in finish; otherwise the steps below
    // make it at once.
    if (auto child = Spawned::start({"xdg-user-dir", "DOWNLOAD"}, true)) {
        jobs_.push_back(Job{Step::DownloadsDir, std::move(*child), file});
        return;
    }
    const fs::path folder = home_folder() / "Downloads";
    std::error_code ec;
    fs::create_directories(folder, ec);
    start_copy(file, unique_destination(folder, suggested_name(file)), false, true);
}

void Desktop::start_copy(const fs::path& file, const fs::path& target, bool overwrite, bool announce) {
    std::error_code ec;
    // Choosing the file itself as the target ends here without a message, before a copy onto
    // itself is tried.
    if (fs::exists(target, ec) && fs::equivalent(file, target, ec)) return;  // already there
    // The flag lives on the heap, shared by worker and list entry, because entries move when
    // copies_ grows or shrinks. The worker takes its paths by value since it outlives this call.
    auto state = std::make_shared<std::atomic<int>>(0);
    std::thread worker([file, target, overwrite, state] {
        std::error_code copy_error;
        const auto options = overwrite ? fs::copy_options::overwrite_existing : fs::copy_options::none;
        const bool copied = fs::copy_file(file, target, options, copy_error) && !copy_error;
        // This is the worker's last step; the release store pairs with the acquire load in poll.
        state->store(copied ? 1 : 2, std::memory_order_release);
    });
    copies_.push_back(Copy{std::move(worker), std::move(state), target, announce});
}

void Desktop::finish(Job& job, int status) {
    switch (job.step) {
        case Step::RevealDbus:
            if (status != 0) open_folder(job.file);  // no file manager answered on the bus
            break;
        case Step::RevealOpen:
            break;
        case Step::Dialog: {
            const std::string chosen = trim_line(job.child.output());
            // A dialog that exits with 0 but prints no path also falls through to the Downloads
            // folder, since only status 1 means Cancel.
            if (status == 0 && !chosen.empty()) {
                start_copy(job.file, chosen, true, true);  // the dialog already asked about overwriting
            } else if (status != 1) {
                to_downloads(job.file);  // the dialog could not run (no display, crashed); 1 is Cancel
            }
            break;
        }
        case Step::DownloadsDir: {
            // A failed helper passes empty text, which downloads_folder answers with the Downloads
            // folder under home.
            const fs::path folder =
                downloads_folder(status == 0 ? std::string_view(job.child.output()) : std::string_view(), home_folder());
            std::error_code ec;
            fs::create_directories(folder, ec);
            start_copy(job.file, unique_destination(folder, suggested_name(job.file)), false, true);
            break;
        }
    }
}

std::optional<std::string> Desktop::poll() {
    // finish() may start further jobs, so walk by index over a list that can grow.
    for (std::size_t i = 0; i < jobs_.size();) {
        if (const auto status = jobs_[i].child.poll()) {
            // The job is moved out and erased before finish runs, because finish may append to
            // jobs_ and so invalidate references into it. The index stays put, as erasing shifts
            // the next job into this slot.
            Job job = std::move(jobs_[i]);
            jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(i));
            finish(job, *status);
        } else {
            ++i;
        }
    }
    std::optional<std::string> message;
    for (auto it = copies_.begin(); it != copies_.end();) {
        const int state = it->state->load(std::memory_order_acquire);
        if (state == 0) {
            ++it;
            continue;
        }
        // The worker has already stored its result, so this join is brief, and it must come before
        // the erase destroys the thread.
        it->worker.join();
        // If several copies land in the same call, the message names the last one in the list.
        if (state == 1 && it->announce) message = "saved a copy to " + it->target.string();
        it = copies_.erase(it);
    }
    return message;
}

}  // namespace tessaphon::ui
