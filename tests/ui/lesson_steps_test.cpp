// Every lesson step as a learner meets it: the tasks a step asks for finish only by the
// learner's own hand, and in whole window frames at the default and the smallest window size the
// spotlighted control (or a challenge's free controls) is on screen and the card never covers it.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <functional>
#include <ostream>
#include <string>

#include "learn/challenges.h"
#include "ui/app/app.h"
#include "ui/app_fixture.h"
#include "ui/headless_ui.h"
#include "ui/lessons/lesson_runner.h"
#include "ui/lessons/lesson_tasks.h"
#include "ui/lessons/lessons.h"
#include "ui/style/fonts.h"

namespace tessaphon::ui {
namespace {

// Walks through the steps with NEXT instead of setting the number, so the settings of the steps in
// between are applied as they would be for a learner. The loop also ends if the lesson closes on
// the way.
void go_to_step(App& app, std::size_t lesson, std::size_t step) {
    const LessonHost host = lesson_host(app);
    choose_lesson(app.lesson, host, lesson);
    while (app.lesson.lesson_step < step && app.lesson.lesson_open) lesson_next(app.lesson, host);
}

// ---- checked tasks -------------------------------------------------------------------------

struct TaskCase {
    const char* name;
    // Both count from 0, while the failure messages further down count from 1.
    std::size_t lesson, step;
    std::function<void(App&)> learner;  // what the learner does, through the window's paths
};
// GoogleTest finds this by argument lookup, so it has to stay in the namespace of the type.
// Without it a failure would print the raw bytes of the struct.
void PrintTo(const TaskCase& c, std::ostream* os) { *os << c.name; }

class StepTasks : public ::testing::TestWithParam<TaskCase> {};

TEST_P(StepTasks, DoneOnlyByTheLearnersOwnHand) {
    const TaskCase& c = GetParam();
    testing::AppFixture f;
    App& app = f.app;
    double now = 50.0;
    // Sets the lesson's clock to 50 before the step schedules its notes, so they are timed from
    // there and not from 0.
    tick_lesson(app, now);
    go_to_step(app, c.lesson, c.step);
    ASSERT_NE(step_task(c.lesson, c.step), nullptr);
    // Runs 2.5 s past the step's start, so its own settings and notes have had their chance to be
    // mistaken for the learner's.
    for (int i = 0; i < 5; ++i) tick_lesson(app, now += 0.5);  // the step's demo plays out
    EXPECT_FALSE(app.lesson.task_done) << "the step's own setup does not count";
    c.learner(app);
    // One frame of 20 ms after the learner's change must be enough to complete the task.
    tick_lesson(app, now += 0.02);
    EXPECT_TRUE(app.lesson.task_done);

    // The next step starts its own task afresh.
    if (app.lesson.lesson_step + 1 < current_lesson(app.lesson).steps.size()) {
        lesson_next(app.lesson, lesson_host(app));
        tick_lesson(app, now += 0.02);
        // Passes for a next step without a task whatever the flag says. If there is a task, it
        // must not inherit the completion of this one.
        EXPECT_FALSE(app.lesson.task_done && step_task(c.lesson, c.step + 1) != nullptr);
    }
}

// Goes through the App's own setter, because a task should finish on a change the learner makes
// and not on one made by the step.
void knob(App& app, const char* key, double v) { app.set_param_num(key, v, true); }

// Each case makes one plausible change that should satisfy its step, with lesson and step counted
// from 0. The two cases with longer bodies change two things before the single tick that follows.
// The chord case presses no keys but sets bits 38 and 45 of the held notes, a D and the A above
// it. The last argument turns the names into test names, so they must be unique and contain only
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Lessons, StepTasks,
    ::testing::Values(
        TaskCase{"FmRaiseLevel", 0, 1, [](App& a) { knob(a, "lvl2", 40); }},
        TaskCase{"FmPushFurther", 0, 4, [](App& a) { knob(a, "ratio2", 4.5); }},
        TaskCase{"BellNudgeRatio", 1, 2, [](App& a) { knob(a, "ratio2", 3.4); }},
        TaskCase{"BellTryAnother", 1, 4, [](App& a) { knob(a, "ratio2", 7.01); }},
        TaskCase{"AmBorderZone", 2, 2, [](App& a) { knob(a, "amRateHz", 25); }},
        TaskCase{"AmSweepBoth", 2, 4,
                 [](App& a) {
                     knob(a, "amRateHz", 300);
                     knob(a, "amDepth", 120);
                 }},
        TaskCase{"FilterEnvAmount", 3, 1, [](App& a) { knob(a, "fltEnvAmt", 400); }},
        TaskCase{"FilterResonance", 3, 2, [](App& a) { knob(a, "res", 20); }},
        TaskCase{"FilterArpAndCutoff", 3, 4,
                 [](App& a) {
                     a.arp_on = true;
                     knob(a, "cutoff", 2400);
                 }},
        TaskCase{"HooverOneCopy", 4, 1, [](App& a) { knob(a, "uni", 1); }},
        TaskCase{"HooverSwoopFalls", 4, 3, [](App& a) { knob(a, "pitchAmt", 600); }},
        TaskCase{"HooverChord", 4, 5, [](App& a) { a.snap.held[0] = (std::uint64_t{1} << 38) | (std::uint64_t{1} << 45); }}),
    [](const ::testing::TestParamInfo<TaskCase>& info) { return std::string(info.param.name); });

// Ties the wording to the task table in both directions: a text that asks needs a task, and a task
// needs a text with one of these phrases. Rewording a step can therefore mean adding its new
// phrase here.
TEST(StepTasks, EveryStepThatAsksForSomethingHasATask) {
    // The words by which a step hands the controls to the learner.
    const char* asks[] = {"Hold a key", "yourself", "Try it", "try 2", "push OP2", "sweep RATE", "Pull it",
                          "switch the ARP", "Drop it", "Flip it", "hold a low chord"};
    for (std::size_t l = 0; l < LESSONS.size(); ++l)
        for (std::size_t s = 0; s < LESSONS[l].steps.size(); ++s) {
            const std::string_view text = LESSONS[l].steps[s].text;
            const bool asking = std::any_of(std::begin(asks), std::end(asks),
                                            [&](const char* w) { return text.find(w) != std::string_view::npos; });
            EXPECT_EQ(asking, step_task(l, s) != nullptr) << "lesson " << l + 1 << " step " << s + 1 << ": " << text;
        }
}

// The second argument is the note that A plays. The keys reach 17 semitones above it, so from 48
// the last is 65, and notes outside that span give 0 because no key plays them.
TEST(StepTasks, TypingKeysAreNamedForTheKeyboardsOctave) {
    EXPECT_EQ(typing_key_for(48, 48), 'A');
    EXPECT_EQ(typing_key_for(60, 48), 'K');
    EXPECT_EQ(typing_key_for(65, 48), '\'');
    EXPECT_EQ(typing_key_for(60, 60), 'A') << "one octave up";
    EXPECT_EQ(typing_key_for(47, 48), 0);
    EXPECT_EQ(typing_key_for(66, 48), 0);
}

// ---- what a learner sees -------------------------------------------------------------------

struct Size {
    const char* name;
    float w, h;
};
void PrintTo(const Size& s, std::ostream* os) { *os << s.name; }

struct Rect {
    float x0, y0, x1, y1;
};
// Allows half a pixel on each side, so that rounded positions do not count as leaving the area.
bool inside(const Rect& a, const Rect& outer) {
    return a.x0 >= outer.x0 - 0.5f && a.y0 >= outer.y0 - 0.5f && a.x1 <= outer.x1 + 0.5f && a.y1 <= outer.y1 + 0.5f;
}
// Sharing an edge is not covering, so boxes that only touch pass.
bool disjoint(const Rect& a, const Rect& b) { return a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0; }
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.x0 << "," << r.y0 << ")-(" << r.x1 << "," << r.y1 << ")";
}

