// Lesson steps, demonstration-note scheduling and moving through a tour.
#include "ui/lessons/lesson_runner.h"

#include <algorithm>
#include <array>

namespace tessaphon::ui {

// A lesson index past the end gives the last tour instead of a read outside the table: with five
// tours, an index of 9 becomes 4.
const Lesson& current_lesson(const LessonState& s) noexcept {
    return LESSONS[std::min<std::size_t>(s.lesson, LESSONS.size() - 1)];
}

// Clamps like current_lesson. The tour must have at least one step, because size() - 1 wraps round
// on an empty span.
const LessonStep& current_step(const LessonState& s) noexcept {
    const Lesson& l = current_lesson(s);
    return l.steps[std::min(s.lesson_step, l.steps.size() - 1)];
}

void show_step(LessonState& s, const LessonHost& host, bool keep_patch) {
    // The old entries are the record of which demonstration voices are sounding, so they are
    // stopped and dropped before new ones are queued.
    clear_lesson_demo(s, host);
    // Goes up even when the same step is shown again, which is how follow_step notices that it
    // must take a new starting patch.
    ++s.step_serial;
    const LessonStep& step = current_step(s);
    // The preset comes before the parameters, so the step's own settings land on top of the loaded
    // sound.
    if (!keep_patch && !step.preset.empty() && host.load_preset) host.load_preset(step.preset);
    if (step.tab != kTabUnchanged && host.set_tab) host.set_tab(step.tab);
    for (const LessonParam& p : step.params) {
        if (!host.set_param) break;
        host.set_param(p.key, p.is_str ? PVal(std::string(p.str)) : PVal(p.num));
    }
    s.spotlight = step.spotlight.empty() ? std::nullopt : std::optional<std::string>(step.spotlight);
    // Times count from the latest frame time: with last_now at 10.0, a note starting at 400 ms and
    // lasting 1000 ms gets on = 10.4 and off = 11.4.
    for (const DemoNote& d : step.demo)
        s.demo_notes.push_back({s.last_now + d.start_ms / 1000.0, s.last_now + (d.start_ms + d.length_ms) / 1000.0,
                                d.note});
}

void tick_lesson(LessonState& s, const LessonHost& host, double now) {
    // Stored before the early return, since show_step and lesson_replay schedule from it even when
    // no note is queued.
    s.last_now = now;
    if (s.demo_notes.empty()) return;
    // Demo voices are named by their note, so a note that ends in this frame is
    // stopped before the same note starts again; a note that both starts and
    // ends in this frame is started before it is stopped. A note with on < 0 sounds already.
    // Edited in place, so a running tour allocates nothing from frame to frame.
    if (host.note_off)
        for (const ScheduledNote& n : s.demo_notes)
            if (n.on < 0.0 && n.off <= now) host.note_off(n.note);
    if (host.note_on)
        for (const ScheduledNote& n : s.demo_notes)
            if (n.on >= 0.0 && n.on <= now) host.note_on(n.note);
    if (host.note_off)
        for (const ScheduledNote& n : s.demo_notes)
            if (n.on >= 0.0 && n.off <= now) host.note_off(n.note);
    // Marked as started after the passes above: a note due from 1.0 to 1.2 that first meets a
    // frame at 1.3 needs its on time intact to be both started and stopped there.
    for (ScheduledNote& n : s.demo_notes)
        if (n.on >= 0.0 && n.on <= now) n.on = -1.0;
    std::erase_if(s.demo_notes, [now](const ScheduledNote& n) { return n.off <= now; });
}

// A negative on time marks a voice that has been started, so notes still waiting are dropped
// without a note-off.
void clear_lesson_demo(LessonState& s, const LessonHost& host) {
    for (const ScheduledNote& n : s.demo_notes)
        if (n.on < 0.0 && host.note_off) host.note_off(n.note);
    s.demo_notes.clear();
}

void open_lesson_picker(LessonState& s) {
    s.lesson_open = true;
    s.lesson_picking = true;
    s.spotlight.reset();
    s.lesson_step = 0;
}

void choose_lesson(LessonState& s, const LessonHost& host, std::size_t index) {
    s.lesson_open = true;
    s.lesson_picking = false;
    s.lesson = std::min<std::size_t>(index, LESSONS.size() - 1);
    s.lesson_step = 0;
    show_step(s, host, false);
}

void lesson_back(LessonState& s, const LessonHost& host) {
    if (s.lesson_step == 0) return;
    --s.lesson_step;
    // The step's sound, not the learner's edits from the step after it: the nearest preset at or
    // before this step, then every step's settings from there up to this one.
    const Lesson& lesson = current_lesson(s);
    const std::size_t step = std::min(s.lesson_step, lesson.steps.size() - 1);
    // Going back to the third step of the bell tour walks to the preset on its first step, then
    // sets ratio2 to 3 from the second; show_step finally sets 3.53.
    std::size_t from = step;
    while (from > 0 && lesson.steps[from].preset.empty()) --from;
    if (!lesson.steps[from].preset.empty() && host.load_preset) host.load_preset(lesson.steps[from].preset);
    // Stops short of the target step, whose own parameters show_step applies.
    for (std::size_t k = from; k < step; ++k)
        for (const LessonParam& p : lesson.steps[k].params)
            if (host.set_param) host.set_param(p.key, p.is_str ? PVal(std::string(p.str)) : PVal(p.num));
    // The patch is kept because the preset is already loaded; its parameters, tab, spotlight and
    // demonstration are still applied.
    show_step(s, host, true);
}

// Leaves step_serial alone, so a task already done stays done. Clearing first keeps a quick second
// press from queueing the notes twice.
void lesson_replay(LessonState& s, const LessonHost& host) {
    clear_lesson_demo(s, host);
    for (const DemoNote& d : current_step(s).demo)
        s.demo_notes.push_back({s.last_now + d.start_ms / 1000.0, s.last_now + (d.start_ms + d.length_ms) / 1000.0,
                                d.note});
}

void lesson_next(LessonState& s, const LessonHost& host) {
    if (s.lesson_step + 1 >= current_lesson(s).steps.size()) {
        exit_lesson(s, host);
        return;
    }
    ++s.lesson_step;
    show_step(s, host, false);
}

void exit_lesson(LessonState& s, const LessonHost& host) {
    clear_lesson_demo(s, host);
    s.lesson = 0;
    s.lesson_step = 0;
    s.lesson_open = false;
    s.lesson_picking = false;
    s.spotlight.reset();
}

bool demo_dismissed(const LessonState& s, const std::array<std::uint64_t, 2>& before,
                    const std::array<std::uint64_t, 2>& now) noexcept {
    if (s.demo_notes.empty()) return false;
    // Bits set now but not in the previous frame: keys held since before the demonstration do not
    // dismiss it.
    std::array<std::uint64_t, 2> fresh{now[0] & ~before[0], now[1] & ~before[1]};
    // The upper bits of the note pick the word and the lower six the bit, so note 72 is bit 8 of
    // word 1. Notes must stay below 128.
    for (const ScheduledNote& n : s.demo_notes) fresh[n.note >> 6] &= ~(std::uint64_t{1} << (n.note & 63));
    return (fresh[0] | fresh[1]) != 0;
}

Box place_card(const Box& window, float w, float h, float margin, const std::optional<Box>& avoid) {
    const float left = window.x0 + margin, right = window.x1 - margin - w;
    const float top = window.y0 + margin, bottom = window.y1 - margin - h;
    std::array<Box, 8> spots = {
        Box{right, bottom, right + w, bottom + h},  // bottom right, the card's home
        Box{left, bottom, left + w, bottom + h},
        Box{right, top, right + w, top + h},
        Box{left, top, left + w, top + h},
    };
    std::size_t count = 4;
    if (avoid) {
        // Beside or under the spotlight when no corner is free, kept inside the window.
        const float cx = std::clamp((avoid->x0 + avoid->x1 - w) * 0.5f, left, std::max(left, right));
        // In a window smaller than the card the far limit falls below the near one; std::max keeps
        // the clamp's bounds in order.
        const float cy = std::clamp((avoid->y0 + avoid->y1 - h) * 0.5f, top, std::max(top, bottom));
        spots[count++] = Box{cx, avoid->y1 + margin, cx + w, avoid->y1 + margin + h};
        spots[count++] = Box{cx, avoid->y0 - margin - h, cx + w, avoid->y0 - margin};
        spots[count++] = Box{avoid->x1 + margin, cy, avoid->x1 + margin + w, cy + h};
        spots[count++] = Box{avoid->x0 - margin - w, cy, avoid->x0 - margin, cy + h};
    }
    const auto overlap = [&avoid](const Box& b) {
        if (!avoid) return 0.f;
        const float ox = std::min(b.x1, avoid->x1) - std::max(b.x0, avoid->x0);
        const float oy = std::min(b.y1, avoid->y1) - std::max(b.y0, avoid->y0);
        return ox > 0.f && oy > 0.f ? ox * oy : 0.f;
    };
    const auto inside = [&window](const Box& b) {
        return b.x0 >= window.x0 && b.y0 >= window.y0 && b.x1 <= window.x1 && b.y1 <= window.y1;
    };
    std::size_t best = 0;
    // A negative value means that no spot inside the window has been seen yet. If none fits, best
    // stays 0 and the card goes to its bottom right home.
    float best_overlap = -1.f;
    for (std::size_t i = 0; i < count; ++i) {
        if (!inside(spots[i])) continue;
        const float o = overlap(spots[i]);
        // The array's order is the order of preference, so the first uncovered spot wins; without
        // a box to avoid, that is the first one that fits.
        if (o == 0.f) return spots[i];
        if (best_overlap < 0.f || o < best_overlap) {
            best = i;
            best_overlap = o;
        }
    }
    return spots[best];
}

// The four boxes meet without overlapping, so a translucent fill is nowhere laid twice. In an 800
// by 600 window, a hole from (100, 200) to (300, 260) gives bands 0 to 200 and 260 to 600, with
// side pieces 0 to 100 and 300 to 800 between them.
FixedList<Box, 4> veil_boxes(const Box& w, const std::optional<Box>& hole) {
    if (!hole) return {w};
    const float x0 = std::clamp(hole->x0, w.x0, w.x1), x1 = std::clamp(hole->x1, w.x0, w.x1);
    const float y0 = std::clamp(hole->y0, w.y0, w.y1), y1 = std::clamp(hole->y1, w.y0, w.y1);
    return {
        {w.x0, w.y0, w.x1, y0},  // above
        {w.x0, y1, w.x1, w.y1},  // below
        {w.x0, y0, x0, y1},      // left
        {x1, y0, w.x1, y1},      // right
    };
}

}  // namespace tessaphon::ui
