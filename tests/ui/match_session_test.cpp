// Sound-matching through the window's own edit path: what the locks refuse, what TARGET sends
// the engine while the controls keep the learner's values, scoring and the kept progress.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "learn/challenges.h"
#include "ui/app_fixture.h"
#include "ui/lessons/match_session.h"

namespace tessaphon::ui {
namespace {

namespace fs = std::filesystem;

// Drives a sound-matching challenge the way the window does: the test edits the patch through the
// App, calls tick_match with a hand-moved clock, then reads the outcome from the document, the
// session and the commands drained from the fixture's queue. Draining also discards what came
// before, so tests drain just before the step whose commands they check. Scoring runs in step with
// the ticks because the fixture sets the session to synchronous; the last test uses the worker
// directly and has to poll.
bool sent_num(const std::vector<Cmd>& cmds, Key k, double v) {
    return std::any_of(cmds.begin(), cmds.end(),
                       [&](const Cmd& c) { return c.kind == CmdKind::SetNum && c.key == k && c.value == v; });
}

class MatchInTheWindow : public ::testing::Test {
protected:
    // mkdtemp replaces the X's inside the buffer it is given, so the pattern has to be a writable
    // string. The progress path points into a subfolder that is not created here, so keeping a
    // score also depends on saving to make that folder.
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vorel-match-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        m().progress_path = (folder_ / "vorel/match-progress.json").string();
        m().synchronous = true;
    }
    void TearDown() override { fs::remove_all(folder_); }
    MatchSession& m() { return f_.app.lesson.match; }
    App& app() { return f_.app; }
    // Frames of the session until the patch has rested long enough to be scored.
    MatchTick settle() {
        // Each pass moves the clock by a full settle time before ticking. A status may come from
        // one tick and be absent from the next, so the last tick that had one is kept rather than
        // simply the last tick.
        MatchTick last;
        for (int i = 0; i < 3; ++i) {
            now_ += kScoreSettleS;
            MatchTick t = tick_match(m(), app().doc, now_);
            if (t.status) last = t;
        }
        return last;
    }

    testing::AppFixture f_;
    fs::path folder_;
    // Seconds on a virtual clock, moved only by settle(); a tick between edits therefore sees no
    // time pass.
    double now_ = 10.0;
};

TEST_F(MatchInTheWindow, OnlyTheChallengesControlsMove) {
    ASSERT_TRUE(start_match(m(), app().doc, 1, now_));  // HOW MUCH WIGGLE: OP2 LEVEL only
    const double cutoff = app().doc.patch().num(Key::cutoff);
    f_.drain();

    app().set_param_num("cutoff", 500, true);
    app().doc.set_str("carrierWave", "square");
    EXPECT_EQ(app().doc.patch().num(Key::cutoff), cutoff) << "a locked knob refuses the edit";
    EXPECT_EQ(app().doc.patch().str_(Key::carrierWave), "sine");
    EXPECT_TRUE(app().doc.knob_parked("cutoff")) << "and is drawn parked";
    EXPECT_FALSE(app().doc.knob_parked("lvl2"));
    app().doc.load_preset(3);
    EXPECT_NE(app().doc.name(), "Glass Keys") << "no whole-patch load while a challenge runs";
    EXPECT_TRUE(f_.drain().empty()) << "nothing refused reaches the engine";
    // The clock has not moved since the start, so the explanation of a refusal must not wait for
    // the settle time.
    const MatchTick said = tick_match(m(), app().doc, now_);
    ASSERT_TRUE(said.status.has_value());
    EXPECT_NE(said.status->find("only OP2 LEVEL can move"), std::string::npos) << *said.status;

    app().set_param_num("lvl2", 30, true);
    EXPECT_EQ(app().doc.patch().num(Key::lvl2), 30.0);
    EXPECT_TRUE(sent_num(f_.drain(), Key::lvl2, 30.0));
    app().set_param_num("volume", 0.5, true);
    EXPECT_EQ(app().doc.patch().num(Key::volume), 0.5) << "listening level stays free";

    // Undo may take back the learner's own moves but never the challenge's patch.
    app().doc.seal();
    // The two undos take back the volume of 0.5 and then the lvl2 of 30, leaving lvl2 at the
    // challenge's starting 0. A third would undo the challenge's own load, so it is refused and
    // counted.
    EXPECT_TRUE(app().doc.undo());
    EXPECT_TRUE(app().doc.undo());
    EXPECT_EQ(app().doc.patch().num(Key::lvl2), 0.0);
    const std::uint64_t refusals = app().doc.refusals();
    EXPECT_FALSE(app().doc.undo()) << "the step before is the load of the challenge";
    EXPECT_EQ(app().doc.refusals(), refusals + 1);

    end_match(m(), app().doc);
    app().set_param_num("cutoff", 500, true);
    EXPECT_EQ(app().doc.patch().num(Key::cutoff), 500.0) << "leaving the challenge frees everything";
}

TEST_F(MatchInTheWindow, TargetPlaysInTheEngineWhileTheControlsKeepYourValues) {
    ASSERT_TRUE(start_match(m(), app().doc, 2, now_));  // HOW FAST A WIGGLE: OP2 RATIO, target 3
    f_.drain();
    flip_target(m(), app().doc);
    EXPECT_TRUE(m().target_on);
    auto sent = f_.drain();
    EXPECT_TRUE(sent_num(sent, Key::ratio2, 3.0)) << "the engine gets the target's ratio";
    // A whole-patch load would also deliver the right ratio, so its absence is checked separately.
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const Cmd& c) { return c.kind == CmdKind::LoadPatch; }))
        << "one set command per difference, so a held note carries on";
    EXPECT_EQ(app().doc.patch().num(Key::ratio2), 1.0) << "the target stays hidden from the controls";

    flip_target(m(), app().doc);
    EXPECT_TRUE(sent_num(f_.drain(), Key::ratio2, 1.0));

    // An edit while the target plays brings the learner's own sound back, edit included.
    flip_target(m(), app().doc);
    f_.drain();
    app().set_param_num("ratio2", 2.0, true);
    // The flag and the command are read after a tick, so the edit itself is not required to switch
    // the target off at once.
    tick_match(m(), app().doc, now_);
    EXPECT_FALSE(m().target_on);
    EXPECT_TRUE(sent_num(f_.drain(), Key::ratio2, 2.0));
}

