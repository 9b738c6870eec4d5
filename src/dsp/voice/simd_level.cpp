// Start-up choice of the kernels' instruction set, with an override for testing the portable path.
#include "dsp/voice/simd_level.h"

#include <atomic>
#include <cstdlib>

namespace tessaphon {
namespace {

// Picks one table of kernels at start-up and hands out its entries as function pointers. The
// processor's features give the highest level, the environment may lower it, and the result is
// kept as a level and a matching table pointer in two atomics. Later changes are capped by the
// same highest level and replace both.
SimdLevel detect() noexcept {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    // Needed because this runs in a static initialiser, possibly before the runtime has filled the
    // CPU data that the checks read.
    __builtin_cpu_init();
    // The CPU-model checks include the operating system's consent to save the wider registers.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("fma"))
        return SimdLevel::avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) return SimdLevel::avx2;
#endif
    return SimdLevel::baseline;
}

SimdLevel requested(SimdLevel best) noexcept {
    const char* text = std::getenv("TESSAPHON_SIMD");
    if (text == nullptr) return best;
    const std::string_view want(text);
    if (want == "baseline") return SimdLevel::baseline;
    // The variable can only lower the level: avx2 on a baseline machine stays baseline, and an
    // unknown text gives best. This relies on SimdLevel's values rising from baseline to avx512.
    if (want == "avx2") return SimdLevel::avx2 < best ? SimdLevel::avx2 : best;
    return best;
}

struct Kernels {
    voice_detail::ChunkKernel chunk;
    voice_detail::ControlKernel control;
    voice_detail::FinishKernel finish;
};

constexpr Kernels kBaseline{voice_detail::render_chunk_baseline, voice_detail::control_chunk_baseline,
                            voice_detail::finish_chunk_baseline};
constexpr Kernels kAvx2{voice_detail::render_chunk_avx2, voice_detail::control_chunk_avx2,
                        voice_detail::finish_chunk_avx2};
constexpr Kernels kAvx512{voice_detail::render_chunk_avx512, voice_detail::control_chunk_avx512,
                          voice_detail::finish_chunk_avx512};

const Kernels* kernels_for(SimdLevel level) noexcept {
    switch (level) {
        case SimdLevel::avx512: return &kAvx512;
        case SimdLevel::avx2: return &kAvx2;
        default: return &kBaseline;
    }
}

// Definition order matters: the level is initialised from kSupported, and the table pointer from
// the level.
const SimdLevel kSupported = detect();
std::atomic<SimdLevel> g_level{requested(kSupported)};
std::atomic<const Kernels*> g_kernels{kernels_for(g_level.load())};

// Before start-up has run (a voice rendering from another static initialiser): the portable set.
const Kernels& kernels() noexcept {
    const Kernels* k = g_kernels.load(std::memory_order_relaxed);
    return k != nullptr ? *k : kBaseline;
}

}  // namespace

SimdLevel simd_supported() noexcept { return kSupported; }

SimdLevel simd_level() noexcept { return g_level.load(std::memory_order_relaxed); }

void set_simd_level(SimdLevel level) noexcept {
    if (kSupported < level) level = kSupported;
    g_level.store(level, std::memory_order_relaxed);
    // Relaxed order is enough here, as the tables pointed to are compile-time constants.
    g_kernels.store(kernels_for(level), std::memory_order_relaxed);
}

std::string_view simd_name(SimdLevel level) noexcept {
    switch (level) {
        case SimdLevel::avx512: return "avx512";
        case SimdLevel::avx2: return "avx2";
        default: return "baseline";
    }
}

namespace voice_detail {
// Each getter loads the pointer anew, so a level change between two calls can yield kernels from
// different sets.
ChunkKernel chunk_kernel() noexcept { return kernels().chunk; }
ControlKernel control_kernel() noexcept { return kernels().control; }
FinishKernel finish_kernel() noexcept { return kernels().finish; }
}  // namespace voice_detail

}  // namespace tessaphon
