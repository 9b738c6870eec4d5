// The user library's file work off the window thread: the first read at start and every
// locked re-read, merge and write after it run on a job thread, so a large library never
// stalls the window. The window keeps its own copy of the library and applies its edits to it
// at once; the news of each finished job brings the library as the file now holds it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "rt/background_job.h"
#include "state/library_sync.h"

namespace tessaphon {

class LibraryStore {
public:
    // `path` empty: there is no place for the library (edits stay in memory, writes fail).
    // The first read starts at once.
    explicit LibraryStore(std::string path);
    // Waits for the running job, then writes what still waits (on the calling thread).
    ~LibraryStore();
    LibraryStore(const LibraryStore&) = delete;
    LibraryStore& operator=(const LibraryStore&) = delete;

    // The calls below are for the window thread.

    // Queues a change; it runs with the next job.
    void submit(LibraryEdit edit);

    struct News {
        SyncResult sync;      // what the job found and did, outcomes in the order submitted
        UserLibrary patches;  // the file's library with every still-pending edit applied on top
        bool first = false;   // the news of the first read
    };
    // The news of a finished job, if any; then starts the next one when edits wait.
    std::optional<News> poll();
    // Puts the news' library in `shown`; the library shown until now is freed on the job
    // thread with its next job (freeing ten thousand entries costs more than a frame).
    void show(UserLibrary& shown, News& news);

    // A job is running, its news waits, or edits wait.
    bool busy() const { return !job_.idle() || !queued_.empty(); }
    // The first read's news has been delivered.
    bool loaded() const { return loaded_; }
    // Blocks until the running job, if any, is finished (tests, and waiting at exit).
    void wait() const { job_.wait(); }

private:
    void start_next();

    // Owned by the job while it runs.
    LibraryFile file_;
    UserLibrary known_;  // the library as the file holds it after the job
    std::vector<LibraryEdit> running_;
    SyncResult result_;
    UserLibrary result_patches_;
    std::vector<UserLibrary> graveyard_;  // freed at the start of the next job

    // Window thread only.
    std::vector<LibraryEdit> queued_;   // submitted, not yet handed to a job
    std::vector<LibraryEdit> pending_;  // submitted, not yet in delivered news (running_ + queued_)
    std::vector<UserLibrary> recycled_;  // handed to the graveyard when the next job starts
    bool loaded_ = false;

    BackgroundJob job_;  // last: its thread stops before the fields it uses go
};

}  // namespace tessaphon
