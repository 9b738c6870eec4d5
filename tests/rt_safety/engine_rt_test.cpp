// The audio path never touches the heap: scripted performances rendered under the allocation hook.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "dsp/reverb/reverb.h"
#include "rt_safety/engine_scripts.h"
#include "support/alloc_hook.h"

namespace tessaphon {
namespace {

using test::Rig;
using test::Script;
using test::Step;

class EngineRealtime : public ::testing::TestWithParam<Script> {};

TEST_P(EngineRealtime, PerformanceNeverTouchesTheHeap) {
    Rig rig;
    rig.warm_up();
    std::vector<Step> steps = GetParam().build();
    test::reset_alloc_counts();
    const test::PerformanceResult r = rig.play(steps, [&rig] {
        test::RealtimeScope rt;
        rig.render();
    });
    const test::AllocCounts counts = test::alloc_counts();
    EXPECT_EQ(counts.allocs, 0u) << "heap allocations on the audio thread over " << r.callbacks
                                << " callbacks; to see where, run this test under gdb with TESSAPHON_ALLOC_TRAP=1 and "
                                   "'handle SIGUSR1 stop print nopass'";
    EXPECT_EQ(counts.frees, 0u) << "heap frees on the audio thread";
    EXPECT_EQ(rig.queue.audio_frees(), 0u);
    EXPECT_EQ(r.refused, 0u);
    EXPECT_TRUE(r.finite);
}

INSTANTIATE_TEST_SUITE_P(Scripts, EngineRealtime, ::testing::ValuesIn(test::engine_scripts()),
                         [](const ::testing::TestParamInfo<Script>& info) { return info.param.name; });

// The hook itself: only calls inside a real-time section count.
TEST(AllocHook, CountsOnlyInsideRealtimeSections) {
    using Fn = void* (*)(std::size_t);
    volatile Fn do_malloc = &std::malloc;
    test::reset_alloc_counts();
    void* outside = do_malloc(64);
    std::free(outside);
    EXPECT_EQ(test::alloc_counts().allocs, 0u);
    {
        test::RealtimeScope rt;
        void* inside = do_malloc(64);
        std::free(inside);
        auto* s = new std::string(100, 'x');
        delete s;
    }
    // Over-aligned and under-aligned requests are served (std::pmr passes alignment 1).
    void* small = ::operator new(5, std::align_val_t{1});
    ::operator delete(small, std::align_val_t{1});
    void* big = ::operator new(100, std::align_val_t{64});
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(big) % 64, 0u);
    ::operator delete(big, std::align_val_t{64});
    const test::AllocCounts c = test::alloc_counts();
    EXPECT_EQ(c.allocs, 3u);  // the malloc, the string object and its buffer
    EXPECT_EQ(c.frees, 3u);
}

}  // namespace
}  // namespace tessaphon

namespace tessaphon {
namespace {

using test::kRate;

// The reverb on its own, so a failure of the scripts above can be told apart from one in the convolver.
TEST(ReverbRealtime, ProcessAndRebuildNeverTouchTheHeap) {
    Reverb reverb(kRate);
    reverb.set_ir(2.2, 40);
    for (int i = 0; i < 4096; ++i) reverb.process(i / kRate, 0.1, -0.1);  // warm-up
    test::reset_alloc_counts();
    {
        test::RealtimeScope rt;
        double t = 4096 / kRate;
        for (int i = 0; i < 8192; ++i, t += 1 / kRate) reverb.process(t, std::sin(i * 0.01), 0.0);
        reverb.set_ir(0.5, 80);
        reverb.set_freeze(true, t);
        for (int i = 0; i < 4096; ++i, t += 1 / kRate) reverb.process(t, 0.0, 0.0);
        // The running stream's way: the audio thread requests and later installs.
        reverb.request_ir(5.0, 20);
        reverb.request_ir(1.0, 20);
        for (int round = 0; round < 2; ++round) {
            reverb.wait_for_builder();  // stands in for the blocks that pass meanwhile
            reverb.take_built_ir();
            for (int i = 0; i < 2048; ++i, t += 1 / kRate) reverb.process(t, std::sin(i * 0.01), 0.0);
        }
        EXPECT_FALSE(reverb.ir_pending());
    }
    EXPECT_EQ(test::alloc_counts().allocs, 0u);
    EXPECT_EQ(test::alloc_counts().frees, 0u);
}

}  // namespace
}  // namespace tessaphon
