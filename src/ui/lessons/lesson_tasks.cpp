// The task table. Thresholds are a step a learner clearly took, not a twitch of the knob.
#include "ui/lessons/lesson_tasks.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "clock/note_player.h"

namespace tessaphon::ui {
namespace {

// Signed: positive when the learner raised the value since the step was shown.
double moved(const TaskInput& t, Key k) { return t.now.num(k) - t.start.num(k); }

bool raised_op2_level(const TaskInput& t) { return moved(t, Key::lvl2) >= 10.0; }
// The level has to go up, while the ratio may move either way.
bool pushed_level_or_ratio(const TaskInput& t) {
    return moved(t, Key::lvl2) >= 5.0 || std::fabs(moved(t, Key::ratio2)) >= 0.25;
}
// From 3.53, a ratio of 3.6 counts and 3.55 does not.
bool nudged_ratio(const TaskInput& t) { return std::fabs(moved(t, Key::ratio2)) >= 0.05; }
bool tried_other_ratio(const TaskInput& t) { return std::fabs(moved(t, Key::ratio2)) >= 0.25; }
// The value must also differ from the start, so a patch already at 25 Hz does not finish the task
// untouched.
bool in_border_zone(const TaskInput& t) {
    const double r = t.now.num(Key::amRateHz);
    return std::fabs(moved(t, Key::amRateHz)) > 0.0 && r >= 20.0 && r <= 30.0;
}
bool swept_rate_and_depth(const TaskInput& t) {
    return std::fabs(moved(t, Key::amRateHz)) >= 1.0 && std::fabs(moved(t, Key::amDepth)) >= 5.0;
}
bool moved_env_amount(const TaskInput& t) { return std::fabs(moved(t, Key::fltEnvAmt)) >= 300.0; }
// Needs a rise as well as the level, for a patch that starts at 16 or more.
bool resonance_near_top(const TaskInput& t) { return moved(t, Key::res) > 0.0 && t.now.num(Key::res) >= 16.0; }
bool arp_and_cutoff(const TaskInput& t) {
    return t.arp_on && std::fabs(std::log2(std::max(t.now.num(Key::cutoff), 1.0) /
                                           std::max(t.start.num(Key::cutoff), 1.0))) >= 0.25;
}
// A patch that begins with one copy does not pass by itself; the learner has to leave another
// count for exactly 1.
bool single_copy(const TaskInput& t) { return t.start.num(Key::uni) != 1.0 && t.now.num(Key::uni) == 1.0; }
bool swoop_falls(const TaskInput& t) { return t.start.num(Key::pitchAmt) <= 0.0 && t.now.num(Key::pitchAmt) > 0.0; }
bool chord_held(const TaskInput& t) { return t.held_notes >= 2; }

struct Entry {
    std::size_t lesson, step;
    StepTask task;
};

// Both numbers count from 0, so {3, 2} is the third step of the card's LESSON 4.
constexpr Entry kTasks[] = {
    {0, 1, {"YOUR TURN: hold a key and raise OP2 LEVEL.", "Done: OP2 LEVEL is up, and sidebands grew around the note.",
            raised_op2_level}},
    {0, 4, {"YOUR TURN: push OP2 LEVEL further or move OP2 RATIO.", "Done: you changed the modulation yourself.",
            pushed_level_or_ratio}},
    {1, 2, {"YOUR TURN: nudge OP2 RATIO away from 3.53.", "Done: you moved the ratio; listen for organ or bell.",
            nudged_ratio}},
    {1, 4, {"YOUR TURN: try another OP2 RATIO, such as 2 or 7.01.", "Done: a new ratio, a new metal.", tried_other_ratio}},
    {2, 2, {"YOUR TURN: drag RATE into the 20 to 30 Hz zone.", "Done: you are on the border between rhythm and tone.",
            in_border_zone}},
    {2, 4, {"YOUR TURN: sweep both RATE and DEPTH.", "Done: you moved both knobs of the AM stage.", swept_rate_and_depth}},
    {3, 1, {"YOUR TURN: pull ENV AMT toward zero, then push it.", "Done: you changed how far each note shoves the cutoff.",
            moved_env_amount}},
    {3, 2, {"YOUR TURN: turn RESO near the top.", "Done: the filter rings at its own edge now.", resonance_near_top}},
    {3, 4, {"YOUR TURN: switch the ARP on and ride CUTOFF.", "Done: arpeggio running, cutoff moving.", arp_and_cutoff}},
    {4, 1, {"YOUR TURN: drop UNISON to x1.", "Done: one thin saw; push it back up for the crowd.", single_copy}},
    {4, 3, {"YOUR TURN: flip PITCH AMT positive.", "Done: the swoop falls into the note now.", swoop_falls}},
    {4, 5, {"YOUR TURN: hold a low chord of two or three keys.", "Done: a chord of hoovers.", chord_held}},
};

}  // namespace

// The result points into the static table and stays valid for the whole run, so callers neither
// copy nor free it.
const StepTask* step_task(std::size_t lesson, std::size_t step) noexcept {
    for (const Entry& e : kTasks)
        if (e.lesson == lesson && e.step == step) return &e.task;
    return nullptr;
}

// Inverts typing_key_offset by trying the printable characters in code order and taking the first
// match. With low_note 48, note 60 looks for the key whose offset is 12.
char typing_key_for(int note, int low_note) noexcept {
    for (int key = 32; key < 127; ++key)
        if (typing_key_offset(key) == std::optional<int>(note - low_note)) return static_cast<char>(key);
    return 0;
}

}  // namespace tessaphon::ui
