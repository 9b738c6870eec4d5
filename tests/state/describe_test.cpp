/*
 * Checks describe_current, which turns a patch into plain sentences, one per line. Cases start
 * from the default patch: with() applies an edit to a fresh copy, and lines_of() splits the text
 * so that one sentence can be looked for without fixing its neighbours. The table-driven suite
 * covers the single rules, while the plain tests pin the default text, the carrier fallback, the
 * nine-line limit and the presets. Edits write raw values, so a case that changes algo and wants
 * the matching routing must call sync_graph after the write.
 */
#include "state/describe.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "graph/graph.h"
#include "state/graph_sync.h"
#include "state/presets.h"
#include "state_test_support.h"

namespace tessaphon {
namespace {

using test::PrintTo;
using test::S;

// Empty text gives an empty vector, and a blank line inside the text gives an empty entry. A
// newline at the very end adds no entry, because getline finds nothing after it, so a line count
// cannot show whether the text ends in one.
std::vector<S> lines_of(const S& text) {
    std::vector<S> out;
    std::istringstream in(text);
    for (S line; std::getline(in, line);) out.push_back(line);
    return out;
}

// The patch is built anew on each call, so edits cannot leak from one case to another. Nothing is
// synchronised after the edit: a graph that has to follow a new algo must be rebuilt inside the
// edit itself. An empty std::function would throw here.
P with(std::function<void(P&)> edit) {
    P p = P::init();
    edit(p);
    return p;
}

// Compares the whole text, so order, separators and the missing final newline count too. These
// same three sentences (index, ratios, envelope) open the text in the nine-line test below, so a
// change to the default patch affects both.
TEST(Describe, DefaultPatchIsExactlyThreeLines) {
    const S text = describe_current(P::init());
    EXPECT_EQ(text,
              "STACK at total index 2.0: a vocal, mid-weight sideband family.\n"
              "Whole-number ratios keep every sideband harmonic, so the tone stays in tune with itself.\n"
              "The index envelope spikes at the attack and decays in 300 ms: the pluck or strike.");
}

// Each case: an edit of the default patch, and the sentence that must be among the lines
// (or, with `absent`, must not be).
struct RuleCase {
    // Becomes part of the gtest test name, so it must be unique within the suite and hold no
    // spaces or punctuation.
    std::string name;
    std::function<void(P&)> edit;
    // A full line, with its final period, when the sentence must be present; with absent set, the
    // opening of a line is enough.
    std::string sentence;
    bool absent = false;
};

class DescribeRule : public ::testing::TestWithParam<RuleCase> {};

// Runs once per RuleCase and looks at lines in isolation, so a case does not notice other
// sentences that its edit adds or removes.
TEST_P(DescribeRule, Sentence) {
    const RuleCase& c = GetParam();
    const std::vector<S> lines = lines_of(describe_current(with(c.edit)));
    bool found = false;
    // A wanted sentence must equal a whole line, numbers and units included. An unwanted one is
    // compared as a prefix, so "The index envelope" rules out any line that opens that way,
    // whatever time it goes on to quote.
    for (const S& l : lines) found = found || l == c.sentence || (c.absent && l.starts_with(c.sentence));
    // For an absent case found has to stay false. The full description is printed on failure,
    // since the bare booleans would not show which wording came out instead.
    EXPECT_EQ(found, !c.absent) << describe_current(with(c.edit));
}

// The routing is the graph: an algo edit rebuilds it, as every edit path does.
const auto organ = [](P& p) {
    // The write comes before the sync, so that the rebuild sees 6 and not the default algo.
    p.set_num(Key::algo, 6);
    sync_graph(p, Key::algo);
    // Silences operator 2, which leaves one sounding carrier and so the singular "1 plain
    // carrier". The OrganPlural case keeps lvl2 at its default and raises lvl3 to 10, which gives
    // 3.
    p.set_num(Key::lvl2, 0);
};

// The expected numbers follow from the edits. Level 100 on lvl2 reads as index 13.0 but level 20
// as 0.5, so index does not grow in proportion to level. In PAIRS lvl3 belongs to a carrier, so
// raising it to 100 leaves the index at 2.0. Feedback of 24.5 is shown as 25%, a half rounded up.
// Ring modulation at ratio 2.76 gives 722 Hz, which means the ratio multiplies about 261.6 Hz,
// middle C. A ratio3 of 3.53 counts at lvl3 40 but is ignored at 3.
INSTANTIATE_TEST_SUITE_P(
    Rules, DescribeRule,
    ::testing::Values(
        RuleCase{"OrganSingularCarrier", organ, "ORGAN is additive: 1 plain carrier stacked like drawbars, no FM at all."},
        RuleCase{"OrganPlural", [](P& p) { p.set_num(Key::algo, 6); sync_graph(p, Key::algo); p.set_num(Key::lvl3, 10); },
                 "ORGAN is additive: 3 plain carriers stacked like drawbars, no FM at all."},
        RuleCase{"OrganSkipsIndexEnvelope", organ, "The index envelope", true},
        RuleCase{"ZeroModulators", [](P& p) { p.set_num(Key::lvl2, 0); },
                 "Every modulator level is zero right now, so the FM side is a plain carrier wave."},
        RuleCase{"ZeroModulatorsNoRatioSentence", [](P& p) { p.set_num(Key::lvl2, 0); }, "Whole-number", true},
        RuleCase{"BelowOneThenNonInteger",
                 [](P& p) { p.set_num(Key::ratio2, 0.5); p.set_num(Key::ratio3, 3.53); p.set_num(Key::lvl3, 40); },
                 "A below-1 ratio (0.50) plants sidebands UNDER the fundamental: sub-growl."},
        RuleCase{"NonIntegerAfterBelowOne",
                 [](P& p) { p.set_num(Key::ratio2, 0.5); p.set_num(Key::ratio3, 3.53); p.set_num(Key::lvl3, 40); },
                 "Non-integer ratio 3.53 makes those sidebands inharmonic: bell and metal territory."},
        RuleCase{"QuietModulatorIgnoredForRatios", [](P& p) { p.set_num(Key::ratio3, 3.53); p.set_num(Key::lvl3, 3); },
                 "Whole-number ratios keep every sideband harmonic, so the tone stays in tune with itself."},
        RuleCase{"ZeroRatioReadsAsOne", [](P& p) { p.set_num(Key::ratio2, 0); },
                 "Whole-number ratios keep every sideband harmonic, so the tone stays in tune with itself."},
        RuleCase{"CarrierOfPairsNotCounted", [](P& p) { p.set_num(Key::algo, 3); sync_graph(p, Key::algo); p.set_num(Key::lvl3, 100); },
                 "PAIRS at total index 2.0: a vocal, mid-weight sideband family."},
        RuleCase{"OrganNamedOnlyForOrgansRouting", [](P& p) { p.set_num(Key::algo, 6); }, "ORGAN is additive", true},
        RuleCase{"NotOrganWhenTheRoutingIsAnother",
                 [](P& p) { p.set_num(Key::algo, 6); p.set_str(Key::algoGraph, graph_string(dx7_graph(1))); },
                 "ORGAN is additive", true},
        RuleCase{"CustomRoutingNamesCarriersAndModulators",
                 [](P& p) { p.set_str(Key::algoGraph, R"({"a":"u","e":[[2,1],[4,3]],"c":[1,3],"l":[]})"); },
                 "A custom routing (carriers 1 and 3, modulators 2 and 4) at total index 2.0: a vocal, mid-weight sideband family."},
        RuleCase{"HighpassThinsTheLows", [](P& p) { p.set_str(Key::fltType, "highpass"); p.set_num(Key::cutoff, 1800); },
                 "A highpass thinning out everything below 1.80 kHz."},
        RuleCase{"HighpassIsNotAClosedFilter", [](P& p) { p.set_str(Key::fltType, "highpass"); p.set_num(Key::cutoff, 1800); },
                 "The filter closed to", true},
        RuleCase{"BandpassKeepsABand", [](P& p) { p.set_str(Key::fltType, "bandpass"); p.set_num(Key::cutoff, 900); },
                 "A bandpass keeping only a band around 900 Hz."},
        RuleCase{"DenseIndex", [](P& p) { p.set_num(Key::lvl2, 100); }, "STACK at total index 13.0: a dense, metallic mass of sidebands."},
        RuleCase{"GentleIndex", [](P& p) { p.set_num(Key::lvl2, 20); }, "STACK at total index 0.5: a gentle sheen of sidebands."},
        RuleCase{"BrassSwell", [](P& p) { p.set_num(Key::fmEnvAtk, 0.18); },
                 "Brightness swells in over 180 ms, brass-style, then eases back."},
        RuleCase{"HeavyFeedback", [](P& p) { p.set_num(Key::fb, 85); p.set_num(Key::lvl4, 40); },
                 "Heavy feedback (85%) pushes operator 4 into noise: hiss, rattle, air."},
        RuleCase{"LightFeedback", [](P& p) { p.set_num(Key::fb, 24.5); p.set_num(Key::lvl4, 40); }, "Feedback (25%) leans the sine toward saw: extra rasp."},
        RuleCase{"FeedbackOnASilentLoop", [](P& p) { p.set_num(Key::fb, 100); },
                 "Feedback (100%) changes nothing here: its loop runs through silent operators."},
        RuleCase{"SilentLoopPromisesNoRasp", [](P& p) { p.set_num(Key::fb, 30); }, "rasp", true},
        RuleCase{"AmModeSkipsFm", [](P& p) { p.set_str(Key::mode, "am"); }, "STACK", true},
        RuleCase{"FmModeSkipsAm", [](P& p) { p.set_num(Key::amDepth, 200); }, "Ring", true},
        RuleCase{"PitchDrop", [](P& p) { p.set_num(Key::pitchAmt, 2400); p.set_num(Key::pitchDec, 0.06); },
                 "Pitch starts +2400 cents up and drops into place in 60.0 ms: the drum-knock transient."},
        RuleCase{"PitchSwoop", [](P& p) { p.set_num(Key::pitchAmt, -1200); p.set_num(Key::pitchDec, 0.18); },
                 "Pitch rises 1200 cents INTO every note over 180 ms: the hoover swoop."},
        RuleCase{"Unison", [](P& p) { p.set_num(Key::uni, 5); p.set_num(Key::det, 22); },
                 "UNISON x5 with 22 cents detune: copies beat into a swarm, spread 60% across stereo."},
        RuleCase{"LegatoGlide", [](P& p) { p.set_str(Key::vMode, "legato"); p.set_num(Key::glide, 0.09); },
                 "LEGATO: one voice at a time, gliding 90.0 ms between overlapping notes."},
        RuleCase{"MonoWithoutGlide", [](P& p) { p.set_str(Key::vMode, "mono"); }, "MONO: one voice at a time."},
        RuleCase{"AmTremolo", [](P& p) { p.set_str(Key::mode, "am"); p.set_num(Key::amRateHz, 5); },
                 "AM at 5.0 Hz is tremolo: the loudness breathes as rhythm."},
        RuleCase{"AmSidebands", [](P& p) { p.set_str(Key::mode, "both"); p.set_num(Key::amRateHz, 220); },
                 "AM at 220 Hz splits every partial into sidebands 220 Hz either side."},
        RuleCase{"RingByRatio",
                 [](P& p) { p.set_str(Key::mode, "am"); p.set_str(Key::amTrack, "ratio"); p.set_num(Key::amRatio, 2.76); p.set_num(Key::amDepth, 200); },
                 "Ring modulation: the carrier is suppressed, only sidebands 722 Hz either side remain."},
        RuleCase{"FilterAllClauses",
                 [](P& p) { p.set_str(Key::fltType, "lp24"); p.set_num(Key::cutoff, 900); p.set_num(Key::res, 8); p.set_num(Key::fltEnvAmt, -3200); p.set_num(Key::fltEnvDec, 0.16); },
                 "A steep LP24 closed to 900 Hz, resonance ringing at the edge (Q 8.0), a filter envelope sweeping -3200 cents and settling in 160 ms (the wah)."},
        RuleCase{"FilterResonanceOnly", [](P& p) { p.set_num(Key::res, 4); }, "Resonance ringing at the edge (Q 4.0)."},
        RuleCase{"Fold", [](P& p) { p.set_num(Key::drive, 35); p.set_str(Key::charType, "fold"); },
                 "FOLD wraps the waveform back on itself, minting harmonics plain saturation cannot reach (35%)."},
        RuleCase{"TiltDark", [](P& p) { p.set_num(Key::tilt, -3); }, "The tilt EQ leans the whole sound dark (-3.0 dB)."},
        RuleCase{"TiltBright", [](P& p) { p.set_num(Key::tilt, 2.5); }, "The tilt EQ leans the whole sound bright (+2.5 dB)."},
        RuleCase{"TiltBelowThreshold", [](P& p) { p.set_num(Key::tilt, 1.9); }, "The tilt EQ", true},
        RuleCase{"Lfo1", [](P& p) { p.set_num(Key::lfoAmt, 30); p.set_str(Key::lfoDest, "index"); p.set_num(Key::lfoRate, 0.4); },
                 "LFO 1 wobbles the FM index (timbre breathes) at 0.4 Hz."},
        RuleCase{"Lfo2SampleAndHold", [](P& p) { p.set_num(Key::lfo2Amt, 35); p.set_str(Key::lfo2Wave, "sh"); p.set_num(Key::lfo2Rate, 0.8); },
                 "LFO 2 steps randomly (sample-and-hold) the filter at 0.8 Hz."},
        RuleCase{"Echoes", [](P& p) { p.set_num(Key::dlyMix, 18); p.set_num(Key::dlyTime, 0.375); },
                 "Echoes every 375 ms trail behind each note."},
        RuleCase{"DampedReverb", [](P& p) { p.set_num(Key::verbMix, 55); p.set_num(Key::verbSize, 9); p.set_num(Key::verbDamp, 75); },
                 "A 9.00 s reverb with dark, damped tails sets the room."},
        RuleCase{"DefaultReverbBelowThreshold", [](P&) {}, "A ", true}),
    [](const auto& info) { return info.param.name; });

// Covers the closing sentence about the carrier, which is added when no other rule speaks and also
// when a single one does.
TEST(Describe, SingleRuleGetsTheCarrierFallback) {
    const P p = with([](P& p) {
        // Switching to AM drops the FM sentences, which would otherwise fill the default text.
        p.set_str(Key::mode, "am");
        p.set_str(Key::carrierWave, "triangle");
        // Needed as well as the mode: the AmTremolo case gets its AM sentence at the default
        // depth, so leaving the depth alone would add a line here.
        p.set_num(Key::amDepth, 0);
    });
    EXPECT_EQ(describe_current(p), "The carrier is a triangle wave, and almost everything else is parked: from here, "
                                   "every knob you raise becomes an audible ingredient.");
    // The same parked patch plus a sub level of 50, so one rule speaks and the fallback follows it
    // as the second line.
    const P sub_only = with([](P& p) {
        p.set_str(Key::mode, "am");
        p.set_num(Key::amDepth, 0);
        p.set_num(Key::sub, 50);
    });
    const std::vector<S> two = lines_of(describe_current(sub_only));
    // An ASSERT, because the lines below index into the vector and must not run if it is shorter.
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0], "A sub sine one octave down carries the weight (50%).");
    // The carrier wave was not edited here, so the fallback names the default sine instead of the
    // triangle above.
    EXPECT_TRUE(two[1].starts_with("The carrier is a sine wave"));
}

