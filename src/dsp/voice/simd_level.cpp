// Start-up choice of the kernels' instruction set, with an override for testing the portable path.
#include "dsp/voice/simd_level.h"

#include <atomic>
#include <cstdlib>

namespace tessaphon {
namespace {

SimdLevel detect() noexcept {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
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
    if (want == "avx2") return SimdLevel::avx2 < best ? SimdLevel::avx2 : best;
    return best;
}

voice_detail::ChunkKernel kernel_for(SimdLevel level) noexcept {
    switch (level) {
        case SimdLevel::avx512: return voice_detail::render_chunk_avx512;
        case SimdLevel::avx2: return voice_detail::render_chunk_avx2;
        default: return voice_detail::render_chunk_baseline;
    }
}

voice_detail::FinishKernel finish_for(SimdLevel level) noexcept {
    switch (level) {
        case SimdLevel::avx512: return voice_detail::finish_chunk_avx512;
        case SimdLevel::avx2: return voice_detail::finish_chunk_avx2;
        default: return voice_detail::finish_chunk_baseline;
    }
}

const SimdLevel kSupported = detect();
std::atomic<SimdLevel> g_level{requested(kSupported)};
std::atomic<voice_detail::ChunkKernel> g_kernel{kernel_for(g_level.load())};
std::atomic<voice_detail::FinishKernel> g_finish{finish_for(g_level.load())};

}  // namespace

SimdLevel simd_supported() noexcept { return kSupported; }

SimdLevel simd_level() noexcept { return g_level.load(std::memory_order_relaxed); }

void set_simd_level(SimdLevel level) noexcept {
    if (kSupported < level) level = kSupported;
    g_level.store(level, std::memory_order_relaxed);
    g_kernel.store(kernel_for(level), std::memory_order_relaxed);
    g_finish.store(finish_for(level), std::memory_order_relaxed);
}

std::string_view simd_name(SimdLevel level) noexcept {
    switch (level) {
        case SimdLevel::avx512: return "avx512";
        case SimdLevel::avx2: return "avx2";
        default: return "baseline";
    }
}

namespace voice_detail {
ChunkKernel chunk_kernel() noexcept {
    const ChunkKernel k = g_kernel.load(std::memory_order_relaxed);
    return k != nullptr ? k : render_chunk_baseline;  // before start-up has run
}

FinishKernel finish_kernel() noexcept {
    const FinishKernel k = g_finish.load(std::memory_order_relaxed);
    return k != nullptr ? k : finish_chunk_baseline;
}
}  // namespace voice_detail

}  // namespace tessaphon
