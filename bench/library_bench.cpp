// The user library at 10,000 entries: what the window thread pays when a finished job's news
// arrives (it must stay well inside one frame), and what the job thread pays to read and write.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "state/library_store.h"
#include "state/library_sync.h"
#include "state/presets.h"

namespace tessaphon {
namespace {

UserLibrary big_library(std::size_t n) {
    UserLibrary lib;
    lib.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        P p = P::init();
        apply_preset(p, PRESETS[i % PRESETS.size()]);
        lib.push_back(user_patch_from(p, "Patch " + std::to_string(i + 1)));
    }
    return lib;
}

// Window thread: the news replaces the shown library (the old one goes to the job thread to be
// freed) and an edit still pending is applied on top.
void BM_LibraryNewsOnWindowThread(benchmark::State& state) {
    const UserLibrary fresh = big_library(10000);
    LibraryStore store("");
    store.wait();
    UserLibrary shown = fresh;
    P p = P::init();
    const LibraryEdit pending{LibraryEdit::Kind::save, user_patch_from(p, "Pending"), false, false, {}};
    for (auto _ : state) {
        state.PauseTiming();
        LibraryStore::News news;
        news.patches = fresh;
        state.ResumeTiming();
        store.show(shown, news);
        apply_edit(shown, pending);
        benchmark::DoNotOptimize(shown.data());
        state.PauseTiming();
        store.submit({});  // a job frees the old library, as the next edit would
        store.wait();
        (void)store.poll();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LibraryNewsOnWindowThread)->Unit(benchmark::kMillisecond)->Iterations(20);

// Job thread: a save into a library someone else has just rewritten (read, merge, write).
void BM_LibrarySaveAfterAnotherWindow(benchmark::State& state) {
    char tmpl[] = "/tmp/tessaphon-bench-XXXXXX";
    const std::string dir = ::mkdtemp(tmpl);
    LibraryFile file;
    file.path = dir + "/patches.json";
    UserLibrary lib = big_library(10000);
    write_user_patches(file, lib);
    P p = P::init();
    const LibraryEdit save{LibraryEdit::Kind::save, user_patch_from(p, "New"), true, false, {}};
    for (auto _ : state) {
        file.seen = {};  // as if another window had written
        benchmark::DoNotOptimize(sync_library(file, lib, {&save, 1}).wrote);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LibrarySaveAfterAnotherWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace tessaphon
