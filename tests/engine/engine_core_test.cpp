// Engine block loop: block splitting, control lanes, microphone path, snapshot and the operation queue.
#include <gtest/gtest.h>

#include <bit>
#include <limits>

#include "engine/engine_rig.h"
#include "rt/taps.h"

namespace tessaphon {
namespace {

using test::EngineRig;

// Drives the engine through its command queue and process(), then checks samples, lanes, snapshots
// and public fields. A typical test sends commands, renders so that the next block applies them,
// and reads the result; nothing has changed before that render. The lanes hold values of the
// latest block, so tests that need a longer stretch collect them block by block. Where no closed
// formula exists, two engines get nearly the same input and their outputs are compared. Engines
// are built inside each test, so no state passes from one test to another.
TEST(EngineBlocks, OneSampleOutputIsLeftAloneAndTimeStands) {
    EngineRig rig;
    float one[1] = {0.25f};
    // Output is interleaved stereo, so a span of one float holds no whole frame: there is nothing
    // to render and the clock must not move.
    rig.engine->process(one, {});
    EXPECT_EQ(one[0], 0.25f);
    EXPECT_EQ(rig.engine->pos, 0u);
}

TEST(EngineBlocks, ThreeHundredFramesRenderAsTwoFullBlocksAndARest) {
    // Same commands, rendered in one call of 300 frames and in calls of 128, 128 and 44:
    // identical output means the engine cut the 300 frames into exactly those blocks.
    EngineRig whole, split;
    for (EngineRig* r : {&whole, &split}) {
        r->send(Cmd::set_num(Key::drift, 100));  // per-block random draws make the cut visible
        r->send(Cmd::key_down(57, 1.0f));
    }
    // NaN compares unequal to everything, itself included, so a sample that process() failed to
    // write would fail the comparison below instead of passing as a leftover zero.
    std::vector<float> a(600, std::numeric_limits<float>::quiet_NaN());
    whole.engine->process(a, {});
    std::vector<float> b(600);
    // Span offsets and sizes count floats, not frames: 256 floats are 128 frames, and the last 88
    // are the remaining 44.
    split.engine->process(std::span<float>(b).subspan(0, 256), {});
    split.engine->process(std::span<float>(b).subspan(256, 256), {});
    split.engine->process(std::span<float>(b).subspan(512, 88), {});
    EXPECT_EQ(whole.engine->pos, 300u);
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "sample " << i;
    // The key went down before the first frame: its voice starts at time 0.
    ASSERT_EQ(whole.engine->voice_count(), 1u);
    EXPECT_EQ(whole.engine->voice(0).start, 0.0);
}

// The control lanes read steady rates once per block and turn steady sine LFOs by rotation; a
// device calling back one frame at a time gets per-sample reads and libm sines. The lanes must
// agree, through rate glides and a change of shape.
TEST(EngineLanes, OneFrameCallbacksGiveTheSameLanesAsWholeBlocks) {
    EngineRig blocks, frames;
    const auto both = [&](Cmd c) {
        blocks.send(c);
        frames.send(c);
    };
    both(Cmd::set_num(Key::lfoAmt, 40));
    both(Cmd::set_num(Key::lfo2Amt, 50));
    both(Cmd::set_num(Key::lfoRate, 7));
    std::vector<float> lfo1_a, lfo2_a, pitch_a, lfo1_b, lfo2_b, pitch_b;
    const auto run = [&](std::size_t count) {
        for (std::size_t k = 0; k < count; ++k) {
            blocks.render(128);
            for (std::size_t i = 0; i < 128; ++i) {
                frames.render(1);
                // A one-frame block fills only the first lane entry, so index 0 is the value for
                // the frame just rendered. After 128 such calls both engines stand at the same
                // position and the block engine's lanes can be appended whole.
                lfo1_b.push_back(frames.engine->lane_lfo1[0]);
                lfo2_b.push_back(frames.engine->lane_lfo2[0]);
                pitch_b.push_back(frames.engine->lane_pitch[0]);
            }
            const Engine& e = *blocks.engine;
            lfo1_a.insert(lfo1_a.end(), e.lane_lfo1.begin(), e.lane_lfo1.end());
            lfo2_a.insert(lfo2_a.end(), e.lane_lfo2.begin(), e.lane_lfo2.end());
            pitch_a.insert(pitch_a.end(), e.lane_pitch.begin(), e.lane_pitch.end());
        }
    };
    run(450);  // rate glides settle (50 time constants) within the first second
    both(Cmd::set_num(Key::lfoRate, 2));
    both(Cmd::set_num(Key::lfo2Rate, 11));
    run(450);
    blocks.send(Cmd::set_str(Key::lfoWave, "triangle"));  // a text travels as an owned pointer: one each
    frames.send(Cmd::set_str(Key::lfoWave, "triangle"));
    run(50);
    double worst = 0.0, swing = 0.0;
    for (std::size_t i = 0; i < lfo1_a.size(); ++i) {
        // Pitch is in cents and swings far wider than the LFO lanes, so its error is scaled down
        // by 100 to share their limit.
        worst = std::max({worst, std::fabs(static_cast<double>(lfo1_a[i]) - lfo1_b[i]),
                          std::fabs(static_cast<double>(lfo2_a[i]) - lfo2_b[i]),
                          std::fabs(static_cast<double>(pitch_a[i]) - pitch_b[i]) / 100.0});
        // Two flat lanes would agree perfectly, so the swing is tracked to prove that the LFO was
        // really running.
        swing = std::max(swing, static_cast<double>(lfo1_a[i]));
    }
    EXPECT_LT(worst, 1e-6);  // single-precision lanes: the rotation's drift stays below their rounding
    EXPECT_GT(swing, 0.99);
}

// At a steady rate the sine LFO's lane is sin(2 pi phase) sample for sample, the phase advancing
// by rate / sample rate and wrapping as the engine keeps it.
TEST(EngineLanes, SteadySineLaneIsTheSineOfItsPhase) {
    EngineRig rig;
    rig.send(Cmd::set_num(Key::lfoRate, 7));
    rig.render(57600);  // 1.2 s: the rate's glide has settled
    const Engine& e = *rig.engine;
    const double dt = 1.0 / EngineRig::kRate;
    double worst = 0.0;
    for (int b = 0; b < 100; ++b) {
        // The phase is read before rendering because it belongs to the first sample of the coming
        // block. Reading it afresh for each block also keeps the test's own rounding from building
        // up beyond 128 additions.
        double phase = e.lfo1_phase;
        rig.render(128);
        for (std::size_t i = 0; i < 128; ++i) {
            worst = std::max(worst, std::fabs(e.lane_lfo1[i] - std::sin(2.0 * M_PI * phase)));
            phase += 7.0 * dt;
            phase -= std::floor(phase);
        }
    }
    EXPECT_LT(worst, 1e-6);
}

TEST(EngineBlocks, CommandsWaitForTheNextBlockBoundary) {
    EngineRig rig;
    rig.render(100);
    rig.send(Cmd::key_down(60, 1.0f));
    // Blocks start wherever a call starts, not on a fixed grid of 128. The 100-frame call closed
    // its block early, so this call opens a new one at frame 100, and the key's voice starts there
    // rather than at 128.
    rig.render(28);
    ASSERT_EQ(rig.engine->voice_count(), 1u);
    EXPECT_DOUBLE_EQ(rig.engine->voice(0).start, 100.0 / EngineRig::kRate);
}

// Pitch lane after PitchBend(2): a 200-cent target approached with a 10 ms time constant.
TEST(EngineLanes, PitchBendMovesThePitchLaneWithTenMillisecondGlide) {
    EngineRig rig;
    // LFO 1's amount is set to zero so that its vibrato does not add to the bend being measured.
    rig.send(Cmd::set_num(Key::lfoAmt, 0));
    rig.render(128);
    const double t0 = rig.now();
    rig.send(Cmd::pitch_bend(2.0f));
    rig.render(480);  // blocks of 128 x 3 + 96
    const double t_last = t0 + 479.0 / EngineRig::kRate;
    // Entry 95 is the last frame of the closing 96-frame block, 479 frames after the bend. That is
    // 9.98 ms, so the lane should read 200 x (1 - e^-0.998), about 126.3 cents.
    EXPECT_NEAR(rig.engine->lane_pitch[95], 200.0 * (1.0 - std::exp(-(t_last - t0) / 0.01)), 0.05);
    rig.render(4800);
    // About 11 time constants have passed, which leaves roughly 200 x e^-11 or 0.003 cents to go,
    // inside the tolerance.
    EXPECT_NEAR(rig.engine->lane_pitch[127], 200.0, 0.01);
}

TEST(EngineLanes, ModWheelGivesFortyCentsOfVibrato) {
    EngineRig rig;
    rig.send(Cmd::set_num(Key::lfoAmt, 0));
    rig.send(Cmd::set_str(Key::lfoWave, "sine"));
    // The LFO amount is zero, so the whole swing measured below comes from the wheel.
    rig.send(Cmd::mod_wheel(1.0f));
    rig.render(9600);  // let the depth settle
    double lo = 1e9, hi = -1e9;
    for (int b = 0; b < 400; ++b) {  // > 1 s: several LFO cycles
        rig.render(128);
        for (float v : rig.engine->lane_pitch) {
            lo = std::min(lo, static_cast<double>(v));
            hi = std::max(hi, static_cast<double>(v));
        }
    }
    EXPECT_NEAR(hi, 40.0, 0.1);
    EXPECT_NEAR(lo, -40.0, 0.1);
}

struct RoutingCase {
    const char* dest;
    double amount;
    double pitch, depth, filter, amp;  // expected gains of LFO 1
};

class LfoRouting : public ::testing::TestWithParam<RoutingCase> {};

// All commands sent here are applied in order within the single rendered block. Going through
// "pitch" with an amount of 50 leaves a gain behind, which a change of destination has to clear;
// starting from a fresh engine alone would not show that.
TEST_P(LfoRouting, DestinationSetsOneGainAndZeroesTheOthers) {
    const RoutingCase& c = GetParam();
    EngineRig rig;
    rig.send(Cmd::set_num(Key::lfoAmt, 50));  // start from another routing with gains set
    rig.send(Cmd::set_str(Key::lfoDest, "pitch"));
    rig.send(Cmd::set_str(Key::lfoDest, c.dest));
    rig.send(Cmd::set_num(Key::lfoAmt, c.amount));
    rig.render(128);
    const LfoGains& g = rig.engine->lfo_gain;
    EXPECT_DOUBLE_EQ(g.pitch[0], c.pitch);
    EXPECT_DOUBLE_EQ(g.depth[0], c.depth);
    EXPECT_DOUBLE_EQ(g.filter[0], c.filter);
    EXPECT_DOUBLE_EQ(g.amp[0], c.amp);
}

// The "index" row expects four zeros because that destination has its own gain, read through
// lfo_idx_gain_for. An unknown name must zero everything too. Test names are built from the
// destination, with any that begins with b becoming "unknown"; a second such row would produce a
// duplicate name, which GoogleTest rejects.
INSTANTIATE_TEST_SUITE_P(Destinations, LfoRouting,
                         ::testing::Values(RoutingCase{"pitch", 100, 150, 0, 0, 0}, RoutingCase{"depth", 40, 0, 0.2, 0, 0},
                                           RoutingCase{"filter", 100, 0, 0, 3600, 0},
                                           RoutingCase{"tremolo", 20, 0, 0, 0, 0.09},
                                           RoutingCase{"index", 100, 0, 0, 0, 0}, RoutingCase{"bogus", 100, 0, 0, 0, 0}),
                         [](const auto& info) { return std::string(info.param.dest[0] == 'b' ? "unknown" : info.param.dest); });

TEST(EngineLanes, FilterRoutingSweepsTheCutoffLaneByThirtySixHundredCents) {
    EngineRig rig;
    rig.send(Cmd::set_str(Key::lfoWave, "triangle"));
    rig.send(Cmd::set_str(Key::lfoDest, "filter"));
    rig.send(Cmd::set_num(Key::lfoAmt, 100));
    double lo = 1e9, hi = -1e9;
    // 800 blocks are about 2.13 s. The stretch must contain a full peak and a full trough at the
    // default LFO rate, since lo and hi only record extremes.
    for (int b = 0; b < 800; ++b) {
        rig.render(128);
        for (float v : rig.engine->lane_mod_a) {
            lo = std::min(lo, static_cast<double>(v));
            hi = std::max(hi, static_cast<double>(v));
        }
    }
    EXPECT_NEAR(hi, 3600.0, 5.0);
    EXPECT_NEAR(lo, -3600.0, 5.0);
}

TEST(EngineLanes, IndexGainFollowsModulatorLevelsAndIsZeroInAmMode) {
    EngineRig rig;
    rig.send(Cmd::set_str(Key::lfoDest, "index"));
    rig.send(Cmd::set_num(Key::lfoAmt, 50));
    rig.render(128);
    const Engine& e = *rig.engine;
    double s = 0.0;
    // Recomputes the sum the engine should use: active operators that are not carriers, each
    // adding its level squared times 13. A level of 50 adds 0.25 x 13 = 3.25. Operators count from
    // 1 in the graph arrays, and the key arithmetic needs the six level keys to stay consecutive
    // in the enum.
    for (int k = 1; k <= 6; ++k) {
        const auto ks = static_cast<std::size_t>(k);
        if (!e.graph_cache.is_active[ks] || e.graph_cache.is_carrier[ks]) continue;
        const double l = e.params.num(static_cast<Key>(static_cast<int>(Key::lvl1) + k - 1)) / 100.0;
        s += l * l * 13.0;
    }
    // With no active modulator the sum would be zero and the next check would pass without proving
    // anything.
    ASSERT_GT(s, 0.0);
    // An amount of 50 gives the factor 0.5, so a sum of 3.25 would lead to a gain of 3.25 x 0.5 x
    // 0.8 = 1.3.
    EXPECT_DOUBLE_EQ(e.lfo_idx_gain_for(1), 0.5 * s * 0.8);
    EXPECT_EQ(e.lfo_idx_gain_for(2), 0.0);
    rig.send(Cmd::set_str(Key::mode, "am"));
    rig.render(128);
    EXPECT_EQ(e.lfo_idx_gain_for(1), 0.0);
}

TEST(EngineMic, RingModeWithoutMicrophoneSilencesTheSynth) {
    EngineRig plain, ring;
    // The rig's render() passes an empty microphone span, so ring mode multiplies the synth by
    // silence. Reverb and delay are mixed out below so that no tail from before the switch settles
    // can leak through.
    ring.send(Cmd::flag(CmdKind::MicRing, true));
    for (EngineRig* r : {&plain, &ring}) {
        r->send(Cmd::set_num(Key::verbMix, 0));
        r->send(Cmd::set_num(Key::dlyMix, 0));
        r->send(Cmd::key_down(60, 1.0f));
        r->render(24000);
    }
    const std::vector<float> a = plain.render(4800), b = ring.render(4800);
    ASSERT_GT(test::rms(a), 0.01);
    EXPECT_LT(test::rms(b), test::rms(a) * 1e-3);
    EXPECT_TRUE(ring.engine->snapshot().mic_ring);
}

TEST(EngineMic, MicOffTakesTheMicrophoneOutOfTheSound) {
    // A 300 Hz microphone throughout; one engine has MIC on for half a second, then off.
    EngineRig never, was_on;
    std::vector<float> mic(256);
    for (EngineRig* r : {&never, &was_on}) {
        r->send(Cmd::set_num(Key::verbMix, 0));
        r->send(Cmd::set_num(Key::dlyMix, 0));
        r->send(Cmd::key_down(60, 1.0f));
    }
    was_on.send(Cmd::flag(CmdKind::MicRing, true));
    std::vector<float> a(512), b(512);
    double diff = 0.0, level = 0.0;
    for (int call = 0; call < 375; ++call) {  // 2 s
        // Call 94 starts at frame 24064, just after 0.5 s, and comparison begins at call 188, just
        // after 1 s. The gap gives the microphone path time to fade out.
        if (call == 94) was_on.send(Cmd::flag(CmdKind::MicRing, false));
        // The sample index runs on across calls, so the tone has no phase jump at call edges that
        // could add clicks.
        for (std::size_t i = 0; i < mic.size(); ++i)
            mic[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 300.0 * (call * 256.0 + i) / EngineRig::kRate));
        never.engine->process(a, mic);
        was_on.engine->process(b, mic);
        if (call < 188) continue;  // from 1 s on: half a second after the switch
        for (std::size_t i = 0; i < a.size(); ++i) {
            diff += (a[i] - b[i]) * (a[i] - b[i]);
            level += a[i] * a[i];
        }
    }
    ASSERT_GT(level, 0.0);
    // The difference is measured relative to the signal's own level; 1e-4 is 80 dB below it.
    EXPECT_LT(std::sqrt(diff / level), 1e-4);
}

TEST(EngineMic, BlocksTheMicrophoneSpanDoesNotCoverHearSilence) {
    // 256 frames with 200 microphone samples: the second block is not covered and
    // must use silence, exactly as if the microphone had delivered zeros there.
    EngineRig shorter, zeros;
    std::vector<float> mic(256, 0.0f);
    for (std::size_t i = 0; i < mic.size(); ++i) mic[i] = static_cast<float>(0.5 * std::sin(0.05 * static_cast<double>(i)));
    // Only the first 128 samples are kept, although the other engine is given 200. Its second
    // block would need samples 128 to 255 and gets just 72 of them, so the whole block must turn
    // silent, not only its uncovered end.
    std::vector<float> padded(mic.begin(), mic.begin() + 128);
    padded.resize(256, 0.0f);
    for (EngineRig* r : {&shorter, &zeros}) {
        r->send(Cmd::flag(CmdKind::MicRing, true));
        r->send(Cmd::key_down(60, 1.0f));
    }
    std::vector<float> a(512), b(512);
    for (int call = 0; call < 20; ++call) {
        shorter.engine->process(a, std::span<const float>(mic).subspan(0, 200));
        zeros.engine->process(b, padded);
    }
    // The buffers are overwritten by every call, so this compares the twentieth, after any
    // difference has had time to spread through the engine's state.
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "sample " << i;
    EXPECT_GT(test::rms(a), 0.0);
}

TEST(EngineSnapshot, HeldNotesSkipReleasingVoices) {
    EngineRig rig;
    rig.send(Cmd::key_down(60, 1.0f));
    rig.send(Cmd::key_down(64, 1.0f));
    rig.render(256);
    rig.send(Cmd::key_up(64));
    rig.render(128);
    const Snapshot s = rig.engine->snapshot();
    EXPECT_TRUE(s.note_held(60));
    EXPECT_FALSE(s.note_held(64));
    // Exactly one bit may be set across both words, which rules out stray notes besides the two
    // checked by number.
    EXPECT_EQ(std::popcount(s.held[0]) + std::popcount(s.held[1]), 1);
    EXPECT_EQ(s.voices, 2);    // the released voice is still fading
}

// The count is clamped, not wrapped: 300 cut down to eight bits would read as 44.
TEST(EngineSnapshot, VoiceCountSaturatesAt255) {
    EXPECT_EQ(voice_count_cap(300), 255);
    EXPECT_EQ(voice_count_cap(255), 255);
    EXPECT_EQ(voice_count_cap(7), 7);
}

TEST(EngineSnapshot, PeakIsKeptAndRmsCoversOnlySamplesSinceTheLastSnapshot) {
    EngineRig rig;
    rig.send(Cmd::key_down(60, 1.0f));
    const std::vector<float> loud = rig.render(4800);
    const Snapshot first = rig.engine->snapshot();
    float expect_peak = 0.0f;
    double sum = 0.0;
    // Peak and RMS use different signals: the peak takes the louder of the two channels, while the
    // RMS is taken over their average.
    for (std::size_t i = 0; i < loud.size(); i += 2) {
        expect_peak = std::max({expect_peak, std::fabs(loud[i]), std::fabs(loud[i + 1])});
        const float mono = (loud[i] + loud[i + 1]) * 0.5f;
        sum += static_cast<double>(mono) * mono;
    }
    EXPECT_EQ(first.peak, expect_peak);
    EXPECT_NEAR(first.rms, std::sqrt(sum / 4800.0), 1e-6);
    // Taking a snapshot restarts the RMS sum, so a second one straight away covers no samples and
    // must read zero rather than divide by zero.
    EXPECT_EQ(rig.engine->snapshot().rms, 0.0f);  // no samples since
    rig.send(Cmd::flag(CmdKind::Mute, true));
    rig.render(48000);
    const Snapshot later = rig.engine->snapshot();
    // Neither the earlier snapshot nor the muted second resets the peak.
    EXPECT_EQ(later.peak, expect_peak);
    EXPECT_LT(later.rms, first.rms);
    EXPECT_NEAR(later.time, 52800.0 / EngineRig::kRate, 1e-12);
    // The scope holds the last 2048 mono samples, oldest first.
    rig.send(Cmd::flag(CmdKind::Mute, false));
    // Rendering exactly as many frames as the scope holds makes entry i of the scope line up with
    // frame i of this output.
    const std::vector<float> tail = rig.render(2048);
    const Snapshot s = rig.engine->snapshot();
    for (std::size_t i = 0; i < 2048; ++i) ASSERT_EQ(s.scope[i], (tail[2 * i] + tail[2 * i + 1]) * 0.5f);
}

TEST(EngineOps, FullOperationQueueDropsTheRest) {
    EngineRig rig;
    rig.render(128);
    int accepted = 0;
    for (int i = 0; i < 300; ++i) {
        ClockOp op;
        op.kind = OpKind::ShValue;
        op.value = i;
        accepted += rig.engine->clock.push_op(op) ? 1 : 0;
    }
    // Values 0 to 255 fit and the other 44 pushes return false. One block then empties the queue
    // in order, leaving 255 as the final value; applied in reverse it would end at 0.
    EXPECT_EQ(accepted, 256);
    rig.render(128);
    EXPECT_EQ(rig.engine->sh_value, 255.0);  // the last one that fitted, applied in order
    EXPECT_TRUE(rig.engine->clock.ops.empty());
}

TEST(EngineReverb, SizeEditsInQuickSuccessionRebuildOnceAfterTheLast) {
    EngineRig rig;
    rig.render(48000);  // past the start-up rebuild
    const std::size_t start_len = rig.engine->reverb.ir_left().size();
    // This edit comes at 1.0 s and would be due at 1.22 s. The next one, at 1.1 s, moves the
    // deadline to 1.32 s.
    rig.send(Cmd::set_num(Key::verbSize, 0.5));
    rig.render(4800);
    rig.send(Cmd::set_num(Key::verbSize, 1.0));
    rig.render(128);
    const double last_edit = 52800.0 / EngineRig::kRate;
    ASSERT_TRUE(rig.engine->ir_rebuild_at.has_value());
    EXPECT_DOUBLE_EQ(*rig.engine->ir_rebuild_at, last_edit + 0.22);
    EXPECT_EQ(rig.engine->reverb.ir_left().size(), start_len);  // first edit never built
    // This stops at about 1.313 s, after the first edit's deadline but before the second's, so a
    // request still pending here shows that the first deadline was dropped.
    rig.render(static_cast<std::size_t>(0.21 * EngineRig::kRate));
    EXPECT_TRUE(rig.engine->ir_rebuild_at.has_value());
    rig.render(4800);
    EXPECT_FALSE(rig.engine->ir_rebuild_at.has_value());
    // A separate reverb built directly at size 1.0 with the same damping supplies the expected
    // length, so no number has to be written into the test. The last check makes sure this length
    // differs from the starting one; otherwise a rebuild that never happened would pass.
    Reverb reference(EngineRig::kRate);
    reference.set_ir(1.0, rig.engine->params.num(Key::verbDamp));
    EXPECT_EQ(rig.engine->reverb.ir_left().size(), reference.ir_left().size());
    EXPECT_NE(reference.ir_left().size(), start_len);
}

TEST(EngineLfo, ShapesByWaveCode) {
    struct Case { std::uint8_t code; double phase, value; };
    // The points tell the shapes apart: at 0.25 the sine is at 1 while the sawtooth, rising as
    // twice the phase, is at 0.5. The square has already flipped at exactly 0.5. Code 4 has no
    // shape of its own here and gives 0.
    const Case cases[] = {{0, 0.25, 1.0}, {0, 0.75, -1.0}, {1, 0.125, 0.5}, {1, 0.5, 0.0}, {1, 0.875, -0.5},
                          {2, 0.49, 1.0}, {2, 0.5, -1.0}, {3, 0.25, 0.5}, {3, 0.75, -0.5}, {4, 0.3, 0.0}};
    // The code is cast to int because a uint8_t would be printed as a character.
    for (const Case& c : cases) EXPECT_NEAR(lfo_value(c.code, c.phase), c.value, 1e-12) << int(c.code) << " @ " << c.phase;
}

TEST(EngineWaves, Lfo2SampleAndHoldAndNames) {
    EngineRig rig;
    rig.send(Cmd::set_str(Key::lfo2Wave, "sh"));
    rig.render(128);
    // Sample and hold is a separate flag beside the wave code, which reads 0 meanwhile. Choosing
    // an ordinary wave afterwards has to clear the flag as well as set the code.
    EXPECT_TRUE(rig.engine->lfo2_sh);
    EXPECT_EQ(rig.engine->lfo2_wave, 0);
    rig.send(Cmd::set_str(Key::lfo2Wave, "sawtooth"));
    rig.render(128);
    EXPECT_FALSE(rig.engine->lfo2_sh);
    EXPECT_EQ(rig.engine->lfo2_wave, 3);
}

TEST(EngineRecord, RecordingCountsAcceptedFramesAndTellsTheWriter) {
    TapEnds ends = Taps::create(nullptr);
    EngineRig rig(&ends.audio);
    rig.send(Cmd::flag(CmdKind::Record, true));
    rig.send(Cmd::flag(CmdKind::Record, true));  // already recording: nothing
    rig.render(1000);
    EXPECT_EQ(rig.engine->snapshot().rec_frames, 1000u);
    rig.send(Cmd::flag(CmdKind::Record, false));
    // The stop command takes effect at the start of this block, at frame 1000, so none of these
    // 128 frames are recorded. The ring therefore holds 1000 stereo frames, or 2000 floats.
    rig.render(128);
    RecCtl msg;
    ASSERT_TRUE(ends.taps.shared().control.pop(msg));
    EXPECT_EQ(msg.kind, RecCtlKind::StartRec);
    EXPECT_EQ(msg.rate, 48000u);
    ASSERT_TRUE(ends.taps.shared().control.pop(msg));
    EXPECT_EQ(msg.kind, RecCtlKind::StopRec);
    EXPECT_EQ(msg.frames, 1000u);
    // An empty queue shows that the repeated record command sent no second start message.
    EXPECT_FALSE(ends.taps.shared().control.pop(msg));
    EXPECT_EQ(ends.taps.shared().rec_ring.size(), 2000u);
    EXPECT_EQ(rig.engine->snapshot().rec_frames, 0u);
}

}  // namespace
}  // namespace tessaphon

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
namespace tessaphon {
namespace {
// Rendering flushes denormals, but the caller's floating-point mode is restored on return.
TEST(EngineBlocks, DenormalModeIsRestoredAfterProcess) {
    EngineRig rig;
    // This register holds the sticky exception flags as well as the rounding and flush modes, so
    // equality asks for the whole value to be put back, not just the flush bits.
    const unsigned before = _mm_getcsr();
    rig.send(Cmd::key_down(60, 1.0f));
    rig.render(256);
    EXPECT_EQ(_mm_getcsr(), before);
    // 1e-310 lies below the smallest normal double, so halving it gives zero if flushing is still
    // on. Volatile keeps the compiler from working out the product in advance.
    volatile double tiny = 1e-310;
    EXPECT_GT(tiny * 0.5, 0.0);
}
}  // namespace
}  // namespace tessaphon
#endif

