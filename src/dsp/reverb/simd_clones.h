// Marks a hot loop to be built for AVX-512 and AVX2 (with FMA) as well as the portable baseline;
// the best the processor runs is chosen when the program loads, so the binary runs on any x86-64.
#pragma once

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define TESSAPHON_SIMD_CLONES [[gnu::target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")]]
#else
#define TESSAPHON_SIMD_CLONES
#endif
