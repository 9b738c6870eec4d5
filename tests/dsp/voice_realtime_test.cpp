// Voice on the audio thread: re-initialising, scheduling and rendering never touch the heap.
#include <gtest/gtest.h>

#include <vector>

#include "params/param_block.h"
#include "dsp/voice/voice.h"
#include "support/alloc_hook.h"
#include "voice_harness.h"

namespace tessaphon {
namespace {

using testing::make_graph;

// Takes one voice, built beforehand, through three complete notes and requires that no step
// allocates or frees memory. Each note goes through init, envelope scheduling, filter setup, 180
// blocks of rendering, a live edit and a release. Everything that needs the heap, such as the
// voice, the config and the buffers, is made before the counters are reset.
TEST(VoiceRealtime, NoteLifecycleInAPooledVoiceDoesNotAllocate) {
    Voice v(48000.0);  // built up front, as the engine's pool is
    VoiceConfig cfg;
    cfg.freq = 220.0;
    cfg.glide_from = 330.0;
    cfg.glide = 0.05;
    cfg.graph = make_graph({3, 2, 1}, {1, 2}, {{3, 2}, {2, 1}}, {{3, 3, 50}, {1, 2, 30}});
    cfg.level = {90, 70, 60, 0, 0, 0};
    cfg.loop_depth = {1.6, 0.96, 0, 0};
    cfg.unison = 7;
    cfg.det = 20;
    cfg.width = 0.7;
    cfg.sub = 0.4;
    cfg.carrier_wave = kWaveSaw;
    cfg.fm_wave = kWaveSquare;
    std::vector<float> left(128), right(128), lane(128, 0.25f);

    test::reset_alloc_counts();
    {
        test::RealtimeScope rt;
        // Notes start 0.5 s apart and last 180 * 128 / 48000 = 0.48 s, so time never runs
        // backwards between them.
        for (int note = 0; note < 3; ++note) {
            cfg.start = note * 0.5;
            v.init(cfg);
            v.amp.set_value_at(0.0001, cfg.start);
            v.amp.linear_ramp_to(0.32, cfg.start + 0.01);
            v.amp.set_target_at(0.1, cfg.start + 0.01, 0.1);
            v.index_env.linear_ramp_to(5.0, cfg.start + 0.02);
            v.index_env.set_target_at(0.0, cfg.start + 0.02, 0.2);
            v.pitch.set_value_at(300.0, cfg.start);
            v.pitch.set_target_at(0.0, cfg.start, 0.04);
            v.configure_filter(kFltLp24, true, 2000.0, 6.0, 50.0, 2400.0, 0.01, 0.2, 30.0, cfg.start);
            for (int block = 0; block < 180; ++block) {
                const double t0 = cfg.start + block * 128 / 48000.0;
                // About 0.107 s in, the filter type and the unison settings change while the note
                // sounds.
                if (block == 40) {
                    v.configure_filter(kFltBandpass, false, 900.0, 2.0, 0.0, 1200.0, 0.01, 0.2, 60.0, t0);
                    v.set_unison_live(35.0, 0.2, 0.1);
                }
                // The release starts at 0.24 s and its end falls at 0.44 s, inside the rendered
                // span, so the blocks after release_end are covered too.
                if (block == 90) {
                    v.amp.cancel_and_hold(t0);
                    v.amp.set_target_at(0.0001, t0, 0.05);
                    v.freq.drop_from(t0);
                    v.freq.linear_ramp_to(440.0, t0 + 0.05);
                    v.release_end = t0 + 0.2;
                    v.release_at = t0;
                }
                v.render(left, right, lane, lane, lane, lane, lane, t0);
            }
        }
    }
    // The counts are read after the realtime scope has closed and before the checks, which may
    // allocate themselves.
    const test::AllocCounts counts = test::alloc_counts();
    EXPECT_EQ(counts.allocs, 0u);
    EXPECT_EQ(counts.frees, 0u);
    EXPECT_LT(v.last_amp, 0.01);  // the release ran
}

}  // namespace
}  // namespace tessaphon
