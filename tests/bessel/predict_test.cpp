// predict_spectrum: the Bessel integral, the component rules, the reasons, AM, folding and the cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "bessel/bessel_j.h"
#include "bessel/predict.h"
#include "bessel/predict_strike.h"
#include "bessel/unshown_effects.h"
#include "dsp/biquad.h"
#include "graph/graph.h"
#include "state/catalogue.h"

namespace tessaphon {
namespace {

// Checks the predicted line spectrum of a patch against theory worked out independently: Bessel
// functions for FM, phasor sums for AM, harmonic series for plain waves. The integral bessel_j is
// verified first, since later expectations are built from it. The predictor's result is a list of
// bars, strongest first and scaled to the strongest, with a kind and an alias flag for each bar,
// and a reason when the theory does not apply. Because of that scaling, and because the voice
// filter colours the lines, levels are compared as ratios with the filter gain divided out.
TEST(BesselJ, MatchesPublishedTableValues) {
    // Abramowitz and Stegun, table 9.1 and 9.2.
    EXPECT_NEAR(bessel_j(0, 1.0), 0.7651976866, 1e-10);
    EXPECT_NEAR(bessel_j(1, 1.0), 0.4400505857, 1e-10);
    EXPECT_NEAR(bessel_j(0, 5.0), -0.1775967713, 1e-10);
    EXPECT_NEAR(bessel_j(1, 5.0), -0.3275791376, 1e-10);
    EXPECT_NEAR(bessel_j(2, 5.0), 0.0465651163, 1e-10);
    EXPECT_NEAR(bessel_j(0, 2.404825557695773), 0.0, 1e-12);  // first zero of J0
    // An odd order is an odd function of its argument, so a negative index only flips the sign.
    EXPECT_NEAR(bessel_j(3, -5.0), -bessel_j(3, 5.0), 1e-15);
}

TEST(BesselJ, AgreesWithTheLibraryOverEveryReachableOrderAndIndex) {
    for (int n = 0; n <= 24; ++n) {
        for (double x : {0.001, 0.2, 1.0, 3.25, 8.65, 13.0, 24.0}) {
            const double ref = std::cyl_bessel_j(static_cast<double>(n), x);
            EXPECT_NEAR(bessel_j(n, x), ref, 1e-12) << "J_" << n << "(" << x << ")";
            // The library function is defined for orders from 0 up, so the negative ones use J_-n
            // = (-1)^n J_n: the sign flips for odd n only. Lower sidebands depend on this sign
            // when they fold onto other lines.
            EXPECT_NEAR(bessel_j(-n, x), (n % 2 ? -ref : ref), 1e-12) << "J_-" << n << "(" << x << ")";
        }
    }
}

// The default patch with some values changed. The voice filter is never quite flat, so
// expectations about levels divide its gain out.
P patch_with(const std::vector<std::pair<Key, double>>& nums,
             const std::vector<std::pair<Key, const char*>>& strs = {}) {
    P p = P::init();
    for (auto [k, v] : nums) p.set_num(k, v);
    for (auto [k, v] : strs) p.set_str(k, v);
    return p;
}

// The text of a user graph; one optional single-operator loop.
std::string graph_text(std::initializer_list<Edge> edges, std::initializer_list<int> carriers, int loop_op = 0,
                       int depth = 0) {
    // Operator 2 into carrier 1 with a loop on 2 at depth 10 becomes
    // {"a":"u","e":[[2,1]],"c":[1],"l":[{"o":[2],"d":10}]}.
    std::string t = R"({"a":"u","e":[)";
    for (Edge e : edges) {
        t += '[';
        t += std::to_string(e.from);
        t += ',';
        t += std::to_string(e.to);
        t += "],";
    }
    // Each edge leaves a comma behind, and the last one has to go. With no edges the last
    // character is the opening bracket, which must stay.
    if (edges.size()) t.pop_back();
    t += R"(],"c":[)";
    for (int c : carriers) {
        t += std::to_string(c);
        t += ',';
    }
    // This removal has no such check, so at least one carrier must be passed.
    t.pop_back();
    t += R"(],"l":[)";
    // Operator 0 means no loop. A real operator with depth 0 still writes a loop, which the cases
    // with depth 0 rely on.
    if (loop_op) {
        t += R"({"o":[)";
        t += std::to_string(loop_op);
        t += R"(],"d":)";
        t += std::to_string(depth);
        t += '}';
    }
    t += "]}";
    return t;
}

// Uses the cutoff exactly as set in the patch. A patch whose filter envelope moves the cutoff
// needs its own filter, as in the test of the sustained filter.
double filter_gain(const P& p, double f, double sr = 48000.0) {
    Biquad b(sr, BiquadKind::lowpass);
    b.set(p.num(Key::cutoff), p.num(Key::res));
    return b.magnitude(f);
}

// Accepts a bar within half a hertz and returns 0 when there is none, so a line that was cut away
// looks the same as one that never existed.
double bar_at(const SpectrumPrediction& s, double f) {
    for (const auto& [bf, a] : s.bars)
        if (std::fabs(bf - f) < 0.5) return a;
    return 0.0;
}

TEST(PredictSpectrum, LoneCarrierIsOneFullBar) {
    const P p = patch_with({{Key::lvl2, 0}, {Key::ratio1, 1.5}});
    const SpectrumPrediction s = predict_spectrum(p, 200.0);
    ASSERT_EQ(s.bars.size(), 1u);
    EXPECT_DOUBLE_EQ(s.bars[0].first, 300.0);
    EXPECT_DOUBLE_EQ(s.bars[0].second, 1.0);
    EXPECT_EQ(s.kinds[0], 0);
    EXPECT_EQ(s.reason, "");
}

TEST(PredictSpectrum, RatioOnePairFoldsTheLowerSidebandsOntoTheUpperOnes) {
    // fm = fc: n = -1 lands on 0 Hz and is dropped, n = -2 folds onto fc inverted.
    const double index = 5.0;
    // Inverts the index law of 13 × (level / 100)²: index 5 needs a level of about 62.
    const P p = patch_with({{Key::ratio2, 1}, {Key::lvl2, 100.0 * std::sqrt(index / 13.0)}, {Key::cutoff, 18000}});
    const SpectrumPrediction s = predict_spectrum(p, 220.0);
    auto level = [&](int k) { return bar_at(s, 220.0 * k) / filter_gain(p, 220.0 * k); };
    // Line n lies at (1 + n) × 220 Hz, and folding a negative frequency inverts the sine. At 220
    // Hz, n = 0 meets n = -2, giving J0 - J2, which is 0.224 in size. At 440 Hz, n = -3 carries
    // -J3 and is inverted once more, hence the plus sign.
    const double carrier = std::fabs(bessel_j(0, index) - bessel_j(2, index));
    const double second = std::fabs(bessel_j(1, index) + bessel_j(3, index));
    const double third = std::fabs(bessel_j(2, index) - bessel_j(4, index));
    EXPECT_NEAR(level(2) / level(1), second / carrier, 1e-9);
    EXPECT_NEAR(level(3) / level(1), third / carrier, 1e-9);
    EXPECT_EQ(bar_at(s, 0.0), 0.0);
}

TEST(PredictSpectrum, FullLevelIsIndexThirteenWithTwentyOneSidebandsEachSide) {
    const P p = patch_with({{Key::ratio2, 0.1}, {Key::lvl2, 100}, {Key::ratio1, 8}, {Key::cutoff, 18000}});
    // fc = 1600, fm = 20 (ratio below the catalogue's range on purpose: no folding).
    const SpectrumPrediction s = predict_spectrum(p, 200.0);
    double lo = 1e9, hi = 0.0;
    for (const auto& [f, a] : s.bars) {
        lo = std::min(lo, f);
        hi = std::max(hi, f);
    }
    // The sidebands reach 21 × 20 = 420 Hz to either side, from 1180 to 2020 Hz, which with the
    // carrier makes at most 43 lines.
    EXPECT_GE(lo, 1600.0 - 21 * 20.0 - 1e-9);
    EXPECT_LE(hi, 1600.0 + 21 * 20.0 + 1e-9);
    EXPECT_GE(hi, 1600.0 + 19 * 20.0 - 1e-9);  // J_19(13) and up are still above the -70 dB cut
    EXPECT_LE(s.bars.size(), 43u);
}

TEST(PredictSpectrum, RingModulationLeavesTwoEqualSidebands) {
    // Depth 200 leaves nothing of the carrier, only its product with the modulator, so the lines
    // are 1000 - 300 and 1000 + 300 Hz. Both carry kind 1, whereas the lone carrier above has kind
    // 0.
    const P p = patch_with({{Key::amDepth, 200}, {Key::amRateHz, 300}, {Key::cutoff, 18000}}, {{Key::mode, "am"}});
    const SpectrumPrediction s = predict_spectrum(p, 1000.0);
    ASSERT_EQ(s.bars.size(), 2u);
    EXPECT_EQ(bar_at(s, 1000.0), 0.0);
    EXPECT_NEAR(bar_at(s, 700.0) / filter_gain(p, 700.0), bar_at(s, 1300.0) / filter_gain(p, 1300.0), 1e-12);
    EXPECT_EQ(s.kinds[0], 1);
    EXPECT_EQ(s.kinds[1], 1);
}

TEST(PredictSpectrum, AmSidebandsAddToCoincidingLinesAsPhasors) {
    // amRatio 2 at depth 100: the lower sideband at -f0 folds onto the carrier in
    // quadrature, so the carrier grows to |0.5 + 0.25 i| and stays 6.99 dB above 3 f0.
    const P p = patch_with({{Key::amDepth, 100}, {Key::amRatio, 2}, {Key::cutoff, 18000}},
                           {{Key::mode, "am"}, {Key::amTrack, "ratio"}});
    const SpectrumPrediction s = predict_spectrum(p, 440.0);
    // Quadrature gives hypot(0.5, 0.25) = 0.559 at 440 Hz against 0.25 at 1320 Hz, or -6.99 dB.
    // Adding the amplitudes directly would give 0.75 and -9.54 dB.
    const double ratio = (bar_at(s, 1320.0) / filter_gain(p, 1320.0)) / (bar_at(s, 440.0) / filter_gain(p, 440.0));
    EXPECT_NEAR(20.0 * std::log10(ratio), 20.0 * std::log10(0.25 / std::hypot(0.5, 0.25)), 1e-9);
}

TEST(PredictSpectrum, LinesAboveNyquistSoundFoldedBackAndAreMarked) {
    const P p = patch_with({{Key::ratio2, 7.01}, {Key::lvl2, 100}});
    const SpectrumPrediction s = predict_spectrum(p, 880.0, 48000.0);
    bool found = false;
    for (std::size_t i = 0; i < s.bars.size(); ++i) {
        EXPECT_LE(s.bars[i].first, 24000.0);
        // 880 + 8 x 6168.8 = 50230.4 Hz sounds at 50230.4 - 48000 Hz.
        if (std::fabs(s.bars[i].first - 2230.4) < 0.01) {
            found = true;
            EXPECT_EQ(s.aliases[i], 1);
        }
        if (std::fabs(s.bars[i].first - 880.0) < 0.01) {
            EXPECT_EQ(s.aliases[i], 0);
        }
    }
    // The checks inside the loop run only when a bar matches, so without this line a prediction
    // lacking the folded line would pass.
    EXPECT_TRUE(found);
}

TEST(PredictSpectrum, LinesAreWeightedByTheSustainedVoiceFilter) {
    const P open = patch_with({{Key::lvl2, 0}, {Key::sub, 50}, {Key::cutoff, 18000}});
    P closed = open;
    closed.set_num(Key::cutoff, 200);
    closed.set_num(Key::fltEnvAmt, 1200);  // sustain at half: one half octave up
    closed.set_num(Key::fltEnvSus, 50);
    const double f0 = 440.0;
    // The sub adds a line at f0 / 2. Comparing two lines of one spectrum cancels the scaling to
    // the strongest bar, which may differ between the two patches.
    const auto ratio = [&](const P& p) { return bar_at(predict_spectrum(p, f0), f0) / bar_at(predict_spectrum(p, f0), f0 / 2); };
    // Half of 1200 cents is 600 cents, so the sustained cutoff is 200 × 2^0.5, about 283 Hz.
    Biquad b(48000.0, BiquadKind::lowpass);
    b.set(200.0 * std::exp2(0.5), 0.8);
    // The open patch has the same sources, so dividing by its ratio removes their levels and
    // leaves only the filters.
    EXPECT_NEAR(ratio(closed) / ratio(open), (b.magnitude(f0) / b.magnitude(f0 / 2)) /
                                                 (filter_gain(open, f0) / filter_gain(open, f0 / 2)), 1e-9);
}

TEST(PredictSpectrum, StrongestFirstNormalisedAndCutAtSixtyFour) {
    // Three carriers with full modulators would give three sets of 43 lines.
    const P p = patch_with({{Key::lvl1, 100}, {Key::lvl2, 100}, {Key::lvl3, 100}, {Key::lvl4, 100},
                            {Key::ratio2, 1.13}, {Key::ratio3, 2.71}, {Key::ratio4, 0.77}, {Key::ratio1, 1.0}},
                           {{Key::algoGraph, "{\"a\":\"u\",\"e\":[[2,1],[4,3]],\"c\":[1,3],\"l\":[]}"}});
    const SpectrumPrediction s = predict_spectrum(p, 110.0);
    ASSERT_EQ(s.bars.size(), kMaxPredictedLines);
    EXPECT_DOUBLE_EQ(s.bars.front().second, 1.0);
    for (std::size_t i = 1; i < s.bars.size(); ++i) EXPECT_LE(s.bars[i].second, s.bars[i - 1].second);
    // This is the -70 dB cut as an amplitude: 10^(-70 / 20) is about 0.00032.
    EXPECT_GT(s.bars.back().second, 0.00032);
}

struct ReasonCase {
    const char* name;
    std::string graph;
    std::vector<std::pair<Key, double>> nums;
    std::vector<std::pair<Key, const char*>> strs;
    const char* reason;
};

class PredictReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(PredictReason, HidesWhatTheTheoryCannotDescribe) {
    const ReasonCase& c = GetParam();
    P p = patch_with(c.nums, c.strs);
    // A case without a graph keeps the one that the default patch brings.
    if (!c.graph.empty()) p.set_str(Key::algoGraph, c.graph);
    const SpectrumPrediction s = predict_spectrum(p, 440.0);
    EXPECT_EQ(s.reason, c.reason);
    // For these patches a reason and bars exclude each other: either the bars are shown or the
    // text says why not.
    EXPECT_EQ(s.bars.empty(), *c.reason != '\0');
}

// Operator 3 modulates 2, which modulates carrier 1. With operator 3 at level 0 this shrinks to a
// plain pair that the theory covers.
const std::string kChain = graph_text({{2, 1}, {3, 2}}, {1});
// Several cases differ in a single value to fix where a reason sets in: the same loop keeps its
// bars at depth 1 and loses them at depth 10. A small second modulator is enough for "stacked
// modulators": level 10 in the two-into-one case is an index of only 0.13.
INSTANTIATE_TEST_SUITE_P(
    Cases, PredictReason,
    ::testing::Values(
        ReasonCase{"slow_am_is_tremolo", "", {{Key::amRateHz, 5}}, {{Key::mode, "both"}}, "tremolo rate"},
        ReasonCase{"square_am", "", {{Key::amRateHz, 200}}, {{Key::mode, "am"}, {Key::amWave, "square"}},
                   "non sine waves"},
        ReasonCase{"saw_modulator", "", {{Key::lvl2, 40}}, {{Key::fmWave, "saw"}}, "non sine waves"},
        ReasonCase{"stacked_chain", kChain, {{Key::lvl2, 40}, {Key::lvl3, 40}}, {}, "stacked modulators"},
        ReasonCase{"chain_with_silent_top", kChain, {{Key::lvl2, 40}, {Key::lvl3, 0}}, {}, ""},
        ReasonCase{"two_into_one", graph_text({{2, 1}, {3, 1}}, {1}), {{Key::lvl2, 40}, {Key::lvl3, 10}}, {},
                   "stacked modulators"},
        // Depth 1 adds lines near -36 dB: the sound has not changed, the bars stay.
        ReasonCase{"loop_depth_1", graph_text({{2, 1}}, {1}, 2, 1), {}, {}, ""},
        ReasonCase{"loop_depth_10", graph_text({{2, 1}}, {1}, 2, 10), {}, {}, "feedback on"},
        ReasonCase{"loop_on_a_silent_modulator", graph_text({{2, 1}}, {1}, 2, 50), {{Key::lvl2, 0}}, {}, ""},
        ReasonCase{"saw_carrier_under_fm", "", {{Key::lvl2, 40}}, {{Key::carrierWave, "sawtooth"}}, "non sine waves"},
        ReasonCase{"loop_depth_0", graph_text({{2, 1}}, {1}, 2, 0), {}, {}, ""},
        // The default patch's loop sits on operator 4 at level 0: its depth changes nothing.
        ReasonCase{"loop_on_a_silent_operator", graph_text({{2, 1}}, {1}, 4, 80), {{Key::lvl4, 0}}, {}, ""},
        ReasonCase{"am_mode_ignores_feedback", graph_text({{2, 1}}, {1}, 2, 50), {{Key::amRateHz, 300}},
                   {{Key::mode, "am"}}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PredictSpectrum, UnmodulatedWavesSoundTheirHarmonicSeries) {
    struct WaveCase {
        const char* wave;
        double h2, h3;  // harmonic amplitudes relative to the first
    };
    // A sawtooth has harmonics at 1/n, a square only the odd ones at 1/n, and a triangle only the
    // odd ones at 1/n². Level 0 on operator 2 matters, since the same waves under FM give a reason
    // instead of bars.
    for (const WaveCase c : {WaveCase{"sawtooth", 1.0 / 2, 1.0 / 3}, WaveCase{"square", 0.0, 1.0 / 3},
                             WaveCase{"triangle", 0.0, 1.0 / 9}}) {
        const P p = patch_with({{Key::lvl2, 0}, {Key::cutoff, 18000}}, {{Key::carrierWave, c.wave}});
        const SpectrumPrediction s = predict_spectrum(p, 200.0);
        EXPECT_EQ(s.reason, "") << c.wave;
        auto level = [&](int k) { return bar_at(s, 200.0 * k) / filter_gain(p, 200.0 * k); };
        EXPECT_NEAR(level(2) / level(1), c.h2, 1e-9) << c.wave;
        EXPECT_NEAR(level(3) / level(1), c.h3, 1e-9) << c.wave;
        // No harmonic may reach half the default sample rate.
        for (const auto& [f, a] : s.bars) EXPECT_LT(f, 24000.0) << c.wave;
    }
}

TEST(PredictSpectrum, SelfFeedbackOnALoneCarrierIsNearTheFeedbackSeries) {
    // At a low frequency the voice's one-sample loop is nearly the ideal
    // sin(theta + beta y) = sum 2 J_n(n beta) / (n beta) sin(n theta), beta = depth / 100 x 3.2.
    P p = patch_with({{Key::lvl2, 0}, {Key::cutoff, 18000}});
    // The loop sits on carrier 1 itself, and modulator 2 is silent, so the harmonics come from the
    // feedback alone.
    p.set_str(Key::algoGraph, graph_text({{2, 1}}, {1}, 1, 25));
    const SpectrumPrediction s = predict_spectrum(p, 50.0);
    ASSERT_EQ(s.reason, "");
    const double beta = 0.8;
    auto level = [&](int k) { return bar_at(s, 50.0 * k) / filter_gain(p, 50.0 * k); };
    auto series = [&](int n) { return 2.0 * bessel_j(n, n * beta) / (n * beta); };
    // For beta 0.8 the series gives about 0.321 / 0.922 = 0.35. The tolerance is wide because the
    // formula has no one-sample delay while the voice's loop does.
    EXPECT_NEAR(level(2) / level(1), series(2) / series(1), 0.01);
    EXPECT_NEAR(level(4) / level(1), std::fabs(series(4) / series(1)), 0.01);
}

TEST(PredictStrike, TheIndexEnvelopePeakWidensTheSpectrum) {
    // One modulator takes the whole envelope: strike index = 13 L^2 + fmEnvAmt / 100 x 12.
    P p = patch_with({{Key::lvl2, 50}, {Key::ratio2, 2}, {Key::fmEnvAmt, 50}, {Key::cutoff, 18000}});
    p.set_str(Key::algoGraph, graph_text({{2, 1}}, {1}));
    // This is only the part the envelope adds, 50 / 100 × 12 = 6. The sustained index of 3.25
    // comes on top, giving 9.25 at the strike.
    EXPECT_DOUBLE_EQ(strike_index(p), 6.0);
    const SpectrumPrediction sustain = predict_spectrum(p, 200.0);
    const SpectrumPrediction strike = predict_strike(p, 200.0);
    ASSERT_EQ(strike.reason, "");
    EXPECT_GT(strike.bars.size(), sustain.bars.size());
    const double index = 3.25 + 6.0;
    auto level = [&](const SpectrumPrediction& s, double f) { return bar_at(s, f) / filter_gain(p, f); };
    EXPECT_NEAR(level(strike, 600.0) / level(strike, 1000.0),
                std::fabs(bessel_j(1, index) - bessel_j(2, index)) /  // 600 = fc + fm and fc - 2 fm folded
                    std::fabs(bessel_j(2, index) + bessel_j(3, index)),  // 1000 = fc + 2 fm and fc - 3 fm folded
                1e-9);
    // A silent modulator still takes the envelope: the strike has sidebands, the sustain none.
    P silent = patch_with({{Key::lvl2, 0}, {Key::fmEnvAmt, 40}});
    silent.set_str(Key::algoGraph, graph_text({{2, 1}}, {1}));
    // At level 0 the sustained index is 0 and just the carrier remains, while the envelope alone
    // brings the strike to 40 / 100 × 12 = 4.8.
    EXPECT_EQ(predict_spectrum(silent, 200.0).bars.size(), 1u);
    EXPECT_GT(predict_strike(silent, 200.0).bars.size(), 1u);
    // No envelope: no strike bars at all.
    EXPECT_TRUE(predict_strike(patch_with({{Key::fmEnvAmt, 0}}), 200.0).bars.empty());
}

// Silence is a third outcome beside bars and a reason: both are empty, so missing bars alone do
// not mean that the theory failed.
TEST(PredictSpectrum, SilentPatchGivesNothingAndNoReason) {
    const SpectrumPrediction s = predict_spectrum(patch_with({{Key::lvl1, 0}}), 440.0);
    EXPECT_TRUE(s.bars.empty());
    EXPECT_EQ(s.reason, "");
}

}  // namespace
}  // namespace tessaphon

namespace tessaphon {
namespace {

// A feedback loop through silent operators adds nothing: the captions under the bars say so
// (never "faint harmonics"), and the bars are those of the same patch without feedback.
struct SilentLoopCase {
    const char* name;
    int loop_op;
    int depth;
    double loop_op_level;
    double index_envelope;  // FM ENV AMOUNT: wakes the modulators when every one is silent
    bool says_nothing_changes;
};

class SilentFeedbackLoop : public ::testing::TestWithParam<SilentLoopCase> {};

TEST_P(SilentFeedbackLoop, CaptionSaysWhetherFeedbackChangesAnything) {
    const SilentLoopCase& c = GetParam();
    // Relies on the level keys following one another in operator order: operator 4 is lvl1 + 3.
    const Key level_key = static_cast<Key>(static_cast<int>(Key::lvl1) + c.loop_op - 1);
    // Entries are applied in order, so when the loop is on operator 2 its own level replaces the
    // 40 set just before. That is how the cases with a silent modulator come about.
    const P looped = patch_with({{Key::lvl2, 40}, {level_key, c.loop_op_level}, {Key::fmEnvAmt, c.index_envelope}},
                                {{Key::algoGraph, graph_text({{2, 1}}, {1}, c.loop_op, c.depth).c_str()}});
    const std::vector<std::string> captions = unshown_effects(looped, 440.0);
    const auto nothing = std::find_if(captions.begin(), captions.end(), [](const std::string& s) {
        return s.find("changes nothing here: its loop runs through silent operators") != std::string::npos;
    });
    EXPECT_EQ(nothing != captions.end(), c.says_nothing_changes);
    if (!c.says_nothing_changes) return;
    EXPECT_EQ(*nothing, "Feedback (" + std::to_string(c.depth) + "%) changes nothing here: its loop runs through silent operators.");
    for (const std::string& s : captions) EXPECT_EQ(s.find("Feedback this low"), std::string::npos) << s;
    // The comparison patch keeps the loop and sets its depth to 0, so feedback is the only
    // difference. The temporary string behind c_str() lives until the end of the statement, which
    // covers the whole call.
    const P plain = patch_with({{Key::lvl2, 40}, {level_key, c.loop_op_level}, {Key::fmEnvAmt, c.index_envelope}},
                               {{Key::algoGraph, graph_text({{2, 1}}, {1}, c.loop_op, 0).c_str()}});
    const SpectrumPrediction with = predict_spectrum(looped, 440.0), without = predict_spectrum(plain, 440.0);
    EXPECT_EQ(with.reason, "");
    // Frequencies, levels and order must all match exactly; a loop that is truly silent leaves no
    // rounding trace.
    EXPECT_EQ(with.bars, without.bars);
}

// Operator 4 stays silent despite an envelope of 40 because operator 2 already sounds and feeds
// the carrier. With operator 2 itself at level 0, the same envelope wakes it, the loop then
// matters, and the caption must not appear. The depths of 3 and 100 show that silence decides, not
// the amount of feedback.
INSTANTIATE_TEST_SUITE_P(
    Loops, SilentFeedbackLoop,
    ::testing::Values(SilentLoopCase{"faint_depth_on_silent_operator", 4, 3, 0.0, 40.0, true},
                      SilentLoopCase{"full_depth_on_silent_operator", 4, 100, 0.0, 40.0, true},
                      SilentLoopCase{"full_depth_on_silent_modulator", 2, 100, 0.0, 0.0, true},
                      SilentLoopCase{"silent_modulator_woken_by_the_index_envelope", 2, 100, 0.0, 40.0, false},
                      SilentLoopCase{"loop_on_sounding_modulator", 2, 100, 40.0, 0.0, false},
                      SilentLoopCase{"faint_loop_on_sounding_modulator", 2, 3, 40.0, 0.0, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaphon
