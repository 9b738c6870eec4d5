// Explainer model: indices, the dominant modulator, FmSim, the formula, the sentence and the rows.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "bessel/explainer_model.h"
#include "bessel/explainer_rows.h"
#include "bessel/explainer_text.h"
#include "bessel/spectrum_smoother.h"
#include "graph/graph.h"
#include "state/catalogue.h"

namespace tessaphon {
namespace {

// Checks how a patch and a note frequency become an explanation: modulation indices and the
// dominant modulator, a formula, a sentence with highlighted words, three drawable wave rows, the
// followed note and the smoothed spectrum. The patch tests start from the default patch, change a
// few keys through patch_with and compare with exact strings or closed-form values. The formula
// and sentence tables run through parameterised tests. The follow and smoothing tests carry state
// from call to call, so their updates must run in time order.
P patch_with(const std::vector<std::pair<Key, double>>& nums,
             const std::vector<std::pair<Key, std::string>>& strs = {}) {
    P p = P::init();
    for (auto [k, v] : nums) p.set_num(k, v);
    for (const auto& [k, v] : strs) p.set_str(k, v);
    return p;
}

// Finds ORGAN by name rather than by number, so the order of the six classic graphs does not
// matter to the caller. If no name matches, the result is an empty string.
std::string organ_graph() {
    for (int n = 1; n <= 6; ++n)
        if (classic_name(n) == "ORGAN") return graph_string(classic_graph(n, 0));
    return {};
}

// Operators 2 and 3 both feed operator 1, the only carrier, and there is no feedback loop. Each
// pair under "e" reads from, to.
const std::string kTwoIntoOne = R"({"a":"u","e":[[2,1],[3,1]],"c":[1],"l":[]})";

// Glues the segments together so that a searched phrase may run across the border between a
// highlighted word and plain text.
std::string joined(const std::vector<Seg>& segs) {
    std::string s;
    for (const Seg& g : segs) s += g.text;
    return s;
}

TEST(ExplainerModel, IndexIsLevelSquaredTimesThirteen) {
    const P p = patch_with({{Key::lvl2, 50}, {Key::lvl3, 100}});
    // The level is a percentage: (50 / 100)² × 13 = 3.25, and full level gives 13. Operator number
    // 7 yields 0 instead of an error.
    EXPECT_DOUBLE_EQ(op_idx(p, 2), 3.25);
    EXPECT_DOUBLE_EQ(op_idx(p, 3), 13.0);
    EXPECT_DOUBLE_EQ(op_idx(p, 7), 0.0);
}

TEST(ExplainerModel, SilentModulatorsStillNameTheLowestActiveOne) {
    const P p = patch_with({{Key::lvl2, 0}, {Key::lvl3, 0}, {Key::ratio2, 3}});
    EXPECT_DOUBLE_EQ(ui_sum_mod_idx(p), 0.0);
    const DominantMod d = ui_dominant_mod(p, 200.0);
    // Both indices are 0, yet operator 2 is still named, at 3 × 200 = 600 Hz, so the sentence can
    // say what would start bending the pitch. The formula, in contrast, drops a modulator with
    // index 0.
    EXPECT_EQ(d.op, 2);
    EXPECT_DOUBLE_EQ(d.index, 0.0);
    EXPECT_DOUBLE_EQ(d.freq_hz, 600.0);
    EXPECT_EQ(formula_text(p, 200.0), "y(t) = sin( 2π·200·t )");
    const std::string s = joined(ex_text_segments(p, 200.0));
    // rfind with start position 0 can match only at the very beginning, so this is a prefix test.
    EXPECT_EQ(s.rfind("No pitch is being pushed around right now", 0), 0u);
    EXPECT_NE(s.find("starts bending the pitch into sidebands."), std::string::npos);
}

TEST(ExplainerModel, OrganHasNoModulatorAtAll) {
    const P p = patch_with({{Key::lvl2, 70}}, {{Key::algoGraph, organ_graph()}});
    const DominantMod d = ui_dominant_mod(p, 440.0);
    // Operator 0 means that the graph has no modulator, which differs from a silent one: level 70
    // on operator 2 counts for nothing here because ORGAN does not use it to modulate.
    EXPECT_EQ(d.op, 0);
    EXPECT_EQ(d.freq_hz, 0.0);
    EXPECT_EQ(d.index, 0.0);
    EXPECT_EQ(ui_sum_mod_idx(p), 0.0);
    EXPECT_EQ(formula_text(p, 440.0).rfind("y(t) = sin( 2π·440·t )", 0), 0u);
    const std::string s = joined(ex_text_segments(p, 440.0));
    EXPECT_NE(s.find("that is exactly what ORGAN is for"), std::string::npos);
}

TEST(ExplainerModel, EqualIndicesGoToTheLowerOperatorAndOffsetsStopAtZero) {
    const P p = patch_with({{Key::lvl2, 40}, {Key::lvl3, 40}, {Key::ratio2, 1}, {Key::ratio3, 2}, {Key::fmOffset, -25}},
                           {{Key::algoGraph, kTwoIntoOne}});
    // Both levels of 40 give 0.16 × 13 = 2.08, so the tie goes to operator 2. The offset is added
    // after the ratio: 440 × 1 - 25 = 415 Hz.
    const DominantMod d = ui_dominant_mod(p, 440.0);
    EXPECT_EQ(d.op, 2);
    EXPECT_DOUBLE_EQ(d.freq_hz, 415.0);
    EXPECT_DOUBLE_EQ(ui_dominant_mod(p, 10.0).freq_hz, 0.0);  // 10 - 25 Hz would be negative
}

TEST(ExplainerModel, AmRateTracksTheNoteOrStaysFixed) {
    const P fixed = patch_with({{Key::amRateHz, 33}, {Key::amRatio, 2}});
    // Without ratio tracking the rate is 33 Hz whatever the note, and amRatio is ignored. With
    // tracking it is 2 × 440 = 880 Hz, and a ratio of 0 ends at a floor of 0.01 Hz rather than at
    // a standstill.
    EXPECT_DOUBLE_EQ(am_freq_for(fixed, 440.0), 33.0);
    P tracked = fixed;
    tracked.set_str(Key::amTrack, "ratio");
    EXPECT_DOUBLE_EQ(am_freq_for(tracked, 440.0), 880.0);
    tracked.set_num(Key::amRatio, 0.0);
    EXPECT_DOUBLE_EQ(am_freq_for(tracked, 440.0), 0.01);
}

TEST(FmSim, FastModulatorsScaleTheWindowToEightyFiveCycles) {
    const P p = patch_with({{Key::ratio2, 16}, {Key::lvl2, 30}});
    const FmSim sim(p, 100.0, 8.0, 0.0);
    // Eight carrier periods would hold 16 × 8 = 128 modulator cycles. The whole window shrinks
    // until the fastest operator shows 85, so the carrier drops to 85 / 16 = 5.3 cycles and the
    // ratio between the two is kept. The entries of cycles are indexed by operator number.
    EXPECT_NEAR(sim.cycles[2], 85.0, 1e-12);
    EXPECT_NEAR(sim.cycles[1], 85.0 / 16.0, 1e-12);
    const FmSim slow(patch_with({{Key::ratio2, 2}}), 100.0, 8.0, 0.0);
    EXPECT_NEAR(slow.cycles[2], 16.0, 1e-12);  // no scaling needed
}

TEST(FmSim, OnlyLoopsWithDepthEnterTheSimulation) {
    P p = patch_with({});
    p.set_str(Key::algoGraph, R"({"a":"u","e":[[2,1]],"c":[1],"l":[{"o":[2],"d":0}]})");
    EXPECT_TRUE(FmSim(p, 440.0, 8.0, 0.0).loops.empty());
    p.set_str(Key::algoGraph, R"({"a":"u","e":[[2,1]],"c":[1],"l":[{"o":[2],"d":100}]})");
    const FmSim sim(p, 440.0, 8.0, 0.0);
    ASSERT_EQ(sim.loops.size(), 1u);
    // Depth is a percentage of 3.2, so 100 gives the full amount. The same loop at depth 0 is left
    // out above instead of being kept with amount 0.
    EXPECT_DOUBLE_EQ(sim.loops[0].amount, 3.2);
    EXPECT_EQ(sim.loops[0].head, 2);
}

TEST(FmSim, OutputIsTheClosedFormForOnePair) {
    // One modulator into one carrier: out = sin(2 pi c t + I sin(2 pi m t)).
    const P p = patch_with({{Key::lvl1, 100}, {Key::lvl2, 50}, {Key::ratio2, 3}},
                           {{Key::algoGraph, R"({"a":"u","e":[[2,1]],"c":[1],"l":[]})"}});
    const FmSim sim(p, 100.0, 10.0, 0.25);
    for (double t : {0.0, 0.13, 0.5, 0.91}) {
        // The offset is in units of the window, like t. A quarter window is 2.5 carrier cycles and
        // 7.5 modulator cycles, half a cycle over in both, so a simulation that ignored the offset
        // would come out with the wrong sign.
        const double u = t + 0.25;
        const double expected = std::sin(2 * std::numbers::pi * 10.0 * u + 3.25 * std::sin(2 * std::numbers::pi * 30.0 * u));
        EXPECT_NEAR(sim.output(t), expected, 1e-12);
        EXPECT_NEAR(sim.modulation(t), std::sin(2 * std::numbers::pi * 30.0 * u), 1e-12);  // 3.25 / max(3.25, 1)
        EXPECT_NEAR(sim.carrier(t), std::sin(2 * std::numbers::pi * 10.0 * u), 1e-12);
    }
    EXPECT_EQ(sim.active_carriers, 1);
    EXPECT_EQ(sim.active_modulators, 1);
}

// The two lists hold only what differs from the default patch. The name becomes part of the test
// name, so it must be unique and made of letters, digits and underscores.
struct FormulaCase {
    const char* name;
    std::vector<std::pair<Key, double>> nums;
    std::vector<std::pair<Key, std::string>> strs;
    const char* expected;
};

class Formula : public ::testing::TestWithParam<FormulaCase> {};

TEST_P(Formula, WritesWhatSounds) {
    const FormulaCase& c = GetParam();
    EXPECT_EQ(formula_text(patch_with(c.nums, c.strs), 440.0), c.expected);
}

// The expected strings follow from the settings. Level 50 gives index 3.25, printed as 3.2, and
// level 100 gives 13.0. Where ratio2 is not set, the default of 2 puts the modulator at 880 Hz. AM
// depth d prints as 1 - d/200 plus d/200 times m(t): depth 100 gives 0.50 and 0.50, depth 60 gives
// 0.70 and 0.30. In the mode "both" the text keeps the symbols fc and fm instead of numbers.
INSTANTIATE_TEST_SUITE_P(
    Templates, Formula,
    ::testing::Values(
        FormulaCase{"fm_plain", {{Key::lvl2, 0}}, {}, "y(t) = sin( 2π·440·t )"},
        FormulaCase{"fm_modulated",
                    {{Key::lvl2, 50}, {Key::ratio2, 2}},
                    {},
                    "y(t) = sin( 2π·440·t + 3.2·sin( 2π·880·t ) )    sidebands: fc ± n·fm = 440 ± n·880 Hz"},
        FormulaCase{"fm_three_operators",
                    {{Key::lvl2, 50}, {Key::lvl3, 10}},
                    {},
                    "y(t) = sin( 2π·440·t + 3.2·sin( 2π·880·t ) )  plus 1 more operator    sidebands: fc ± n·fm = "
                    "440 ± n·880 Hz"},
        FormulaCase{"fm_four_operators",
                    {{Key::lvl2, 50}, {Key::lvl3, 10}, {Key::lvl4, 10}},
                    {},
                    "y(t) = sin( 2π·440·t + 3.2·sin( 2π·880·t ) )  plus 2 more operators    sidebands: fc ± n·fm = "
                    "440 ± n·880 Hz"},
        // The engine plays the carrier at f0 x ratio1 in AM mode too: 660 Hz, lines at 440 and 880.
        FormulaCase{"am_carrier_ratio",
                    {{Key::ratio1, 1.5}, {Key::amRateHz, 220}, {Key::amDepth, 100}},
                    {{Key::mode, "am"}},
                    "y(t) = [ 0.50 + 0.50·m(t) ] × sin( 2π·660·t )    sidebands: 660 ± 220 Hz"},
        FormulaCase{"fm_names_the_waves",
                    {{Key::lvl2, 50}, {Key::ratio2, 2}},
                    {{Key::carrierWave, "sawtooth"}, {Key::fmWave, "square"}},
                    "y(t) = saw( 2π·440·t + 3.2·sqr( 2π·880·t ) )    sidebands: fc ± n·fm = 440 ± n·880 Hz"},
        FormulaCase{"fm_plain_triangle", {{Key::lvl2, 0}}, {{Key::carrierWave, "triangle"}}, "y(t) = tri( 2π·440·t )"},
        FormulaCase{"both",
                    {{Key::lvl2, 100}, {Key::amDepth, 60}},
                    {{Key::mode, "both"}},
                    "y(t) = [ 0.70 + 0.30·m(t) ] × sin( 2π·fc·t + 13.0·sin( 2π·fm·t ) )"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExplainerText, RatesAndFrequencies) {
    EXPECT_EQ(per_sec(12345.6), "12,346 times every second");
    EXPECT_EQ(per_sec(5.0), "5.0 times every second");
    EXPECT_EQ(per_sec(999.4), "999 times every second");
    EXPECT_EQ(per_sec(-1234567.0), "-1234567.0 times every second");  // below 20: one decimal
    EXPECT_EQ(freq_text(1500.0), "1.50 kHz");
    EXPECT_EQ(freq_text(440.4), "440 Hz");
    // 65.4075 and the slightly lower 65.4064 must print alike. The decimal is kept at this size,
    // dropped at 440.4, and not written for a round 20.
    EXPECT_EQ(freq_text(261.63 / 4), "65.4 Hz");
    EXPECT_EQ(freq_text(65.40639132514966), "65.4 Hz");
    EXPECT_EQ(freq_text(20.0), "20 Hz");
}

// In the table the accent tells the roles apart: 0 for the carrier, 1 for the FM modulator, 2 for
// the AM modulator and 3 for the output.
struct SentenceCase {
    const char* name;
    std::vector<std::pair<Key, double>> nums;
    std::vector<std::pair<Key, std::string>> strs;
    const char* contains;
    std::vector<std::pair<std::string, std::uint8_t>> marks;  // highlighted words in order with their accents
};

class Sentence : public ::testing::TestWithParam<SentenceCase> {};

TEST_P(Sentence, HighlightsTheRightWords) {
    const SentenceCase& c = GetParam();
    const std::vector<Seg> segs = ex_text_segments(patch_with(c.nums, c.strs), 440.0);
    EXPECT_NE(joined(segs).find(c.contains), std::string::npos) << joined(segs);
    std::vector<std::pair<std::string, std::uint8_t>> marks;
    for (const Seg& s : segs)
        if (s.highlight) marks.emplace_back(s.text, s.accent);
    // The whole list is compared, so a missing, additional or reordered highlight fails as well as
    // a wrong accent.
    EXPECT_EQ(marks, c.marks);
}

// The rate decides the wording. Modulation at 440 × 2 = 880 Hz is told as new timbre and
// highlights the output; 440 × 0.25 - 100 = 10 Hz is told as vibrato and does not. An LFO amount
// of 30 reads as ±45 cents.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sentence,
    ::testing::Values(
        SentenceCase{"fm_timbre", {{Key::lvl2, 40}}, {}, "’s pitch up and down, here 880 times every second. Far",
                     {{"modulator", 1}, {"carrier", 0}, {"output", 3}}},
        SentenceCase{"fm_vibrato", {{Key::lvl2, 40}, {Key::ratio2, 0.25}, {Key::fmOffset, -100}}, {},
                     "’s pitch only 10.0 times every second, slow enough", {{"modulator", 1}, {"carrier", 0}}},
        SentenceCase{"am_timbre", {{Key::amRateHz, 220}}, {{Key::mode, "am"}},
                     "two sidebands appear at fc \u2212 fm and fc + fm", {{"modulator", 2}, {"carrier", 0}, {"output", 3}}},
        SentenceCase{"am_tremolo", {{Key::amRateHz, 5}}, {{Key::mode, "am"}}, "down 5.0 times every second. Below",
                     {{"modulator", 2}, {"carrier", 0}}},
        SentenceCase{"vibrato_without_fm", {{Key::lvl2, 0}, {Key::lfoAmt, 30}, {Key::lfoRate, 5.5}},
                     {{Key::lfoDest, "pitch"}}, "swings the carrier’s pitch ±45 cents 5.5 times every second",
                     {{"carrier", 0}, {"modulator", 1}}},
        SentenceCase{"swoop_and_saws", {{Key::lvl2, 40}, {Key::pitchAmt, -1200}}, {{Key::carrierWave, "sawtooth"}},
                     "starts it 1200 cents low and slides it into place. The carriers are sawtooth waves",
                     {{"modulator", 1}, {"carrier", 0}, {"output", 3}}},
        SentenceCase{"both", {}, {{Key::mode, "both"}}, " (STACK) shapes the tone first",
                     {{"FM", 1}, {"AM", 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExplainerRows, WindowShowsTwoCyclesWithinLimits) {
    EXPECT_DOUBLE_EQ(window_for_rate(440.0, 440.0), 8.0);      // 2 periods, raised to 8
    EXPECT_DOUBLE_EQ(window_for_rate(440.0, 5.5), 80.0);       // 160 periods, cut to 80
    EXPECT_DOUBLE_EQ(window_for_rate(100.0, 2000.0), 3.5);     // 160 cycles of m in 8 periods: 70 at most
    // The lower limit of 2.5 periods wins over the limit of 70 cycles: 70 / 160 would leave only
    // 0.44 of a period.
    EXPECT_DOUBLE_EQ(window_for_rate(100.0, 16000.0), 2.5);
}

TEST(ExplainerRows, LabelsFollowTheMode) {
    const P fm = patch_with({{Key::lvl2, 40}, {Key::lvl3, 20}});
    const auto rows = explainer_rows(fm, 440.0, 0.0);
    // Operator 2 dominates with index 2.08 against 0.52 for operator 3, while the count covers
    // both.
    EXPECT_EQ(rows[0].label, "MODULATION x2 ops  dominant OP2 880 Hz");
    EXPECT_EQ(rows[1].label, "CARRIER  OP1  440 Hz");
    EXPECT_EQ(rows[2].label, "OUTPUT = FM, STACK: the wave squeezes and stretches");
    const P am = patch_with({{Key::amRateHz, 220}, {Key::amDepth, 150}, {Key::ratio1, 1.5}}, {{Key::mode, "am"}});
    const auto am_rows = explainer_rows(am, 440.0, 0.0);
    EXPECT_EQ(am_rows[0].label, "MODULATOR  220 Hz");
    EXPECT_EQ(am_rows[1].label, "CARRIER  660 Hz");
    // At depth 150 the envelope is 0.25 + 0.75·m(t). It falls to -0.5 when m reaches -1, and that
    // negative stretch is the phase flip the label speaks of.
    EXPECT_EQ(am_rows[2].label, "OUTPUT = AM: past 100% the carrier flips phase (ring)");
    ASSERT_TRUE(am_rows[2].envelope);
    // The drawn output must be the product of the drawn envelope and the drawn carrier, or the
    // three rows would contradict each other.
    for (double t : {0.1, 0.37, 0.8}) EXPECT_NEAR(am_rows[2].fn(t), am_rows[2].envelope(t) * am_rows[1].fn(t), 1e-12);
    const P silent = patch_with({{Key::lvl1, 0}, {Key::lvl2, 0}});
    EXPECT_EQ(explainer_rows(silent, 440.0, 0.0)[0].label, "MODULATION  none, raise a MOD level");
    EXPECT_EQ(explainer_rows(silent, 440.0, 0.0)[2].label, "OUTPUT  silent: raise OP1 LEVEL");
    const P both = patch_with({{Key::lvl2, 40}}, {{Key::mode, "both"}});
    EXPECT_EQ(explainer_rows(both, 440.0, 0.0)[0].label, "STEP 1  FM TONE (1 mod op into 1 carrier)");
}

// The window builds the rows once per patch and note at offset 0 and reads them at t + offset,
// so the drawn waves must be exactly those of rows built at that offset.
TEST(ExplainerRows, AnOffsetOnlyShiftsTime) {
    const std::string feedback_pair = R"({"a":"u","e":[[2,1]],"c":[1],"l":[{"o":[2],"d":60}]})";
    const P patches[] = {
        patch_with({{Key::lvl2, 70}, {Key::ratio2, 3.5}, {Key::fmOffset, 7}}, {{Key::algoGraph, feedback_pair}}),
        patch_with({{Key::amRateHz, 9}, {Key::amDepth, 150}}, {{Key::mode, "am"}, {Key::amWave, "triangle"}}),
        patch_with({{Key::lvl2, 40}, {Key::amRatio, 0.5}}, {{Key::mode, "both"}, {Key::amTrack, "ratio"}}),
    };
    for (const P& p : patches) {
        const auto base = explainer_rows(p, 330.0, 0.0);
        for (double offset : {0.0137, 2.71}) {
            const auto moved = explainer_rows(p, 330.0, offset);
            for (std::size_t r = 0; r < 3; ++r) {
                EXPECT_EQ(moved[r].label, base[r].label);
                ASSERT_EQ(static_cast<bool>(moved[r].envelope), static_cast<bool>(base[r].envelope));
                for (int j = 0; j <= 40; ++j) {
                    const double t = j / 40.0;
                    // Exact equality is intended: the row has to form t + offset first and go on
                    // exactly as the base row does. Shifting each phase separately could round
                    // differently and fail here.
                    EXPECT_EQ(moved[r].fn(t), base[r].fn(t + offset)) << p.str_(Key::mode) << " row " << r;
                    // The assertion above has already shown that both sides have an envelope or
                    // both lack one, so testing one side is enough before calling them.
                    if (base[r].envelope) {
                        EXPECT_EQ(moved[r].envelope(t), base[r].envelope(t + offset));
                    }
                }
            }
        }
    }
}

TEST(ExplainerFollow, TakesTheNewestNoteAndDriftsSlowly) {
    ExplainerFollow f;
    EXPECT_DOUBLE_EQ(f.f0(), 261.63);
    std::bitset<128> held;
    held.set(48);
    held.set(67);
    held.set(72);
    f.update(held, 1.0);
    EXPECT_EQ(f.note, 67);  // the lowest new note from 64 up
    held.reset(67);
    f.update(held, 1.02);
    EXPECT_EQ(f.note, 67);  // releasing picks nothing new
    // Key 50 lies below 64 but is the only newly held key, so it is taken; 48 and 72 are still
    // down and do not count as new.
    held.set(50);
    f.update(held, 2.0);    // a long frame counts as 0.05 s
    EXPECT_EQ(f.note, 50);
    EXPECT_DOUBLE_EQ(f.f0(), 440.0 * std::exp2((50 - 69) / 12.0));
    // The first update adds no time. The next adds 0.02 s, and the last is capped from 0.98 to
    // 0.05 s, so the drift is 0.06 × 0.07 = 0.0042.
    EXPECT_NEAR(f.offset, 0.06 * (0.02 + 0.05), 1e-12);
}

// The pictures and texts name the frequency the engine plays: the tuned one, where a key is mapped.
TEST(ExplainerFollow, UsesTheTuningsFrequencyOfTheNote) {
    TuningTable t = TuningTable::equal_tempered();
    ASSERT_TRUE(t.set_key(60, 256.0));
    ASSERT_TRUE(t.set_key(50, 150.0));
    t.key_hz[51] = 0.0;  // unmapped: it does not sound, the 12-TET name stays
    ExplainerFollow f;
    EXPECT_DOUBLE_EQ(f.f0(&t), 256.0);  // before any note: key 60 as tuned
    std::bitset<128> held;
    held.set(50);
    f.update(held, 1.0);
    EXPECT_DOUBLE_EQ(f.f0(&t), 150.0);
    // Without a table the same note falls back to equal temperament, about 146.8 Hz instead of the
    // tuned 150.
    EXPECT_DOUBLE_EQ(f.f0(), 440.0 * std::exp2((50 - 69) / 12.0));
    held.set(51);
    f.update(held, 1.1);
    EXPECT_DOUBLE_EQ(f.f0(&t), 440.0 * std::exp2((51 - 69) / 12.0));
}

}  // namespace
}  // namespace tessaphon

namespace tessaphon {
namespace {

// The same sound watched at 20 and at 144 frames a second: after the same time the curve is
// at the same height, through a rise, a note start and a silence.
TEST(SpectrumSmoothing, SameResponseAtTwentyAndOneHundredFortyFourFramesASecond) {
    auto run = [](double fps) {
        std::array<float, 4> s{};
        const std::array<float, 4> old_note{1.f, 0.5f, 0.f, 0.f}, new_note{0.f, 0.f, 1.f, 0.f}, silence{};
        std::vector<std::array<float, 4>> at;  // at 0.25, 0.5 (just after the note start), 0.75 s and 1.5 s
        const int frames = static_cast<int>(std::lround(1.5 * fps));
        for (int i = 1; i <= frames; ++i) {
            const double t = i / fps;
            // This is the first frame after 0.5 s, the same one in which the input switches to the
            // new note, so the start flag and the new spectrum arrive together.
            const bool started = i == static_cast<int>(std::lround(0.5 * fps)) + 1;
            const auto& fresh = t <= 0.5 ? old_note : t <= 1.0 ? new_note : silence;
            smooth_spectrum_in_time(s, fresh, 1.0 / fps, started);
            // Both frame rates have a frame exactly on each mark: 0.25 s is frame 5 at 20 and
            // frame 36 at 144. With the push at the note start between them, each run collects
            // four snapshots in time order.
            for (double mark : {0.25, 0.75, 1.5})
                if (std::fabs(t - mark) < 1e-9) at.push_back(s);
            if (started) at.push_back(s);
        }
        return at;
    };
    const auto slow = run(20.0), fast = run(144.0);
    ASSERT_EQ(slow.size(), 4u);
    ASSERT_EQ(fast.size(), 4u);
    // Snapshot 1 is left out because the two runs take it at different times, 0.55 s and about
    // 0.507 s. It is checked separately below.
    for (std::size_t m : {0u, 2u, 3u})
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(slow[m][k], fast[m][k], 1e-5) << "mark " << m << " bin " << k;
    // A note start shows the new note alone: nothing of the old one survives.
    for (const auto& s : {slow[1], fast[1]}) {
        EXPECT_EQ(s[0], 0.f);
        EXPECT_EQ(s[2], 1.f);
    }
    // In silence the curve keeps falling instead of freezing: e^(-0.5 / 0.084) of the note is left.
    EXPECT_NEAR(fast[3][2], std::exp(-0.5 / kSpectrumSmoothingSeconds), 1e-4);
}

}  // namespace
}  // namespace tessaphon
