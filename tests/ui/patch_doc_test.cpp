// The window's patch document against the engine: random edits through the document leave
// the window's patch and the engine's patch equal key by key, and a code or a library entry
// of any edited patch loads back exactly.
#include <gtest/gtest.h>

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
#include "ui/patch/patch_doc.h"

namespace tessaphon::ui {
namespace {

using Rng = std::mt19937_64;

double uniform(Rng& rng, double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
std::size_t pick(Rng& rng, std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); }

std::vector<std::pair<std::string, PVal>> raw_of(const PatchParams& params) {
    std::vector<std::pair<std::string, PVal>> out;
    for (const auto& [k, v] : params) out.emplace_back(std::string(key_name(k)), v);
    return out;
}

// One gesture as the window makes it: a knob, a choice, FEEDBACK, a routing from the rack or
// the picker, a preset, SURPRISE, a step edit, a lesson value.
void random_edit(PatchDoc& doc, Rng& rng) {
    const auto specs = knob_specs();
    switch (pick(rng, 10)) {
        case 0:
        case 1: {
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
            WyRand w{rng()};
            doc.apply_diff("Surprise", surprise_diff(w));
            break;
        }
        case 7: {
            SeqPattern steps = seq_pattern(doc.patch());
            SeqStep& s = steps[pick(rng, steps.size())];
            s.gate = !s.gate;
            s.note = static_cast<std::int8_t>(static_cast<int>(pick(rng, 49)) - 24);
            doc.commit_seq(steps);
            break;
        }
        case 8: doc.set_raw(Key::fb, PVal(uniform(rng, 0.0, 100.0))); break;
        default: {
            const KnobSpec& s = specs[pick(rng, specs.size())];
            if (s.is_continuous()) doc.set_num(s.key, knob_value(s, uniform(rng, 0.0, 1.0)));
        }
    }
}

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
            engine.process(out, {});
            queue->collect();
        }
        expect_same_patch(doc.patch(), engine.params, "run " + std::to_string(run));
        if (HasFailure()) return;
    }
}

TEST(PatchDocument, FeedbackMovesTheLoopDepthTheRackShowsAndTheCodeKeeps) {
    auto queue = std::make_shared<CmdQueue>();
    PatchDoc doc(queue);
    doc.load_preset(*find_preset("Screamer Lead"));
    doc.set_num("fb", 100.0);
    const Graph fed = parse_graph(doc.patch().str_(Key::algoGraph));
    ASSERT_FALSE(fed.loops.empty());
    EXPECT_EQ(fed.loops[0].depth, 100);
    // A rack gesture afterwards keeps the new depth.
    const Graph g = parse_graph(doc.patch().str_(Key::algoGraph));
    doc.set_graph(route(g, 5, 1));
    EXPECT_EQ(doc.patch().num(Key::fb), 100.0);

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
        for (int edit = 0, edits = 1 + static_cast<int>(pick(rng, 20)); edit < edits; ++edit) random_edit(doc, rng);
        queue->collect();
        Cmd c;
        while (queue->pop(c)) c.free_payload();

        const auto code = code_to_patch(patch_to_code(doc.patch(), "x"));
        ASSERT_TRUE(code.has_value());
        PatchDoc pasted(queue);
        pasted.apply_diff(code->name, code->entries);
        if (!(pasted.patch() == doc.patch())) {
            if (++lost_code == 1) expect_same_patch(pasted.patch(), doc.patch(), "a code, patch " + std::to_string(n));
        }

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

}  // namespace
}  // namespace tessaphon::ui
