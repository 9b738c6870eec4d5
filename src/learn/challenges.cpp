// The challenge table and the patches it builds. Every challenge plays one held note; the
// base settings keep the sound steady (full sustain, the index envelope off unless it is the
// subject) so that what differs is what the challenge is about.
#include "learn/challenges.h"

#include <algorithm>
#include <cmath>

#include "state/graph_sync.h"
#include "state/presets.h"

namespace tessaphon {
namespace {

// Holds the challenges as data and turns one into patches. A patch is made in layers: the init
// patch, the preset if one is named, the base settings, then either the unlocked controls'
// starting values, the target's values or the learner's own. Later layers overwrite earlier ones,
// so the order matters. Since start, target and learner's patch share the same lower layers, they
// differ only in what the last layer sets. The table is built once, on first use, and then only
// read.
ChallengeValue num(Key k, double v) { return {k, v, nullptr}; }
ChallengeValue str(Key k, const char* v) { return {k, 0.0, v}; }

// A plain two-operator FM voice: OP2 into OP1, held at full sustain, no envelopes on the index.
std::vector<ChallengeValue> fm_pair(std::initializer_list<ChallengeValue> more) {
    std::vector<ChallengeValue> v = {str(Key::mode, "fm"), num(Key::algo, 1), num(Key::fb, 0), num(Key::lvl3, 0),
                                     num(Key::lvl4, 0),   num(Key::fmEnvAmt, 0), num(Key::sus, 100),
                                     num(Key::atk, 0.005), num(Key::verbMix, 0), num(Key::dlyMix, 0),
                                     num(Key::choMix, 0), num(Key::cutoff, 18000)};
    // Appended last so that they win: apply goes through the list in order, and the cutoff of 1400
    // in THE WHISTLE replaces the 18000 set above.
    v.insert(v.end(), more);
    return v;
}

// The counterpart of fm_pair for the AM lessons. It sets neither amDepth nor amRateHz, so a
// challenge has to supply each of them, in `more` or as an unlocked control, or the init patch's
// value stays.
std::vector<ChallengeValue> am_voice(std::initializer_list<ChallengeValue> more) {
    std::vector<ChallengeValue> v = {str(Key::mode, "am"), str(Key::amTrack, "hz"), num(Key::sus, 100),
                                     num(Key::atk, 0.005), num(Key::verbMix, 0), num(Key::dlyMix, 0),
                                     num(Key::choMix, 0), num(Key::cutoff, 18000)};
    v.insert(v.end(), more);
    return v;
}

// The position in this list is the challenge's number, so an entry inserted in the middle
// renumbers all that follow. Lessons are stored from 0: the group headed "Lesson 1" carries 0.
// Each target key must also be listed as unlocked, or the learner could not reach the target.
std::vector<Challenge> build() {
    std::vector<Challenge> out;
    // Lesson 1: ratio and index.
    out.push_back({"HOW MUCH WIGGLE", "Raise OP2 LEVEL until your tone has as many sidebands as the target.", 0, "",
                   fm_pair({num(Key::ratio2, 1)}), {num(Key::lvl2, 45)}, {{Key::lvl2, 0, 12}}, 60});
    out.push_back({"HOW FAST A WIGGLE", "Find the OP2 RATIO that spaces the sidebands like the target's.", 0, "",
                   fm_pair({num(Key::lvl2, 40)}), {num(Key::ratio2, 3)}, {{Key::ratio2, 1, 0.5}}, 60});
    // The start is ratio 1 and level 20, the target 2 and 55. With steps of 0.5 and 12 the ratio
    // is two steps away and the level nearly three.
    out.push_back({"RATIO AND INDEX", "Two knobs this time: match both the spacing and the number of sidebands.", 0,
                   "", fm_pair({}), {num(Key::ratio2, 2), num(Key::lvl2, 55)},
                   {{Key::ratio2, 1, 0.5}, {Key::lvl2, 20, 12}}, 60});
    // Lesson 2: sideband spacing and bells.
    out.push_back({"OUT OF TUNE", "The target is a bell. Move OP2 RATIO until your sidebands land where its do.", 1,
                   "", fm_pair({num(Key::lvl2, 45)}), {num(Key::ratio2, 3.53)}, {{Key::ratio2, 2, 0.5}}, 69});
    out.push_back({"HIGH CLANG", "A brighter bell: a far ratio and a light touch of index.", 1, "",
                   fm_pair({}), {num(Key::ratio2, 7), num(Key::lvl2, 35)}, {{Key::ratio2, 4, 1}, {Key::lvl2, 60, 10}},
                   69});
    out.push_back({"MOVE THE CARRIER", "This time the modulator stays put: tune OP1 RATIO to the target.", 1, "",
                   fm_pair({num(Key::ratio2, 1), num(Key::lvl2, 40)}), {num(Key::ratio1, 2)}, {{Key::ratio1, 1, 0.5}},
                   57});
    // Lesson 3: tremolo against audio-rate AM, ring modulation.
    out.push_back({"TREMOLO", "Match the speed of the target's volume swells with RATE.", 2, "",
                   am_voice({num(Key::amDepth, 100)}), {num(Key::amRateHz, 6)}, {{Key::amRateHz, 2, 2}}, 64});
    out.push_back({"PAST THE BORDER", "The target's wiggle is too fast to hear as swells: find its RATE.", 2, "",
                   am_voice({num(Key::amDepth, 100)}), {num(Key::amRateHz, 220)}, {{Key::amRateHz, 60, 40}}, 64});
    out.push_back({"HOW DEEP", "Same rate, different depth: make your sidebands as strong as the target's.", 2, "",
                   am_voice({num(Key::amRateHz, 330)}), {num(Key::amDepth, 140)}, {{Key::amDepth, 40, 25}}, 64});
    // Depth and rate are both unlocked here, so the base adds nothing to am_voice; both values
    // come from the start or target layer.
    out.push_back({"THE RING", "Make the carrier vanish so that only two sidebands remain, at the target's spacing.", 2,
                   "", am_voice({}), {num(Key::amDepth, 200), num(Key::amRateHz, 330)},
                   {{Key::amDepth, 100, 25}, {Key::amRateHz, 150, 50}}, 64});
    // Lesson 4: filter and feedback.
    out.push_back({"DARKER", "A sawtooth through the filter: close CUTOFF until it is as dark as the target.", 3, "",
                   fm_pair({str(Key::carrierWave, "sawtooth"), num(Key::lvl2, 0), num(Key::res, 0.8)}),
                   {num(Key::cutoff, 900)}, {{Key::cutoff, 6000, 1200}}, 45});
    out.push_back({"THE WHISTLE", "Same cutoff, but the target rings at the edge: raise RESO to match.", 3, "",
                   fm_pair({str(Key::carrierWave, "sawtooth"), num(Key::lvl2, 0), num(Key::cutoff, 1400)}),
                   {num(Key::res, 16)}, {{Key::res, 1, 4}}, 45});
    out.push_back({"GRIT", "One operator feeding itself: raise the feedback until it is as raspy as the target.", 3, "",
                   fm_pair({num(Key::lvl2, 0), str(Key::algoGraph, R"({"a":"u","e":[[2,1]],"c":[1],"l":[{"o":[1],"d":0}]})")}),
                   {num(Key::fb, 35)}, {{Key::fb, 0, 15}}, 57});
    // Lesson 5: the hoover.
    out.push_back({"THE SWARM", "Thicken one saw into a crowd: match UNISON and DETUNE.", 4, "",
                   fm_pair({str(Key::carrierWave, "sawtooth"), num(Key::lvl2, 0), num(Key::cutoff, 6000)}),
                   {num(Key::uni, 5), num(Key::det, 22)}, {{Key::uni, 1, 2}, {Key::det, 5, 10}}, 50});
    out.push_back({"THE SWOOP", "Every target note slides up into place: set PITCH AMT to the same swoop.", 4, "",
                   fm_pair({str(Key::carrierWave, "sawtooth"), num(Key::lvl2, 0), num(Key::cutoff, 6000),
                            num(Key::pitchDec, 0.25)}),
                   {num(Key::pitchAmt, -1200)}, {{Key::pitchAmt, 0, 400}}, 50});
    // Starts from a preset instead of fm_pair, so whatever the base and the three unlocked
    // controls do not set is the preset's own value.
    out.push_back({"BUILD THE HOOVER", "The whole recipe: swarm, detune and swoop. Match the target hoover.", 4,
                   "Classic Hoover", {num(Key::verbMix, 0), num(Key::dlyMix, 0)},
                   {num(Key::uni, 5), num(Key::det, 22), num(Key::pitchAmt, -1200)},
                   {{Key::uni, 1, 2}, {Key::det, 5, 10}, {Key::pitchAmt, 0, 400}}, 50});
    return out;
}

// A non-null `text` selects the string setter and `num` is then ignored. Callers that pass
// nullptr, as for the unlocked controls, therefore always write a number.
void apply(P& p, const ChallengeValue& v) {
    if (v.text) p.set_str(v.key, v.text);
    else p.set_num(v.key, v.num);
    // Runs after each single write, with the key just written, so the next setting meets a patch
    // whose graph has already been synced.
    sync_graph(p, v.key);
}

P base_patch(const Challenge& c) {
    P p = P::init();
    // A name that find_preset does not know is passed over without an error, and the patch stays
    // at init.
    if (!c.preset.empty())
        if (const auto i = find_preset(c.preset)) apply_preset(p, PRESETS[*i]);
    for (const ChallengeValue& v : c.base) apply(p, v);
    return p;
}

}  // namespace

std::span<const Challenge> challenges() {
    // A function-local static: built on the first call and alive until the program ends, so the
    // spans and the pointers from challenge() remain valid.
    static const std::vector<Challenge> table = build();
    return table;
}

const Challenge* challenge(std::size_t n) noexcept {
    const auto all = challenges();
    // The lower bound is tested first, because n - 1 would wrap round for 0.
    return n >= 1 && n <= all.size() ? &all[n - 1] : nullptr;
}

std::optional<std::size_t> lesson_challenge(std::size_t lesson) noexcept {
    const auto all = challenges();
    // The loop does not stop at a match, so the highest one remains. Lesson 2 occupies indices 6
    // to 9 and gives 10; a lesson without entries leaves this empty.
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].lesson == lesson) last = i + 1;
    return last;
}

P challenge_start(const Challenge& c) {
    P p = base_patch(c);
    // Must follow the base, which may set the same key: DARKER has a cutoff of 18000 in its base
    // and starts at 6000.
    for (const Unlocked& u : c.unlocked) apply(p, {u.key, u.start, nullptr});
    return p;
}

P challenge_target(const Challenge& c) {
    P p = base_patch(c);
    for (const ChallengeValue& v : c.target) apply(p, v);
    return p;
}

bool is_unlocked(const Challenge& c, Key key) noexcept {
    return std::any_of(c.unlocked.begin(), c.unlocked.end(), [key](const Unlocked& u) { return u.key == key; });
}

P locked_to_challenge(const Challenge& c, const P& own) {
    // Built afresh from the challenge, not by undoing changes in `own`: only the unlocked keys are
    // ever read from the learner's patch, so a new kind of control is locked without any change
    // here.
    P p = base_patch(c);
    for (const Unlocked& u : c.unlocked) {
        apply(p, {u.key, own.num(u.key), nullptr});
    }
    return p;
}

}  // namespace tessaphon