TEST_F(MatchInTheWindow, ScoresSettledEditsAndKeepsTheBestOnDisk) {
    ASSERT_TRUE(start_match(m(), app().doc, 2, now_));
    // The untouched starting patch is scored first; it must fall below the pass mark, or the later
    // pass would prove nothing.
    settle();
    ASSERT_TRUE(m().result.has_value());
    const int start_score = m().result->score;
    EXPECT_LT(start_score, kMatchPassMark);
    ASSERT_FALSE(m().result->hints.empty());
    EXPECT_NE(m().result->hints.front().find("apart"), std::string::npos) << m().result->hints.front();

    app().set_param_num("ratio2", 3.0, true);
    // This tick comes at the same clock time as the edit, so the score is still pending; settle()
    // then lets the time run out.
    tick_match(m(), app().doc, now_);
    EXPECT_TRUE(m().scoring) << "an edit is scored once it settles, not while it moves";
    const MatchTick t = settle();
    ASSERT_TRUE(m().result.has_value());
    EXPECT_EQ(m().result->score, 100);
    EXPECT_TRUE(m().result->passed);
    ASSERT_TRUE(t.status.has_value());
    EXPECT_EQ(*t.status, "Challenge passed: 100 out of 100");

    const MatchProgress kept = load_match_progress(*m().progress_path);
    EXPECT_EQ(kept.best_of(2), 100);
    // Moving from the matching ratio 3 to 1.5 gives a lower score, and the file is read again to
    // show that it did not overwrite the 100.
    app().set_param_num("ratio2", 1.5, true);
    settle();
    EXPECT_EQ(load_match_progress(*m().progress_path).best_of(2), 100) << "a worse try keeps the best";
}

TEST(MatchWorker, ScoresOffTheWindowThread) {
    MatchWorker worker;
    const Challenge* c = challenge(1);
    ASSERT_NE(c, nullptr);
    // The patch handed in is the challenge's own target, so the score must be 100. The ticket 7
    // has to come back with the result, which ties an answer to its request.
    worker.request(1, challenge_target(*c), 7);
    std::optional<MatchJobResult> done;
    // Waits at most 3000 times 10 ms, about 30 seconds, so a stuck worker fails the test instead
    // of hanging it.
    for (int i = 0; i < 3000 && !done; ++i) {
        done = worker.poll();
        if (!done) ::usleep(10000);
    }
    ASSERT_TRUE(done.has_value());
    EXPECT_EQ(done->ticket, 7u);
    EXPECT_EQ(done->result.score, 100);
    EXPECT_FALSE(worker.busy());
}

}  // namespace
}  // namespace tessaphon::ui