// The default patch supplies three sentences and the eight edits add one apiece, eleven in all, of
// which the last two must be dropped. The numbers beside the edits are positions in the output.
TEST(Describe, KeepsTheFirstNineSentences) {
    const P p = with([](P& p) {
        // Still earns a line although lvl4 is silent by default: the sentence then says that the
        // feedback changes nothing. Without that line the count up to the filter would be eight.
        p.set_num(Key::fb, 30);         // 4: feedback (after index, ratios, envelope)
        p.set_num(Key::pitchAmt, 900);  // 5
        p.set_num(Key::uni, 3);         // 6
        p.set_num(Key::sub, 40);        // 7
        p.set_str(Key::vMode, "mono");  // 8
        // Low enough to bring out the filter sentence, which takes the ninth and last place.
        p.set_num(Key::cutoff, 1000);   // 9
        p.set_num(Key::drive, 20);      // 10: cut
        p.set_num(Key::choMix, 30);     // 11: cut
    });
    const std::vector<S> lines = lines_of(describe_current(p));
    ASSERT_EQ(lines.size(), 9u);
    // Shows that the cut falls at the end of the list: the filter sentence survives in ninth
    // place, while drive and chorus, which come after it, are lost.
    EXPECT_EQ(lines[8], "The filter closed to 1.00 kHz.");
    // Checked on the raw text, because lines_of gives the same nine entries with or without a
    // final newline.
    EXPECT_NE(describe_current(p).back(), '\n');
}

// Guards the preset table as a whole: a new or changed preset has to produce between two and nine
// lines. The checks are EXPECTs that print the preset name, so one run reports all the presets
// that fail.
TEST(Describe, EveryPresetGivesOneToNineLines) {
    for (const Preset& preset : PRESETS) {
        // A fresh default patch for each preset, so that settings from the previous one cannot
        // carry over into this description.
        P p = P::init();
        apply_preset(p, preset);
        const S text = describe_current(p);
        const std::size_t n = lines_of(text).size();
        // Two is the lower bound, so a preset for which just the carrier fallback is left fails
        // here.
        EXPECT_GE(n, 2u) << preset.name;
        EXPECT_LE(n, 9u) << preset.name;
        // An empty sentence would still count as a line above, so blank lines have to be looked
        // for in the text itself.
        EXPECT_EQ(text.find("\n\n"), S::npos) << preset.name;
    }
}

}  // namespace
}  // namespace tessaphon