// Draws whole frames without a real window, at the size given by the parameter. Each test gets its
// own ImGui context, set up before the App's first frame and destroyed afterwards, so no scroll
// position carries over from one size to the next.
class OnScreen : public ::testing::TestWithParam<Size> {
protected:
    void SetUp() override {
        testing::begin_headless_ui(ImVec2(GetParam().w, GetParam().h));
    }
    void TearDown() override { ImGui::DestroyContext(); }

    void frames(App& app, int n) {
        for (int i = 0; i < n; ++i) testing::step_frame(app, now_);
    }
    static Rect card() {
        const ImGuiWindow* w = ImGui::FindWindowByName("##lesson_card");
        return w ? Rect{w->Pos.x, w->Pos.y, w->Pos.x + w->Size.x, w->Pos.y + w->Size.y} : Rect{0, 0, 0, 0};
    }
    // Where a control is seen: its rectangle, which must lie inside its window's visible part.
    static std::optional<Rect> seen(const App& app, std::string_view key, std::string& why) {
        // There are three outcomes: nothing returned when the control was not drawn, a box with a
        // reason when part of it is out of sight, and a box with the reason left untouched when
        // all of it shows. The caller must pass an empty string, as success does not clear it.
        const Spot* s = app.find_drawn(key);
        if (s == nullptr) {
            why = "not drawn";
            return std::nullopt;
        }
        // Uses the control's whole box and not the visible part, or a control half scrolled away
        // would look fully inside its panel.
        const Rect r{s->whole_min.x, s->whole_min.y, s->whole_max.x, s->whole_max.y};
        const ImGuiWindow* w = ImGui::FindWindowByID(s->window);
        const ImVec2 d = ImGui::GetIO().DisplaySize;
        if (!inside(r, Rect{0, 0, d.x, d.y})) why = "outside the window";
        if (w != nullptr && !inside(r, Rect{w->InnerClipRect.Min.x, w->InnerClipRect.Min.y, w->InnerClipRect.Max.x,
                                            w->InnerClipRect.Max.y}))
            why = "scrolled out of its panel";
        return r;
    }
    double now_ = 100.0;
};

