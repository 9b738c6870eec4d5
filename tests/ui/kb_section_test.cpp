// The keyboard section's effects on the App: notes and switches sent to the engine, tap tempo,
// and routing edits stored through set_graph.
#include <gtest/gtest.h>

#include <GLFW/glfw3.h>

#include <vector>

#include "graph/graph_edit.h"
#include "ui/app_fixture.h"
#include "ui/kb_section/kb_rows.h"
#include "ui/kb_section/kb_section.h"
#include "ui/panels/algo_row.h"

namespace tessaphon::ui {
namespace {

using testing::AppFixture;

// An engine command cut down to its kind and one number, so a test can list the expected commands
// in one line. The defaulted comparison lets EXPECT_EQ check whole vectors, which covers order and
// count as well as content.
struct Sent {
    CmdKind kind;
    int note_or_flag;
    friend bool operator==(const Sent&, const Sent&) = default;
};

// Key commands carry their note in the number, the others their on flag as 0 or 1. Each KeyDown is
// also checked for full strength here, because the amount is lost in the summary.
std::vector<Sent> summary(const std::vector<Cmd>& cmds) {
    std::vector<Sent> out;
    for (const Cmd& c : cmds) {
        const bool note = c.kind == CmdKind::KeyDown || c.kind == CmdKind::KeyUp;
        out.push_back({c.kind, note ? c.note : c.on});
        if (c.kind == CmdKind::KeyDown) {
            EXPECT_EQ(c.amount, 1.0f);
        }
    }
    return out;
}

TEST(KbSection, ArpAndSeqNeverRunTogether) {
    AppFixture f;
    set_seq(f.app, true);
    set_arp(f.app, true);
    // The running sequencer is switched off before the arpeggiator is switched on, so the engine
    // does not see both on between two commands.
    EXPECT_EQ(summary(f.drain()), (std::vector<Sent>{{CmdKind::Seq, 1}, {CmdKind::Seq, 0}, {CmdKind::Arp, 1}}));
    EXPECT_FALSE(f.app.seq_on);
    set_seq(f.app, true);
    EXPECT_EQ(summary(f.drain()), (std::vector<Sent>{{CmdKind::Arp, 0}, {CmdKind::Seq, 1}}));
    EXPECT_FALSE(f.app.arp_on);
}

TEST(KbSection, TypingKeysBecomeKeyCommandsReleasedAsStarted) {
    AppFixture f;
    // Five events, but only two notes: the repeat of A and the press with Ctrl held must send
    // nothing, and X only moves the octave.
    f.app.key_events = {{GLFW_KEY_A, GLFW_PRESS, 0}, {GLFW_KEY_A, GLFW_REPEAT, 0}, {GLFW_KEY_X, GLFW_PRESS, 0},
                        {GLFW_KEY_K, GLFW_PRESS, GLFW_MOD_CONTROL}, {GLFW_KEY_SEMICOLON, GLFW_PRESS, GLFW_MOD_SHIFT}};
    handle_typing_keys(f.app);
    // By now the octave has moved and Ctrl is down. A must still release 48, the note it started,
    // since a release worked out from the current octave would leave 48 sounding.
    f.app.key_events = {{GLFW_KEY_A, GLFW_RELEASE, 0}, {GLFW_KEY_SEMICOLON, GLFW_RELEASE, GLFW_MOD_CONTROL}};
    handle_typing_keys(f.app);
    // ';' was pressed after X: octave 1, note 64 + 12. Ctrl+K played nothing.
    EXPECT_EQ(summary(f.drain()), (std::vector<Sent>{{CmdKind::KeyDown, 48}, {CmdKind::KeyDown, 76},
                                                     {CmdKind::KeyUp, 48}, {CmdKind::KeyUp, 76}}));
    EXPECT_TRUE(f.app.kb.play.held.empty());
    EXPECT_EQ(f.app.kb.play.last_note, 76);
}

TEST(KbSection, DemoRiffPlaysThroughTheFrameTick) {
    AppFixture f;
    f.app.kb.play.toggle_demo(5.0);
    tick_demo(f.app, 5.0);
    // One late frame has to catch up with everything due since 5.0: the end of 48 and the starts
    // of 55 and 60, in that order.
    tick_demo(f.app, 5.35);
    EXPECT_EQ(summary(f.drain()),
              (std::vector<Sent>{{CmdKind::KeyDown, 48}, {CmdKind::KeyUp, 48}, {CmdKind::KeyDown, 55}, {CmdKind::KeyDown, 60}}));
}

TEST(KbSection, TapTempoSetsArpBpmAndReadout) {
    AppFixture f;
    f.app.now = 10.0;
    // A single tap has no interval to measure, so it only prompts. The second comes 0.5 s later,
    // and 60 / 0.5 gives 120.
    tap(f.app);
    EXPECT_EQ(f.app.tap_msg, "tap...");
    f.app.now = 10.5;
    tap(f.app);
    EXPECT_EQ(f.app.tap_msg, "120 BPM");
    EXPECT_EQ(f.app.doc.patch().num(Key::arpBpm), 120.0);
    EXPECT_EQ(f.app.tap_at, 10.5);
    f.app.now = 13.0;  // a long pause starts over
    tap(f.app);
    EXPECT_EQ(f.app.tap_msg, "tap...");
    EXPECT_EQ(f.app.taps.size(), 1u);
}

TEST(KbSection, SetGraphStoresTextAndFirstLoopDepthAsFeedback) {
    AppFixture f;
    set_graph(f.app, classic_graph(2, 64));
    EXPECT_EQ(f.app.doc.patch().str_(Key::algoGraph), graph_string(classic_graph(2, 64)));
    EXPECT_EQ(f.app.doc.patch().num(Key::fb), 64.0);
    // Without a loop the stored feedback must drop to 0. Keeping the old 64 would leave the number
    // at odds with the routing.
    set_graph(f.app, remove_op(classic_graph(2, 64), 4));  // the only loop goes with operator 4
    EXPECT_EQ(parse_graph(f.app.doc.patch().str_(Key::algoGraph)).loops.size(), 0u);
    EXPECT_EQ(f.app.doc.patch().num(Key::fb), 0.0);
    const auto sent = f.drain();
    // Only the last two commands are compared, so the first edit may send what it likes. The size
    // check must stop the test, because the next line indexes from the end.
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[sent.size() - 2].kind, CmdKind::SetStr);
    EXPECT_EQ(sent.back().kind, CmdKind::SetNum);
    EXPECT_EQ(sent.back().key, Key::fb);
}

}  // namespace
}  // namespace tessaphon::ui
