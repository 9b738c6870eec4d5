// Lesson steps, demonstration-note scheduling and moving through a tour.
#include "ui/lessons/lesson_runner.h"

#include <algorithm>

namespace tessaphon::ui {

const Lesson& current_lesson(const LessonState& s) noexcept {
    return LESSONS[std::min<std::size_t>(s.lesson, LESSONS.size() - 1)];
}

const LessonStep& current_step(const LessonState& s) noexcept {
    const Lesson& l = current_lesson(s);
    return l.steps[std::min(s.lesson_step, l.steps.size() - 1)];
}

void show_step(LessonState& s, const LessonHost& host, bool keep_patch) {
    clear_lesson_demo(s, host);
    const LessonStep& step = current_step(s);
    if (!keep_patch && !step.preset.empty() && host.load_preset) host.load_preset(step.preset);
    if (step.tab != kTabUnchanged && host.set_tab) host.set_tab(step.tab);
    for (const LessonParam& p : step.params) {
        if (!host.set_param) break;
        host.set_param(p.key, p.is_str ? PVal(std::string(p.str)) : PVal(p.num));
    }
    s.spotlight = step.spotlight.empty() ? std::nullopt : std::optional<std::string>(step.spotlight);
    for (const DemoNote& d : step.demo)
        s.demo_notes.push_back({s.last_now + d.start_ms / 1000.0, s.last_now + (d.start_ms + d.length_ms) / 1000.0,
                                d.note});
}

void tick_lesson(LessonState& s, const LessonHost& host, double now) {
    s.last_now = now;
    if (s.demo_notes.empty()) return;
    // Demo voices are named by their note, so a note that ends in this frame is
    // stopped before the same note starts again; a note that both starts and
    // ends in this frame is started before it is stopped.
    std::vector<std::uint8_t> ended, starts, brief;
    std::vector<ScheduledNote> keep;
    for (ScheduledNote n : s.demo_notes) {
        const bool was_sounding = n.on < 0.0;
        if (!was_sounding && n.on <= now) {
            starts.push_back(n.note);
            n.on = -1.0;
        }
        if (n.off <= now) (was_sounding ? ended : brief).push_back(n.note);
        else keep.push_back(n);
    }
    s.demo_notes = std::move(keep);
    for (const auto* list : {&ended, &starts, &brief}) {
        const auto& send = list == &starts ? host.note_on : host.note_off;
        if (!send) continue;
        for (std::uint8_t n : *list) send(n);
    }
}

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
    show_step(s, host, true);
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

std::vector<Box> veil_boxes(const Box& w, const std::optional<Box>& hole) {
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
