// Parameter application: modes, tilt, effect targets and which edits reach sounding notes.
#include <gtest/gtest.h>

#include "engine/engine_rig.h"
#include "engine/tilt.h"
#include "graph/graph.h"
#include "state/presets.h"

namespace tessaphon {
namespace {

using test::EngineRig;

TEST(ApplyMode, AmSilencesModulatorsAndTheIndexEnvelope) {
    EngineRig rig;
    rig.send(Cmd::set_str(Key::mode, "am"));
    // The envelope amount is raised to 80 so that the exact zero checked on index_env below comes
    // from AM mode and not from an amount of zero.
    rig.send(Cmd::set_num(Key::fmEnvAmt, 80));
    rig.send(Cmd::key_down(69, 1.0f));
    rig.render(4800);
    const Engine& e = *rig.engine;
    ASSERT_EQ(e.voice_count(), 1u);
    const Voice& v = e.voice(0);
    const double t = rig.now();
    // Operators are numbered from 1 in is_carrier and op_level, but the voice stores its levels
    // from 0, so operator 3 is read as level[2].
    for (int k = 1; k <= 6; ++k) {
        const bool carrier = e.graph_cache.is_carrier[static_cast<std::size_t>(k)];
        if (!carrier) {
            EXPECT_EQ(e.op_level(k), 0.0) << "op " << k;
            EXPECT_NEAR(v.level[static_cast<std::size_t>(k - 1)].eval(t), 0.0, 1e-12) << "op " << k;
        }
    }
    EXPECT_EQ(v.index_env.eval(t), 0.0);
}

TEST(ApplyMode, FmHoldsTheAmGainAtOneAndSwitchingBackRestoresLevels) {
    EngineRig rig;
    rig.send(Cmd::set_num(Key::amDepth, 80));
    // The note is already sounding when the mode changes, so the switch has to reach a live voice
    // and not just the next one.
    rig.send(Cmd::key_down(60, 1.0f));
    rig.render(128);
    rig.send(Cmd::set_str(Key::mode, "fm"));
    rig.render(9600);  // 0.2 s, ten time constants
    const Engine& e = *rig.engine;
    const Voice& v = e.voice(0);
    const double t = rig.now();
    EXPECT_NEAR(v.am_depth.eval(t), 0.0, 1e-6);
    EXPECT_NEAR(v.am_offset.eval(t), 1.0, 1e-6);
    // The key is computed as lvl1 + k - 1, so the six level keys must stay consecutive in Key; k =
    // 3 compares level[2] with the parameter two places after lvl1.
    for (int k = 1; k <= 6; ++k)
        EXPECT_NEAR(v.level[static_cast<std::size_t>(k - 1)].eval(t), e.params.num(static_cast<Key>(static_cast<int>(Key::lvl1) + k - 1)), 1e-3);
}

TEST(ApplyMode, AmModeOutputIsTheCarrierPitchAlone) {
    // With the modulators at level 0 and no AM depth the output is a sine at the note.
    EngineRig rig;
    rig.send(Cmd::set_str(Key::mode, "am"));
    rig.send(Cmd::set_num(Key::amDepth, 0));
    // Other parts of the signal chain could add energy at the probed frequencies, so they are set
    // to zero or neutral values before the note starts.
    rig.send(Cmd::set_num(Key::uni, 1));
    rig.send(Cmd::set_num(Key::sub, 0));
    rig.send(Cmd::set_num(Key::verbMix, 0));
    rig.send(Cmd::set_num(Key::dlyMix, 0));
    rig.send(Cmd::set_num(Key::choMix, 0));
    rig.send(Cmd::set_num(Key::drive, 0));
    rig.send(Cmd::set_num(Key::cutoff, 18000));
    rig.send(Cmd::key_down(69, 1.0f));
    // The first 0.2 s is rendered and dropped so that the note's onset stays out of the
    // measurement.
    rig.render(9600);
    const std::vector<float> l = test::left_channel(rig.render(9600));
    const double f0 = test::tone_level(l, 440.0, 48000.0);
    double others = 0.0;
    // Octaves, the third harmonic and 660 Hz are probed. Each tone fits a whole number of cycles
    // into 9600 frames at 48 kHz (440 Hz makes 88, 220 Hz makes 44), which keeps the strong 440 Hz
    // tone from leaking into the others.
    for (double f : {880.0, 1320.0, 220.0, 660.0}) others = std::max(others, test::tone_level(l, f, 48000.0));
    // The floor makes sure the 1 % ratio (-40 dB) below is taken against a real tone and not
    // against near silence.
    EXPECT_GT(f0, 0.01);
    EXPECT_LT(others, f0 * 0.01);
}

struct TiltCase {
    const char* name;
    double tilt;
    double low_gain, high_gain;  // expected magnitude near DC and near Nyquist
};

class TiltShelves : public ::testing::TestWithParam<TiltCase> {};

TEST_P(TiltShelves, LowAndHighShelvesMoveOppositely) {
    const TiltCase& c = GetParam();
    Tilt t(48000.0);
    t.set(c.tilt);
    // The two shelves run in series, so their magnitudes multiply.
    const auto total = [&](double f) { return t.low.magnitude(f) * t.high.magnitude(f); };
    EXPECT_NEAR(total(5.0), c.low_gain, c.low_gain * 0.01);
    // 23 kHz lies just under the 24 kHz Nyquist limit of the 48 kHz filter, where the high shelf
    // has levelled out.
    EXPECT_NEAR(total(23000.0), c.high_gain, c.high_gain * 0.01);
    EXPECT_NEAR(t.low.magnitude(1e-3), std::pow(10.0, -c.tilt / 20.0), 1e-6);  // shelf gain A^2
}

// The tilt is in dB, with opposite signs at the two ends: 6 gives 10^(-6/20) = 0.5012 for the lows
// and 10^(6/20) = 1.9953 for the highs.
INSTANTIATE_TEST_SUITE_P(Settings, TiltShelves,
                         ::testing::Values(TiltCase{"Flat", 0, 1, 1}, TiltCase{"Bright", 6, 0.5012, 1.9953},
                                           TiltCase{"Dark", -6, 1.9953, 0.5012}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApplyTilt, FlatTiltIsTheIdentity) {
    Tilt t(48000.0);
    t.set(0.0);
    // The filter carries state from sample to sample, so a run of 100 samples also catches an
    // error that builds up.
    for (int i = 0; i < 100; ++i) {
        const double x = std::sin(0.37 * i);
        EXPECT_NEAR(t.tick(x), x, 1e-12);
    }
}

struct TargetCase {
    const char* name;
    Key key;
    double value;
    double expect;  // the effect's value long after the edit
};

class EffectTargets : public ::testing::TestWithParam<TargetCase> {};

// Reads the engine's live value for a key at time t. A key without a case gives -1, which fails
// the test because every expected value in the table is positive, so a new table row needs a case
// here too.
double effect_value(Engine& e, Key key, double t) {
    switch (key) {
        case Key::choRate: return e.chorus.rate.eval(t);
        case Key::choDepth: return e.chorus.depth.eval(t);
        case Key::choMix: return e.chorus.mix.eval(t);
        case Key::dlyTime: return e.delay.time.eval(t);
        case Key::dlyFb: return e.delay.feedback.eval(t);
        case Key::dlyMix: return e.delay.mix.eval(t);
        case Key::verbMix: return e.reverb.mix.eval(t);
        case Key::micLevel: return e.mic_level.eval(t);
        case Key::volume: return e.volume.eval(t);
        case Key::lfoRate: return e.lfo1_rate.eval(t);
        case Key::lfo2Rate: return e.lfo2_rate.eval(t);
        default: return -1;
    }
}

TEST_P(EffectTargets, EditGlidesToTheScaledValue) {
    const TargetCase& c = GetParam();
    EngineRig rig;
    rig.send(Cmd::set_num(c.key, c.value));
    // One second of audio gives the glide time to settle within the tolerance.
    rig.render(48000);
    EXPECT_NEAR(effect_value(*rig.engine, c.key, rig.now()), c.expect, 1e-6 + std::fabs(c.expect) * 1e-6);
}

// Percent settings are scaled on the way in: delay feedback 50 becomes 0.5 * 0.95 = 0.475, delay
// mix 50 becomes 0.5 * 0.9 = 0.45, and volume 50 becomes 0.5^1.6 = 0.3299. Rates and the delay
// time pass through unchanged.
INSTANTIATE_TEST_SUITE_P(Keys, EffectTargets,
                         ::testing::Values(TargetCase{"ChorusRate", Key::choRate, 2.5, 2.5},
                                           TargetCase{"ChorusDepth", Key::choDepth, 50, 0.004},
                                           TargetCase{"ChorusMix", Key::choMix, 40, 0.4},
                                           TargetCase{"DelayTime", Key::dlyTime, 0.5, 0.5},
                                           TargetCase{"DelayFeedback", Key::dlyFb, 50, 0.475},
                                           TargetCase{"DelayMix", Key::dlyMix, 50, 0.45},
                                           TargetCase{"ReverbMix", Key::verbMix, 100, 0.85},
                                           TargetCase{"MicLevel", Key::micLevel, 30, 0.3},
                                           TargetCase{"Volume", Key::volume, 50, 0.32987697769322355},
                                           TargetCase{"LfoRate", Key::lfoRate, 7, 7},
                                           TargetCase{"Lfo2Rate", Key::lfo2Rate, 0.5, 0.5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ApplySync, SyncedLfoRateIgnoresFreeRateEdits) {
    EngineRig rig;
    // At 120 beats per minute a quarter note lasts 0.5 s, hence the expected rate of 2 Hz.
    rig.send(Cmd::set_num(Key::arpBpm, 120));
    rig.send(Cmd::set_str(Key::lfo1Sync, "1/4"));
    rig.render(48000);
    EXPECT_NEAR(rig.engine->lfo1_rate.eval(rig.now()), 2.0, 1e-6);
    rig.send(Cmd::set_num(Key::lfoRate, 9));
    rig.render(48000);
    EXPECT_NEAR(rig.engine->lfo1_rate.eval(rig.now()), 2.0, 1e-6);
    // The 9 sent while synced must have been stored, since it takes effect here without being sent
    // again.
    rig.send(Cmd::set_str(Key::lfo1Sync, "off"));
    rig.render(48000);
    EXPECT_NEAR(rig.engine->lfo1_rate.eval(rig.now()), 9.0, 1e-6);
}

TEST(ApplyLive, AttackEditWaitsForTheNextNoteButRoutingReachesSoundingNotes) {
    EngineRig rig;
    rig.send(Cmd::set_num(Key::atk, 0.01));
    rig.send(Cmd::key_down(60, 1.0f));
    // This short render starts the note with the 0.01 s attack before the edits arrive.
    rig.render(128);
    rig.send(Cmd::set_num(Key::atk, 2.0));
    rig.send(Cmd::set_num(Key::algo, 6));  // classic ORGAN: every operator a carrier
    rig.render(4800);
    const Engine& e = *rig.engine;
    // Still the short attack: the first note is near its peak after 0.1 s.
    EXPECT_GT(e.voice(0).amp.eval(rig.now()), 0.1);
    // The voice holds its own graph, so the new routing must be copied into it as well as into the
    // engine's cache.
    EXPECT_EQ(e.voice(0).graph.is_carrier, e.graph_cache.is_carrier);
    // Two empty carrier sets would also compare equal; asking for more than one carrier rules that
    // out.
    int carriers = 0;
    for (int k = 1; k <= 6; ++k) carriers += e.graph_cache.is_carrier[static_cast<std::size_t>(k)] ? 1 : 0;
    EXPECT_GT(carriers, 1);
    rig.send(Cmd::key_down(64, 1.0f));
    // 4800 frames are 0.1 s, ten times the old attack but only a twentieth of the new 2 s one.
    rig.render(4800);
    EXPECT_LT(e.voice(1).amp.eval(rig.now()), 0.05);  // the next note has the slow attack
}

TEST(ApplyFeedback, FbEditRewritesTheFirstLoopDepth) {
    EngineRig rig;
    rig.send(Cmd::set_num(Key::fb, 73));
    rig.render(128);
    const Engine& e = *rig.engine;
    // Without a loop the entry at index 0 would mean nothing, so the test stops here.
    ASSERT_GE(e.graph_cache.loop_count, 1);
    EXPECT_EQ(e.graph_cache.loop_depth[0], 73);
    // The depth must also be in the stored graph text, or compiling that text again would bring
    // back the old value.
    EXPECT_NE(e.params.str_(Key::algoGraph).find("\"d\":73"), std::string::npos);
}


// The parameter is an index into PRESETS.
class LoadPatchRefresh : public ::testing::TestWithParam<std::size_t> {};

// After one LoadPatch every live value follows the new patch.
TEST_P(LoadPatchRefresh, EngineFollowsTheLoadedPatch) {
    P p = P::init();
    apply_preset(p, PRESETS[GetParam()]);
    EngineRig rig;
    rig.send(Cmd::load_patch(p));
    rig.render(48000);
    Engine& e = *rig.engine;
    const double t = rig.now();
    EXPECT_EQ(e.params, p);
    EXPECT_NEAR(e.chorus.mix.eval(t), p.num(Key::choMix) / 100.0, 1e-9);
    EXPECT_NEAR(e.delay.mix.eval(t), p.num(Key::dlyMix) * 0.9 / 100.0, 1e-9);
    EXPECT_NEAR(e.reverb.mix.eval(t), p.num(Key::verbMix) * 0.85 / 100.0, 1e-9);
    EXPECT_NEAR(e.volume.eval(t), std::pow(p.num(Key::volume) / 100.0, 1.6), 1e-9);
    EXPECT_EQ(e.lfo1_wave, wave_from(p.str_(Key::lfoWave)));
    EXPECT_EQ(e.lfo2_sh, p.str_(Key::lfo2Wave) == "sh");
    EXPECT_FALSE(e.ir_rebuild_at.has_value());
    // The expected graph is compiled afresh from the patch text, so a stale engine cache cannot
    // match itself.
    const CompiledGraph c = compile_graph(parse_graph(p.str_(Key::algoGraph)));
    EXPECT_EQ(e.graph_cache.is_carrier, c.is_carrier);
    EXPECT_EQ(e.graph_cache.eval_order, c.eval_order);
}

INSTANTIATE_TEST_SUITE_P(Presets, LoadPatchRefresh, ::testing::Values(0u, 11u, 21u, 28u, 31u),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so other
                             // characters in the preset name are dropped.
                             std::string n;
                             for (char ch : PRESETS[info.param].name)
                                 if (std::isalnum(static_cast<unsigned char>(ch))) n += ch;
                             return n;
                         });

}  // namespace
}  // namespace tessaphon
