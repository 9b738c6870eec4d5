// The window's patch document against the engine: random edits through the document leave
// the window's patch and the engine's patch equal key by key, and a code or a library entry
// of any edited patch loads back exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "engine/engine.h"
#include "graph/graph_edit.h"
#include "state/codes.h"
#include "state/presets.h"
#include "state/surprise.h"
#include "state/user_patches.h"
#include "ui/panels/control_table.h"
#include "ui/patch/compare_text.h"
#include "ui/patch/patch_doc.h"

namespace tessaphon::ui {
namespace {

using Rng = std::mt19937_64;

// Checks that a PatchDoc, the engine fed by its command queue, and the saved forms of a patch all
// agree. random_edit makes one gesture on a document; the engine must then process a block to take
// the queued commands before the two patches can be compared. Tests without an engine empty the
// queue themselves. Random tests use fixed seeds, so with the same library a failure repeats with
// the same edits. The later tests use DocRig, which bundles queue, engine and document, to follow
// undo, redo and compare.
double uniform(Rng& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
// The distribution includes both ends, hence n - 1. n must be at least 1, because 0 would wrap to
// the largest size_t.
std::size_t pick(Rng& rng, std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }

// Turns stored parameters into the name and value pairs that apply_diff takes, so a library entry
// can be loaded by the same call as a code.
std::vector<std::pair<std::string, PVal>> raw_of(const PatchParams& params) {
    std::vector<std::pair<std::string, PVal>> out;
    for (const auto& [k, v] : params) out.emplace_back(std::string(key_name(k)), v);
    return out;
}

// One gesture as the window makes it: a knob, a choice, FEEDBACK, a routing from the rack or
// the picker, a preset, SURPRISE, a step edit, a lesson value.
void random_edit(PatchDoc& doc, Rng& rng) {
    const auto specs = knob_specs();
    // Cases 0 and 1 share a body, so plain knob edits get two draws in ten; 9 falls to the
    // default.
    switch (pick(rng, 10)) {
        case 0:
        case 1: {
            // Continuous knobs are drawn from one below to one above their range, so values
            // outside the limits are tried as well. Other knobs get one of their listed options.
            const KnobSpec& s = specs[pick(rng, specs.size())];
            if (s.is_continuous())
                doc.set_num(s.key, uniform(rng, s.lo - 1.0, s.hi + 1.0));
            else
                doc.set_val(s.key, s.options[pick(rng, s.options.size())]);
            break;
        }
        case 2: doc.set_num("fb", uniform(rng, -5.0, 105.0)); break;
        case 3: doc.set_num("algo", static_cast<double>(1 + pick(rng, 6))); break;
        case 4: {
            const Graph now = parse_graph(doc.patch().str_(Key::algoGraph));
            // The operators are drawn independently from 1 to 6, so a and b can be equal and
            // either may be one the current graph does not use.
            const int a = static_cast<int>(1 + pick(rng, 6)), b = static_cast<int>(1 + pick(rng, 6));
            switch (pick(rng, 6)) {
                case 0: doc.set_graph(route(now, a, b)); break;
                case 1: doc.set_graph(toggle_carrier(now, a)); break;
                case 2: doc.set_graph(self_loop(now, a)); break;
                case 3: doc.set_graph(remove_op(now, a)); break;
                case 4: doc.set_graph(dx7_graph(static_cast<std::int64_t>(1 + pick(rng, 32)))); break;
                default: doc.set_graph(classic_graph(static_cast<std::int64_t>(1 + pick(rng, 6)),
                                                     std::llround(doc.patch().num(Key::fb))));
            }
            break;
        }
        case 5: doc.load_preset(pick(rng, kPresetCount)); break;
        case 6: {
            // Seeded from the test's own generator, which keeps the surprise patch repeatable too.
            WyRand w{rng()};
            doc.apply_diff("Surprise", surprise_diff(w));
            break;
        }
        case 7: {
            SeqPattern steps = seq_pattern(doc.patch());
            SeqStep& s = steps[pick(rng, steps.size())];
            s.gate = !s.gate;
            // pick gives 0 to 48, so the note runs from -24 to 24. The cast to int comes before
            // the subtraction because an unsigned value below 24 would wrap.
            s.note = static_cast<std::int8_t>(static_cast<int>(pick(rng, 49)) - 24);
            doc.commit_seq(steps);
            break;
        }
        // The lesson path: a raw store that may leave a fractional feedback, which the classic
        // graph case above then rounds to a whole depth.
        case 8: doc.set_raw(Key::fb, PVal(uniform(rng, 0.0, 100.0))); break;
        default: {
            const KnobSpec& s = specs[pick(rng, specs.size())];
            // Picks a knob position from 0 to 1 and converts it with knob_value, as opposed to
            // drawing the value itself. If a choice knob was picked, this gesture does nothing.
            if (s.is_continuous()) doc.set_num(s.key, knob_value(s, uniform(rng, 0.0, 1.0)));
        }
    }
}

// Compares key by key so that a failure names the key that differs. The loop relies on the Key
// values running from 0 to kKeyCount - 1 without gaps.
void expect_same_patch(const P& window, const P& engine, const std::string& where) {
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const Key k = static_cast<Key>(i);
        EXPECT_EQ(window.get(k), engine.get(k)) << key_name(k) << " after " << where;
    }
}

TEST(PatchDocument, RandomEditsKeepTheWindowAndTheEnginePatchEqual) {
    auto queue = std::make_shared<CmdQueue>();
    Engine engine(48000.0, *queue);
    PatchDoc doc(queue);
    Rng rng(21);
    std::vector<float> out(2 * 128);
    for (int run = 0; run < 150; ++run) {
        for (int edit = 0; edit < 12; ++edit) {
            random_edit(doc, rng);
            // One block after each edit lets the engine take the commands before the next gesture.
            // Patches are compared once per 12 edits, so a difference may stem from any edit of
            // that run.
            engine.process(out, {});
            queue->collect();
        }
        expect_same_patch(doc.patch(), engine.params, "run " + std::to_string(run));
        // Document and engine carry over from run to run, so one difference would probably be
        // reported again in all later runs.
        if (HasFailure()) return;
    }
}

TEST(PatchDocument, FeedbackMovesTheLoopDepthTheRackShowsAndTheCodeKeeps) {
    auto queue = std::make_shared<CmdQueue>();
    PatchDoc doc(queue);
    doc.load_preset(*find_preset("Screamer Lead"));
    doc.set_num("fb", 100.0);
    const Graph fed = parse_graph(doc.patch().str_(Key::algoGraph));
    // Has to stop the test on failure, because the next line reads the first loop.
    ASSERT_FALSE(fed.loops.empty());
    EXPECT_EQ(fed.loops[0].depth, 100);
    // A rack gesture afterwards keeps the new depth.
    const Graph g = parse_graph(doc.patch().str_(Key::algoGraph));
    // The routing is built from the graph as stored after the feedback edit, so the new depth has
    // to survive being written back with the graph.
    doc.set_graph(route(g, 5, 1));
    EXPECT_EQ(doc.patch().num(Key::fb), 100.0);

    // A fresh document, so a feedback of 100 can only have come through the code.
    PatchDoc other(queue);
    const auto code = code_to_patch(patch_to_code(doc.patch(), "Screamer Lead"));
    ASSERT_TRUE(code.has_value());
    other.apply_diff(code->name, code->entries);
    EXPECT_EQ(other.patch().num(Key::fb), 100.0);
    EXPECT_TRUE(other.patch() == doc.patch());
}

// Edited patches through a code and through the library, into a receiver in its start state.
TEST(PatchDocument, EditedPatchesComeBackExactlyThroughACodeAndTheLibrary) {
    auto queue = std::make_shared<CmdQueue>();
    Rng rng(2121);
    int lost_code = 0, lost_library = 0;
    for (int n = 0; n < 1000; ++n) {
        PatchDoc doc(queue);
        // Between 1 and 20 edits, with the count drawn once before the loop starts.
        for (int edit = 0, edits = 1 + static_cast<int>(pick(rng, 20)); edit < edits; ++edit) random_edit(doc, rng);
        queue->collect();
        // No engine reads this queue, so the test pops the commands itself and frees the payload
        // each may carry; otherwise they would pile up over 1000 patches.
        Cmd c;
        while (queue->pop(c)) c.free_payload();

        const auto code = code_to_patch(patch_to_code(doc.patch(), "x"));
        ASSERT_TRUE(code.has_value());
        PatchDoc pasted(queue);
        pasted.apply_diff(code->name, code->entries);
        if (!(pasted.patch() == doc.patch())) {
            // Only the first loss is listed key by key, to keep the output short; the rest are
            // counted and checked after the loop.
            if (++lost_code == 1) expect_same_patch(pasted.patch(), doc.patch(), "a code, patch " + std::to_string(n));
        }

        // The library route goes through its JSON text: one entry is written, parsed and rebuilt,
        // then applied to a fresh document.
        const UserLibrary lib{user_patch_from(doc.patch(), "x")};
        const auto listed = parse_patch_list(patches_json(lib));
        ASSERT_TRUE(listed.has_value());
        const UserLibrary back = library_from_list(*listed);
        ASSERT_EQ(back.size(), 1u);
        PatchDoc loaded(queue);
        loaded.apply_diff(back[0].name, raw_of(back[0].params));
        if (!(loaded.patch() == doc.patch())) {
            if (++lost_library == 1)
                expect_same_patch(loaded.patch(), doc.patch(), "the library, patch " + std::to_string(n));
        }
        while (queue->pop(c)) c.free_payload();
    }
    EXPECT_EQ(lost_code, 0);
    EXPECT_EQ(lost_library, 0);
}

// A receiver with its sync switches on and another tempo hears the copied sound.
TEST(PatchDocument, APastedCodeIsTheCopiedSoundWhateverTheReceiversSwitches) {
    auto queue = std::make_shared<CmdQueue>();
    Rng rng(6);
    for (int n = 0; n < 200; ++n) {
        PatchDoc doc(queue);
        for (int edit = 0; edit < 8; ++edit) random_edit(doc, rng);
        PatchDoc receiver(queue);
        // Set before the code is applied, so any switch or tempo the code failed to carry would
        // show up as the receiver's own value.
        receiver.set_str("dlySync", "1/8");
        receiver.set_str("lfo1Sync", "1/4");
        receiver.set_str("lfo2Sync", "1/16");
        receiver.set_num("arpBpm", 93);
        const auto code = code_to_patch(patch_to_code(doc.patch(), "x"));
        ASSERT_TRUE(code.has_value());
        // Uses code_sound_entries instead of the plain entries the other tests apply, because this
        // receiver is not in its start state.
        receiver.apply_diff(code->name, code_sound_entries(*code));
        for (const Key k : {Key::dlySync, Key::lfo1Sync, Key::lfo2Sync, Key::arpBpm, Key::dlyTime, Key::lfoRate,
                            Key::lfo2Rate, Key::algoGraph, Key::fb})
            ASSERT_EQ(receiver.patch().get(k), doc.patch().get(k)) << key_name(k) << " of patch " << n;
        Cmd c;
        while (queue->pop(c)) c.free_payload();
    }
}

// The queue must stay declared first: members are built in declaration order, and both the engine
// and the document are constructed from it.
struct DocRig {
    std::shared_ptr<CmdQueue> queue = std::make_shared<CmdQueue>();
    Engine engine{48000.0, *queue};
    PatchDoc doc{queue};
    std::vector<float> out = std::vector<float>(2 * 128);
    // Runs one block of 128 stereo frames. Call it after a document change and before comparing
    // with the engine, which otherwise still holds the older values.
    void pump() {
        engine.process(out, {});
        queue->collect();
    }
};

TEST(PatchDocument, UndoingEverythingGivesTheStartAndRedoingEverythingTheEnd) {
    DocRig r;
    // Without this, undo could go back past the patch saved as the start.
    r.doc.forget_history();
    const P start = r.doc.patch();
    Rng rng(500);
    for (int i = 0; i < 520; ++i) {
        random_edit(r.doc, rng);
        // Closes the step, so that two gestures in a row on the same control are not merged into
        // one.
        r.doc.seal();
        r.pump();
    }
    const P end = r.doc.patch();
    // Guards the test itself: with few steps recorded, undoing everything would prove little. Up
    // to 70 of the 520 gestures may leave no step.
    ASSERT_GE(r.doc.history().size(), 450u) << "one step per gesture (edits that change nothing leave none)";
    while (r.doc.undo()) r.pump();
    EXPECT_TRUE(r.doc.patch() == start);
    expect_same_patch(r.doc.patch(), r.engine.params, "undoing everything");
    while (r.doc.redo()) r.pump();
    EXPECT_TRUE(r.doc.patch() == end);
    expect_same_patch(r.doc.patch(), r.engine.params, "redoing everything");
}

// A held note keeps its voice and keeps sounding while undo and redo change the patch under it,
// a preset load undone included: the engine gets the values, not a restart.
TEST(PatchDocument, AHeldNoteKeepsSoundingThroughUndoAndRedo) {
    DocRig r;
    r.doc.load_preset(*find_preset("Robot Drone"));
    r.doc.forget_history();
    r.queue->send(Cmd::key_down(60, 0.8f));
    // Also moves the engine on by 40 blocks, so calling it just to let time pass is useful in
    // itself.
    const auto level = [&r] {  // rms over 40 blocks (about 0.1 s)
        double sum = 0.0;
        for (int b = 0; b < 40; ++b) {
            r.pump();
            for (const float x : r.out) sum += static_cast<double>(x) * x;
        }
        return std::sqrt(sum / (40.0 * static_cast<double>(r.out.size())));
    };
    const double held = level();
    // Makes sure the note is audible at first, since the later check is relative to this level.
    ASSERT_GT(held, 1e-3);
    ASSERT_EQ(r.engine.voice_count(), 1u);
    // The address is kept to recognise the voice: a restarted note in another slot would have a
    // different one.
    const Voice* voice = &r.engine.voice(0);

    r.doc.set_num("cutoff", 600);
    r.doc.seal();
    r.doc.load_preset(*find_preset("Additive Organ"));
    r.doc.seal();
    // The result is dropped; the call only lets the engine play the new preset for a while before
    // the undos begin.
    level();
    // In order: undo the preset load, undo the cutoff, redo the cutoff, redo the load, undo the
    // load again. The note is thus checked across both small and whole-patch changes.
    for (const bool undo : {true, true, false, false, true}) {
        ASSERT_TRUE(undo ? r.doc.undo() : r.doc.redo());
        const double now = level();
        ASSERT_EQ(r.engine.voice_count(), 1u) << (undo ? "undo" : "redo");
        EXPECT_EQ(&r.engine.voice(0), voice) << "the same voice, not a new note";
        EXPECT_FALSE(r.engine.voice(0).released_by(r.engine.now())) << "still held";
        // The patches differ in loudness, so the level only has to stay above a twentieth of the
        // first one.
        EXPECT_GT(now, 0.05 * held) << "still sounding";
    }
    expect_same_patch(r.doc.patch(), r.engine.params, "undo and redo while a note is held");
}

TEST(PatchDocument, OneStepPerGestureNamedByItsControlAndANewEditClearsRedo) {
    DocRig r;
    r.doc.load_preset(*find_preset("Glass Chimes"));
    r.doc.forget_history();
    r.doc.set_num("cutoff", 1200);
    r.doc.seal();
    // No seal between the values, so they merge into the open step. Its text runs from the sealed
    // 1200 to the last 800 and skips the values in between.
    for (const double hz : {1100.0, 1000.0, 900.0, 800.0}) r.doc.set_num("cutoff", hz);  // one drag
    ASSERT_EQ(r.doc.history().size(), 2u);
    EXPECT_EQ(step_text(*r.doc.history().next_undo()), "CUTOFF 1.20 kHz -> 800 Hz");
    r.doc.set_num("res", 5);  // another control: a step of its own
    EXPECT_EQ(r.doc.history().size(), 3u);
    r.doc.load_preset(*find_preset("Glass Chimes"));
    EXPECT_EQ(step_text(*r.doc.history().next_undo()), "load Glass Chimes");
    // The first undo takes back the preset load and the second the res edit, so the cutoff is
    // again where the drag left it.
    ASSERT_TRUE(r.doc.undo());
    ASSERT_TRUE(r.doc.undo());
    EXPECT_EQ(r.doc.patch().num(Key::cutoff), 800.0);
    ASSERT_TRUE(r.doc.history().can_redo());
    r.doc.set_num("drive", 20);
    EXPECT_FALSE(r.doc.history().can_redo()) << "a new edit clears the redo side";
}

TEST(PatchDocument, CompareSwitchesToTheLoadedPatchAndBackAndSaysWhatDiffers) {
    DocRig r;
    r.doc.load_preset(*find_preset("Glass Chimes"));
    const P loaded = r.doc.patch();
    r.doc.set_num("cutoff", 800);
    r.doc.set_num("verbMix", loaded.num(Key::verbMix) + 1);
    const P edit = r.doc.patch();
    const std::string diff = compare_text(loaded, edit);
    // rfind with position 0 tests for a prefix: the first line of the text must be about the
    // filter, although verbMix was changed too.
    EXPECT_EQ(diff.substr(0, diff.find('\n')).rfind("filter open ", 0), 0u) << diff;
    EXPECT_NE(diff.find("-> 800 Hz: darker"), std::string::npos) << diff;
    r.doc.toggle_compare();
    r.pump();
    EXPECT_TRUE(r.doc.patch() == loaded);
    expect_same_patch(r.doc.patch(), r.engine.params, "compare");
    r.doc.toggle_compare();
    r.pump();
    EXPECT_TRUE(r.doc.patch() == edit);
    // An edit made while comparing goes on from the reference; undo brings the edit back.
    r.doc.toggle_compare();
    r.doc.set_num("drive", 40);
    // The first undo removes the drive edit and the second the switch to the loaded patch, which
    // is therefore a step in the history once an edit follows it.
    ASSERT_TRUE(r.doc.undo());
    ASSERT_TRUE(r.doc.undo());
    EXPECT_TRUE(r.doc.patch() == edit);
}

}  // namespace
}  // namespace tessaphon::ui