// One App goes through all lessons in a row, so each step has to cope with the tab, the scroll
// position and the card's place left by the one before.
TEST_P(OnScreen, EverySpotlightIsVisibleAndUncovered) {
    App app(SettingsStore{}, std::nullopt, std::nullopt);
    frames(app, 3);
    for (std::size_t l = 0; l < LESSONS.size(); ++l)
        for (std::size_t s = 0; s < LESSONS[l].steps.size(); ++s) {
            go_to_step(app, l, s);
            frames(app, 50);  // the step's scrolling and the card's placement settle
            const LessonStep& step = LESSONS[l].steps[s];
            char where[64];
            std::snprintf(where, sizeof where, "lesson %zu step %zu", l + 1, s + 1);
            const Rect c = card();
            const ImVec2 d = ImGui::GetIO().DisplaySize;
            // Checked before steps without a spotlight are skipped, so the card has to fit the
            // window on those as well.
            EXPECT_TRUE(inside(c, Rect{0, 0, d.x, d.y})) << where << ": card " << c;
            if (step.spotlight.empty()) continue;
            std::string why;
            const auto r = seen(app, step.spotlight, why);
            // Has to stop the test, since the box is dereferenced in the lines below.
            ASSERT_TRUE(r.has_value()) << where << ": " << step.spotlight << " " << why;
            EXPECT_TRUE(why.empty()) << where << ": " << step.spotlight << " " << why << " " << *r;
            EXPECT_TRUE(disjoint(*r, c)) << where << ": the card " << c << " covers " << step.spotlight << " " << *r;
        }
}

TEST_P(OnScreen, EveryChallengesFreeControlsAreVisibleAndUncovered) {
    App app(SettingsStore{}, std::nullopt, std::nullopt);
    app.lesson.match.progress_loaded = true;  // no progress file is read or written
    frames(app, 3);
    const auto all = challenges();
    for (std::size_t n = 1; n <= all.size(); ++n) {
        app.lesson.lesson_open = true;
        // Challenges are numbered from 1, hence the n - 1 when indexing the list below.
        ASSERT_TRUE(start_match(app.lesson.match, app.doc, n, now_));
        frames(app, 50);
        const Rect c = card();
        for (const Unlocked& u : all[n - 1].unlocked) {
            std::string why;
            const auto r = seen(app, key_name(u.key), why);
            ASSERT_TRUE(r.has_value()) << "challenge " << n << ": " << key_name(u.key) << " " << why;
            EXPECT_TRUE(why.empty()) << "challenge " << n << ": " << key_name(u.key) << " " << why;
            EXPECT_TRUE(disjoint(*r, c)) << "challenge " << n << ": card " << c << " covers " << key_name(u.key) << *r;
            // Being visible is not enough: a control the challenge leaves free must also not be
            // drawn as locked.
            EXPECT_FALSE(app.doc.knob_parked(key_name(u.key)));
        }
        // One parameter stands for all the locked ones. A challenge that unlocks drive would need
        // another sample here.
        EXPECT_TRUE(app.doc.knob_parked("drive")) << "everything else is drawn locked";
    }
}

// Runs both tests at the default size and at the smallest, where controls and card have the least
// room to keep apart.
INSTANTIATE_TEST_SUITE_P(Window, OnScreen, ::testing::Values(Size{"Default1340x940", 1340.f, 940.f}, Size{"Smallest1300x720", 1300.f, 720.f}),
                         [](const ::testing::TestParamInfo<Size>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tessaphon::ui
