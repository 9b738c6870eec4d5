// LibraryStore: the hand-over between the window thread and the library's job thread.
#include "state/library_store.h"

#include <utility>

namespace tessaphon {

LibraryStore::LibraryStore(std::string path)
    : job_("library", [this] {
          graveyard_.clear();
          result_ = sync_library(file_, known_, running_);
          result_patches_ = known_;
      }) {
    // The path must be in place before start(), since the job reads file_ on its own thread.
    file_.path = std::move(path);
    job_.start();  // the first read: no edits
}

LibraryStore::~LibraryStore() {
    job_.wait();
    // Edits of a finished job have already been through sync_library even if its news was never
    // polled, so only queued_ is left; after wait() this thread may use file_ and known_.
    if (!queued_.empty()) sync_library(file_, known_, queued_);
}

void LibraryStore::submit(LibraryEdit edit) {
    pending_.push_back(edit);
    queued_.push_back(std::move(edit));
    if (job_.idle()) start_next();
}

std::optional<LibraryStore::News> LibraryStore::poll() {
    if (!job_.finished()) return std::nullopt;
    News news;
    news.sync = std::move(result_);
    news.patches = std::move(result_patches_);
    news.first = !loaded_;
    const std::size_t done = running_.size();
    running_.clear();
    job_.taken();
    loaded_ = true;
    // pending_ is running_ followed by queued_, so its first `done` edits are already in this
    // news: with A run and B, C waiting, only B and C are applied again on top.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
    for (const LibraryEdit& edit : pending_) apply_edit(news.patches, edit);
    if (!queued_.empty()) start_next();
    return news;
}

void LibraryStore::show(UserLibrary& shown, News& news) {
    recycled_.push_back(std::move(shown));
    shown = std::move(news.patches);
}

void LibraryStore::start_next() {
    running_ = std::move(queued_);
    queued_.clear();
    for (UserLibrary& old : recycled_) graveyard_.push_back(std::move(old));
    recycled_.clear();
    job_.start();
}

}  // namespace tessaphon
