// Whole window frames of the App without a GPU: ImGui builds its draw lists and they are
// discarded. Reports CPU time per frame and heap allocations per frame, split into the
// toolkit's own and everything else.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "ui/app/app.h"
#include "ui/style/fonts.h"

namespace {

std::atomic<long> g_all_allocs{0};
std::atomic<long> g_imgui_allocs{0};

void* imgui_alloc(std::size_t size, void*) {
    g_imgui_allocs.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size);
}
void imgui_free(void* p, void*) { std::free(p); }

}  // namespace

// Counting replacements of the global allocation functions (malloc-backed on both sides).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    g_all_allocs.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace tessaphon::ui;

void BM_AppFrame(benchmark::State& state) {
    ImGui::SetAllocatorFunctions(imgui_alloc, imgui_free);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1340.f, 940.f);
    io.DeltaTime = 1.f / 60.f;
    build_fonts(1.f);
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);  // the atlas is built once, as the renderer would
    {
        App app(SettingsStore{}, std::nullopt, std::nullopt);
        app.tab = static_cast<int>(state.range(0));
        double now = 0.0;
        auto frame = [&] {
            ImGui::NewFrame();
            app.update(now);
            ImGui::Render();
            now += 1.0 / 60.0;
            tessaphon::Cmd c;
            while (app.cmds->pop(c)) c.free_payload();
        };
        for (int i = 0; i < 30; ++i) frame();  // warm-up: layouts, caches, fonts settle
        const long all0 = g_all_allocs.load(), imgui0 = g_imgui_allocs.load();
        long frames = 0;
        for (auto _ : state) {
            frame();
            ++frames;
        }
        // The toolkit allocates with malloc through its hook; operator new counts everything else.
        const double app_allocs = static_cast<double>(g_all_allocs.load() - all0);
        const double imgui = static_cast<double>(g_imgui_allocs.load() - imgui0);
        state.counters["allocs_per_frame_app"] = app_allocs / static_cast<double>(frames);
        state.counters["allocs_per_frame_imgui"] = imgui / static_cast<double>(frames);
    }
    ImGui::DestroyContext();
}

BENCHMARK(BM_AppFrame)->ArgName("tab")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