namespace tessaphon {
namespace {

// Ring mode multiplies the synth by the microphone: a 440 Hz tone and a 150 Hz
// microphone give 290 Hz and 590 Hz with the carrier itself suppressed.
TEST(EngineMic, RingModulationMakesSumAndDifferenceTones) {
    test::EngineRig rig;
    rig.send(Cmd::set_str(Key::mode, "am"));
    rig.send(Cmd::set_num(Key::amDepth, 0));
    rig.send(Cmd::set_num(Key::uni, 1));
    rig.send(Cmd::set_num(Key::sub, 0));
    for (Key k : {Key::verbMix, Key::dlyMix, Key::choMix, Key::drive}) rig.send(Cmd::set_num(k, 0));
    // The filter is opened far above 590 Hz so that it does not weaken one tone more than the
    // other.
    rig.send(Cmd::set_num(Key::cutoff, 18000));
    rig.send(Cmd::set_num(Key::micLevel, 100));
    rig.send(Cmd::flag(CmdKind::MicRing, true));
    rig.send(Cmd::key_down(69, 1.0f));
    std::vector<float> out(2 * 9600), mic(9600);
    std::size_t n = 0;
    auto run = [&](std::vector<float>* keep) {
        // n runs on across both passes, so the microphone tone continues without a jump from the
        // first pass into the measured one.
        for (std::size_t i = 0; i < mic.size(); ++i, ++n) mic[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * 150.0 * n / 48000.0));
        for (std::size_t c = 0; c < 9600; c += 128) {
            const std::size_t len = std::min<std::size_t>(128, 9600 - c);
            rig.engine->process(std::span<float>(out).subspan(2 * c, 2 * len), std::span<const float>(mic).subspan(c, len));
        }
        if (keep) *keep = test::left_channel(out);
    };
    // The first 0.2 s are thrown away so that the note's onset does not blur the spectrum.
    run(nullptr);
    std::vector<float> l;
    run(&l);
    // 9600 frames give bins 5 Hz apart, so 290, 440 and 590 Hz each sit exactly on a bin and
    // barely leak into one another.
    const double diff = test::tone_level(l, 290.0, 48000.0), sum = test::tone_level(l, 590.0, 48000.0);
    const double carrier = test::tone_level(l, 440.0, 48000.0);
    EXPECT_GT(diff, 0.001);
    // A product of two sines splits into sum and difference tones of equal strength, so their
    // ratio should be close to 1.
    EXPECT_NEAR(sum / diff, 1.0, 0.2);
    EXPECT_LT(carrier, diff * 0.05);
}

}  // namespace
}  // namespace tessaphon
