// Lessons without a window: the table, step logic, demonstration-note scheduling and the spotlight.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

#include "state/presets.h"
#include "ui/lessons/lesson_runner.h"

namespace tessaphon::ui {
namespace {

// Records what the lesson asks of the program.
struct Recorder {
    std::vector<std::string> presets;
    std::vector<int> tabs;
    std::vector<std::pair<Key, double>> params;
    std::vector<std::string> notes;  // "on 60", "off 60"
    // The callbacks hold a pointer to this recorder, so it must outlive the host. Each call builds
    // a new host that writes to the same lists, which is why tests can ask for one at every step.
    LessonHost host() {
        return {[this](std::string_view n) { presets.emplace_back(n); },
                [this](std::uint8_t t) { tabs.push_back(t); },
                [this](Key k, const PVal& v) { params.emplace_back(k, std::get<double>(v)); },
                [this](std::uint8_t n) { notes.push_back("on " + std::to_string(n)); },
                [this](std::uint8_t n) { notes.push_back("off " + std::to_string(n)); }};
    }
};

TEST(LessonTable, EveryTourStartsWithAPresetAndEndsQuietly) {
    // Indexed by lesson, so a lesson added to the table needs its step count added here too.
    const std::size_t counts[] = {5, 5, 5, 5, 6};
    for (std::size_t i = 0; i < LESSONS.size(); ++i) {
        const Lesson& l = LESSONS[i];
        ASSERT_EQ(l.steps.size(), counts[i]) << l.title;
        // Presets are found by name, so a renamed preset would leave the tour without its starting
        // sound.
        EXPECT_TRUE(std::any_of(PRESETS.begin(), PRESETS.end(),
                                [&](const Preset& p) { return p.name == l.steps.front().preset; }))
            << l.steps.front().preset;
        EXPECT_TRUE(l.steps.back().params.empty());
        EXPECT_TRUE(l.steps.back().demo.empty());
        for (const LessonStep& s : l.steps) {
            EXPECT_FALSE(s.text.empty());
            // A misspelled key would light up nothing, so each name other than #spec has to
            // resolve to a real parameter.
            EXPECT_TRUE(s.spotlight.empty() || s.spotlight == "#spec" || find_key(s.spotlight)) << s.spotlight;
        }
    }
    EXPECT_EQ(LESSONS[0].title, "WHAT IS FM");
    EXPECT_EQ(LESSONS[4].title, "ANATOMY OF A HOOVER");
}

TEST(LessonRunner, BackRestoresTheStepsSoundAndThePickerReloads) {
    Recorder r;
    LessonState s;
    open_lesson_picker(s);
    EXPECT_TRUE(s.lesson_open && s.lesson_picking);
    choose_lesson(s, r.host(), 0);
    EXPECT_EQ(r.presets, std::vector<std::string>{"Pure Tone (now raise OP2 LEVEL)"});
    // BACK on the first step must not reload the preset either. The count of 2 further down relies
    // on it: one load from the picker and one from the return to this step.
    lesson_back(s, r.host());  // first step: nothing happens
    EXPECT_EQ(s.lesson_step, 0u);
    lesson_next(s, r.host());
    EXPECT_EQ(s.spotlight, std::optional<std::string>("lvl2"));
    lesson_back(s, r.host());
    EXPECT_EQ(s.lesson_step, 0u);
    // "One bare sine wave" again, whatever the learner did at step 2.
    EXPECT_EQ(r.presets.size(), 2u) << "BACK kept the learner's edit under the first step's text";
    // Leaving and choosing the same lesson must load its preset again, even though it was the last
    // one loaded.
    exit_lesson(s, r.host());
    open_lesson_picker(s);
    choose_lesson(s, r.host(), 0);
    EXPECT_EQ(r.presets.size(), 3u);
    // Back from step 4 to step 3: the preset, then step 3's own setting (lvl2 45).
    s.lesson_step = 3;
    // The step was set directly, so nothing of step 4 has been applied. Clearing the list leaves
    // only what the move back sends.
    r.params.clear();
    lesson_back(s, r.host());
    EXPECT_EQ(r.presets.size(), 4u);
    EXPECT_EQ(r.params, (std::vector<std::pair<Key, double>>{{Key::lvl2, 45.0}}));
}

TEST(LessonRunner, PlayAgainSchedulesTheStepsDemonstrationAgain) {
    Recorder r;
    LessonState s;
    // Choosing a lesson takes no time argument. Notes are scheduled from the time of the latest
    // tick, so a tick has to come first to set the clock.
    tick_lesson(s, r.host(), 5.0);
    choose_lesson(s, r.host(), 0);
    tick_lesson(s, r.host(), 5.5);  // the step's note has started
    ASSERT_EQ(s.demo_notes.size(), 1u);
    tick_lesson(s, r.host(), 7.0);  // and ended
    EXPECT_TRUE(s.demo_notes.empty());
    r.params.clear();
    lesson_replay(s, r.host());
    ASSERT_EQ(s.demo_notes.size(), 1u);
    // The step's note waits 0.4 s: it was due at 5.4 the first time and is due at 7.0 + 0.4 on
    // replay, counted from the latest tick and not from the lesson's start.
    EXPECT_DOUBLE_EQ(s.demo_notes[0].on, 7.4);
    EXPECT_TRUE(r.params.empty()) << "PLAY AGAIN changed the patch";
}

TEST(LessonRunner, StepThreeSetsTheLevelAndSchedulesItsNote) {
    Recorder r;
    LessonState s;
    tick_lesson(s, r.host(), 10.0);
    choose_lesson(s, r.host(), 0);
    s.lesson_step = 2;
    r.params.clear();
    show_step(s, r.host(), false);
    EXPECT_EQ(r.params, (std::vector<std::pair<Key, double>>{{Key::lvl2, 45.0}}));
    ASSERT_EQ(s.demo_notes.size(), 1u);
    // The clock stands at 10.0, the note waits 0.35 s and lasts 1.2 s, so it ends at 11.55.
    EXPECT_DOUBLE_EQ(s.demo_notes[0].on, 10.35);
    EXPECT_DOUBLE_EQ(s.demo_notes[0].off, 11.55);
    EXPECT_EQ(s.demo_notes[0].note, 60);
    r.notes.clear();
    // These ticks fall 10 ms before and after the start, then just past the end, so a note that
    // starts early or is sent twice would show up.
    tick_lesson(s, r.host(), 10.34);
    EXPECT_TRUE(r.notes.empty());
    tick_lesson(s, r.host(), 10.36);
    tick_lesson(s, r.host(), 11.6);
    EXPECT_EQ(r.notes, (std::vector<std::string>{"on 60", "off 60"}));
    EXPECT_TRUE(s.demo_notes.empty());
}

TEST(LessonRunner, NextBeforeAnyNoteStartsDropsThemAllSilently) {
    Recorder r;
    LessonState s;
    tick_lesson(s, r.host(), 5.0);
    choose_lesson(s, r.host(), 3);
    EXPECT_EQ(r.tabs, std::vector<int>{kTabShape});
    EXPECT_EQ(s.demo_notes.size(), 6u);
    // The first note is due at 5.4, so at 5.1 all six are still waiting. NEXT has to drop them
    // without sending a release, since the engine has heard no start for them.
    tick_lesson(s, r.host(), 5.1);
    lesson_next(s, r.host());
    EXPECT_TRUE(r.notes.empty()) << "stopped a note that never started";
    EXPECT_EQ(s.demo_notes.size(), 4u);  // only step 2's own notes
}

TEST(LessonRunner, MovingOnStopsWhatSoundsAndALongFrameStartsAndStopsTogether) {
    Recorder r;
    LessonState s;
    // No tick has come before this, so the clock is at 0 and the scheduled times can be read as
    // plain milliseconds.
    choose_lesson(s, r.host(), 3);  // notes 400..550 ms, 650..800 ms, ...
    tick_lesson(s, r.host(), 0.45);
    EXPECT_EQ(r.notes, std::vector<std::string>{"on 36"});
    // A long frame: 36 ends, 48 starts and ends, 36 starts again. The old 36 stops
    // before the new one starts, or the new one would be cut at once.
    tick_lesson(s, r.host(), 0.9);
    // This is not strict time order: 48 ends at 800 ms but is released after 36 starts at 900 ms.
    // What has to hold is that a pitch is released before it starts again.
    EXPECT_EQ(r.notes, (std::vector<std::string>{"on 36", "off 36", "on 48", "on 36", "off 48"}));
    exit_lesson(s, r.host());
    // The second 36 is still sounding when the lesson closes, so leaving has to release it or it
    // would hang.
    EXPECT_EQ(r.notes.back(), "off 36");
    EXPECT_FALSE(s.lesson_open);
    EXPECT_FALSE(s.spotlight);
}

TEST(LessonRunner, TabsSwitchOnlyWhenTheStepSaysSo) {
    Recorder r;
    LessonState s;
    choose_lesson(s, r.host(), 3);
    s.lesson_step = 3;  // "drive" on SPACE
    show_step(s, r.host(), false);
    EXPECT_EQ(r.tabs.back(), kTabSpace);
    // Comparing the number of switches, and not the last tab, also catches a needless switch to
    // the tab already shown.
    const std::size_t before = r.tabs.size();
    lesson_next(s, r.host());  // last step: unchanged
    EXPECT_EQ(r.tabs.size(), before);
    // NEXT on the last step closes the lesson instead of moving past the end of its steps.
    lesson_next(s, r.host());  // DONE
    EXPECT_FALSE(s.lesson_open);
}

TEST(LessonSpotlight, HoleOnlyAroundAControlRegisteredThisFrame) {
    LessonState s;
    s.spotlight = "amRateHz";
    std::map<std::string, Box, std::less<>> rects;
    // Stands in for the controls drawn this frame. An empty map means that the spotlighted control
    // is not on screen.
    auto lookup = [&rects](std::string_view k) -> std::optional<Box> {
        const auto it = rects.find(k);
        return it == rects.end() ? std::nullopt : std::optional<Box>(it->second);
    };
    const Box window{0, 0, 1340, 940};
    // A spotlight is set but its control was not found, so there is no hole and a single box
    // covers the whole window.
    EXPECT_FALSE(spotlight_hole(s, lookup));
    EXPECT_EQ(veil_boxes(window, spotlight_hole(s, lookup)).size(), 1u);
    rects["amRateHz"] = {100, 200, 160, 260};
    const auto hole = spotlight_hole(s, lookup);
    ASSERT_TRUE(hole);
    // The hole is the control's box grown by 2 on each side, so 60 by 60 becomes 64 by 64.
    EXPECT_EQ(*hole, (Box{98, 198, 162, 262}));
    const auto veil = veil_boxes(window, hole);
    ASSERT_EQ(veil.size(), 4u);
    // The four boxes must add up to the window less the hole. A gap would leave a bright strip and
    // make the sum too small, and an overlap would darken twice and make it too large.
    double area = 0;
    for (const Box& b : veil) area += double(b.x1 - b.x0) * (b.y1 - b.y0);
    EXPECT_DOUBLE_EQ(area, 1340.0 * 940.0 - 64.0 * 64.0);
}

TEST(LessonCard, StaysHomeUnlessItWouldCoverTheSpotlight) {
    const Box window{0, 0, 1340, 940};
    // Boxes that merely touch count as apart.
    const auto disjoint = [](const Box& a, const Box& b) {
        return a.x1 <= b.x0 || b.x1 <= a.x0 || a.y1 <= b.y0 || b.y1 <= a.y0;
    };
    const Box home = place_card(window, 360, 300, 18, std::nullopt);
    // 1340 - 18 - 360 = 962 and 940 - 18 - 300 = 622.
    EXPECT_EQ(home, (Box{962, 622, 1322, 922})) << "bottom right, 18 in from both edges";
    EXPECT_EQ(place_card(window, 360, 300, 18, Box{100, 100, 200, 200}), home) << "far from the card: it stays";

    const Box knob{1000, 700, 1060, 770};  // under the card's home
    const Box moved = place_card(window, 360, 300, 18, knob);
    EXPECT_EQ(moved, (Box{18, 622, 378, 922})) << "the next corner that leaves it free";
    EXPECT_TRUE(disjoint(moved, knob));

    // A wide view across the bottom half: no corner is free, so the card goes above it.
    const Box wide{10, 400, 1330, 930};
    // The 400 pixels above the wide box have room for the 300 high card, so it must both clear the
    // box and stay below the window's top edge.
    const Box above = place_card(window, 360, 300, 18, wide);
    EXPECT_TRUE(disjoint(above, wide)) << above.x0 << "," << above.y0;
    EXPECT_GE(above.y0, 0.f);

    // Nowhere free at all: the least covered place, still inside the window.
    const Box all{0, 0, 1340, 940};
    const Box least = place_card(window, 360, 300, 18, all);
    EXPECT_GE(least.x0, 0.f);
    EXPECT_LE(least.y1, 940.f);
}

TEST(LessonDemo, ANoteOfTheLearnersOwnDismissesTheDemonstration) {
    LessonState s;
    const std::array<std::uint64_t, 2> none{};
    // Held keys are a bit set of 128 notes in two words: note 60 is bit 60 of the first word, and
    // note 88 is bit 24 of the second.
    std::array<std::uint64_t, 2> c4{std::uint64_t{1} << 60, 0};
    EXPECT_FALSE(demo_dismissed(s, none, c4)) << "nothing scheduled, nothing to dismiss";
    // Already sounding, as it started at -1 and ends at 3. Its own key then shows up among the
    // held ones and must not count as the learner's.
    s.demo_notes.push_back({-1.0, 3.0, 60});
    EXPECT_FALSE(demo_dismissed(s, none, c4)) << "the demonstration's own note is not the learner's";
    std::array<std::uint64_t, 2> c4_and_e6 = c4;
    c4_and_e6[1] |= std::uint64_t{1} << (88 - 64);
    EXPECT_TRUE(demo_dismissed(s, c4, c4_and_e6)) << "a new note of another pitch";
    // The middle argument holds the keys of the frame before. Only a key that is down now and was
    // up then can dismiss the demonstration.
    EXPECT_FALSE(demo_dismissed(s, c4_and_e6, c4_and_e6)) << "a note held since before is not new";
}

}  // namespace
}  // namespace tessaphon::ui
