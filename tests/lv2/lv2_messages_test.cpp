// What reaches the plugin through its atom port besides notes: controllers and patch messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "lv2/lv2_ids.h"
#include "lv2/port_layout.h"
#include "e2e/pitch.h"
#include "lv2_host.h"
#include "state/seq_pattern.h"

namespace tessaphon::test {
namespace {

constexpr double kRate = 48000.0;

double rms(const std::vector<float>& x, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

struct PedalCase {
    std::string name;
    std::uint8_t controller, value;  // sent after the note-on, before the note-off
    bool key_up;                     // the note-off is sent
    bool sounds_after;
};

class Lv2Controllers : public ::testing::TestWithParam<PedalCase> {};

TEST_P(Lv2Controllers, DecideWhetherANoteKeepsSounding) {
    const PedalCase& c = GetParam();
    Lv2World w;
    Lv2Instance inst(w, kRate);
    inst.control("rel") = 0.05f;
    inst.control("verbMix") = 0.0f;  // no reverb tail to wait for
    inst.midi(0, 0x90, 60, 100);
    inst.run(4800);
    inst.midi(0, 0xB0, c.controller, c.value);
    if (c.key_up) inst.midi(10, 0x80, 60, 0);
    inst.run(24000);  // half a second after the key went up: five release times
    const double level = rms(inst.left, inst.left.size() - 4800, inst.left.size());
    if (c.sounds_after) {
        EXPECT_GT(level, 0.01);
    } else {
        EXPECT_LT(level, 1e-3);
    }
}

INSTANTIATE_TEST_SUITE_P(Midi, Lv2Controllers,
                         ::testing::Values(PedalCase{"SustainDownHolds", 64, 127, true, true},
                                           PedalCase{"SustainUpReleases", 64, 0, true, false},
                                           PedalCase{"KeyStillDownSounds", 1, 0, false, true},
                                           PedalCase{"AllNotesOffEvenWithTheKeyHeld", 123, 0, false, false},
                                           PedalCase{"AllSoundOffEvenWithTheKeyHeld", 120, 0, false, false}),
                         [](const ::testing::TestParamInfo<PedalCase>& info) { return info.param.name; });

TEST(Lv2PatchMessages, TextsAreCheckedBeforeTheyReachThePatch) {
    Lv2World w;
    Lv2Instance inst(w, kRate, WorkerMode::after_run);
    inst.run(64);
    const P before = inst.saved_patch();
    // Not a routing: dropped, the patch keeps its own.
    inst.set_text(0, Key::algoGraph, "{\"a\":\"c1\",\"e\":[[9,1]]");
    inst.run(64);
    inst.run(64);
    EXPECT_EQ(inst.saved_patch().str_(Key::algoGraph), before.str_(Key::algoGraph));
    // A short step pattern is stored in its normal sixteen-step form.
    inst.set_text(0, Key::seqPat, R"([{"n":7,"g":1,"a":1,"s":0,"r":1}])");
    inst.run(64);
    inst.run(64);
    const std::string stored = inst.saved_patch().str_(Key::seqPat);
    SeqPattern steps{};
    ASSERT_TRUE(seq_parse_canonical(stored, steps)) << "stored in normal form: " << stored;
    EXPECT_EQ(steps[0].note, 7);
    EXPECT_TRUE(steps[0].accent);
    EXPECT_EQ(steps[1].note, 0);
    // patch:Get answers with both texts as the plugin holds them.
    inst.get_texts(0);
    inst.run(64);
    EXPECT_EQ(inst.notified_texts[lv2::param_uri(Key::seqPat)], stored);
    EXPECT_EQ(inst.notified_texts[lv2::param_uri(Key::algoGraph)], before.str_(Key::algoGraph));
}

// A UI whose host never says the ports' values learns them all from one patch:Get.
TEST(Lv2PatchMessages, PatchGetAnswersWithEveryPortKeysValue) {
    Lv2World w;
    Lv2Instance inst(w, kRate);
    inst.control("det") = 33.0f;
    inst.control("lfoWave") = 2.0f;
    inst.run(64);
    inst.get_texts(0);
    inst.run(64);
    EXPECT_EQ(inst.notified_values.size(), lv2::port_keys().size());
    EXPECT_EQ(inst.notified_values[lv2::param_uri(Key::det)], 33.0f);
    EXPECT_EQ(inst.notified_values[lv2::param_uri(Key::lfoWave)], 2.0f);
    for (const Key k : lv2::port_keys()) EXPECT_EQ(inst.notified_values.count(lv2::param_uri(k)), 1u) << key_name(k);
    EXPECT_EQ(inst.notified_texts.size(), 2u);
    inst.run(64);
    EXPECT_TRUE(inst.notified_values.empty()) << "answered once per question";
}

// MPE through the plugin: once a controller's configuration message arrives, a member channel's
// bend moves its own note over 48 semitones; before that it is a keyboard's 2-semitone bend.
struct MpeCase {
    std::string name;
    bool configure;
    double hz;
};

class Lv2Mpe : public ::testing::TestWithParam<MpeCase> {};

TEST_P(Lv2Mpe, MemberChannelBendMovesItsNote) {
    Lv2World w;
    Lv2Instance inst(w, kRate);
    inst.control("lvl2") = 0.0f;  // the carrier alone: a sine
    inst.control("verbMix") = 0.0f;
    if (GetParam().configure) {
        // RPN 6 on the lower zone's master channel: fifteen member channels.
        inst.midi(0, 0xB0, 101, 0);
        inst.midi(0, 0xB0, 100, 6);
        inst.midi(0, 0xB0, 6, 15);
    }
    inst.midi(1, 0x91, 69, 100);
    inst.midi(2, 0xE1, 0, 80);  // 10240: a quarter of the range up
    inst.run(24000);
    const std::vector<float> tail(inst.left.end() - 8192, inst.left.end());
    EXPECT_NEAR(testing::estimate_pitch(tail, kRate), GetParam().hz, GetParam().hz * 0.003);
}

INSTANTIATE_TEST_SUITE_P(Midi, Lv2Mpe,
                         ::testing::Values(MpeCase{"WithoutConfigurationAKeyboardBend", false, 440.0 * std::pow(2.0, 0.5 / 12.0)},
                                           MpeCase{"ConfiguredTwelveSemitones", true, 880.0}),
                         [](const ::testing::TestParamInfo<MpeCase>& info) { return info.param.name; });

// The sostenuto pedal holds the notes that are down when it goes down.
TEST(Lv2Pedals, SostenutoHoldsTheNoteThatWasDown) {
    Lv2World w;
    Lv2Instance inst(w, kRate);
    inst.control("rel") = 0.05f;
    inst.control("verbMix") = 0.0f;
    inst.midi(0, 0x90, 60, 100);
    inst.run(4800);
    inst.midi(0, 0xB0, 66, 127);
    inst.midi(10, 0x80, 60, 0);
    inst.run(24000);
    EXPECT_GT(rms(inst.left, inst.left.size() - 4800, inst.left.size()), 0.01) << "the note ended under the pedal";
    inst.midi(0, 0xB0, 66, 0);
    inst.run(24000);
    EXPECT_LT(rms(inst.left, inst.left.size() - 4800, inst.left.size()), 1e-3);
}

}  // namespace
}  // namespace tessaphon::test
