// Guided lessons in the window: the window's side of the steps (checked tasks, the learner's own
// notes, the spotlight scrolled into view), the veil with its spotlight and the card.
#include "ui/lessons/lessons.h"

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cstdio>
#include <string>

#include "clock/voice_tag.h"
#include "learn/challenges.h"
#include "state/presets.h"
#include "ui/frame/frame.h"
#include "ui/lessons/lesson_card_parts.h"
#include "ui/lessons/lesson_runner.h"
#include "ui/lessons/lesson_tasks.h"
#include "ui/lessons/match_card.h"
#include "ui/panels/control_table.h"
#include "ui/panels/panel_table.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/widgets/interact.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {

// The callbacks hold a reference to the frame, so the host must not outlive it. Callers build one
// where they need it instead of storing it.
LessonHost lesson_host(Frame& app) {
    LessonHost h;
    h.load_preset = [&app](std::string_view name) {
        if (const auto index = find_preset(name)) app.doc.load_preset(*index);
    };
    h.set_tab = [&app](std::uint8_t tab) { app.tab = tab; };
    // Stored as given, without the catalogue's checks or touching the preset name.
    h.set_param = [&app](Key key, const PVal& value) {
        app.doc.set_raw(key, value);
    };
    // The tag joins the Demo kind with the note, and the note-off below rebuilds the same tag to
    // name the voice it ends. Two overlapping demonstration notes of one pitch would therefore
    // share a tag.
    h.note_on = [&app](std::uint8_t note) { app.send(Cmd::note_on(make_tag(TagKind::Demo, note), note, 1.0f)); };
    h.note_off = [&app](std::uint8_t note) { app.send(Cmd::note_off(make_tag(TagKind::Demo, note))); };
    return h;
}

namespace {

constexpr float kCardMarginPt = 18.f;
// Matches the outermost ring in draw_rings: it is grown by 9 and half of its stroke of 8 lies
// outside that edge, 9 + 4 = 13. Change the two together, or the card and the scrolling will cut
// into the glow.
constexpr float kGlowPt = 13.f;        // the spotlight's outer ring reaches this far beyond its hole
// Counted in frames, not time: about three quarters of a second at 60 frames a second.
constexpr int kScrollFrames = 45;      // a step's spotlight is brought into view for this long

bool escape_pressed(const Frame& app) {
    return std::any_of(app.key_events.begin(), app.key_events.end(),
                       [](const KeyEvent& e) { return e.key == GLFW_KEY_ESCAPE && e.action == GLFW_PRESS; });
}

bool plain_press(const Frame& app, int key) {
    // Keys typed into a text field are ignored. The context is tested first because ImGui::GetIO
    // needs one.
    if (ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantTextInput) return false;
    return std::any_of(app.key_events.begin(), app.key_events.end(), [key](const KeyEvent& e) {
        // Shift is left out of the mask, so the key still counts with Shift held.
        return e.key == key && e.action == GLFW_PRESS && (e.mods & (GLFW_MOD_CONTROL | GLFW_MOD_ALT | GLFW_MOD_SUPER)) == 0;
    });
}

// The tab whose panels hold the control under `key` (the operator grid is on SOUND).
std::optional<int> tab_showing(std::string_view key) {
    const KnobSpec* spec = knob_spec(key);
    // A key without a knob has no known tab, and the caller then leaves the open tab as it is.
    if (spec == nullptr) return std::nullopt;
    if (spec->section.starts_with("op")) return 0;
    for (int tab = 0; tab < 3; ++tab)
        for (const PanelRow& row : tab_panels(tab))
            if (row.section == spec->section) return tab;
    return std::nullopt;
}

// The two words hold one bit for each of the 128 MIDI notes, so the set bits add up to the number
// of notes held.
int held_count(const std::array<std::uint64_t, 2>& held) { return std::popcount(held[0]) + std::popcount(held[1]); }

// Closes the card whatever it shows: the tour, the challenge list or a running challenge.
void close_card(Frame& app) {
    // Notes started by the card's button are released first, because the button that would release
    // them is about to disappear.
    release_card_notes(app);
    if (app.lesson.match.active) end_match(app.lesson.match, app.doc);
    // exit_lesson does not touch the match session. If this flag stayed set, the next opening
    // would show the challenge list instead of the tours.
    app.lesson.match.picking = false;
    exit_lesson(app.lesson, lesson_host(app));
}

std::optional<Box> spotlight_box(const Frame& app) {
    return spotlight_hole(app.lesson, [&app](std::string_view key) -> std::optional<Box> {
        const Spot* s = app.find_spot(key);
        if (s == nullptr) return std::nullopt;
        return Box{s->min.x, s->min.y, s->max.x, s->max.y};
    });
}

// Scrolls the window holding the control under `key` until the control and its glow sit inside
// what that window shows, centred when it has to move; only while the step is fresh, so the
// learner's own scrolling is never fought.
void bring_into_view(Frame& app, std::string_view key) {
    LessonState& s = app.lesson;
    if (s.scroll_frames <= 0) return;
    // Counts down before the lookups, so a control that is not drawn uses up its frames too and
    // cannot pull the view much later.
    --s.scroll_frames;
    const Spot* spot = app.find_drawn(key);
    if (spot == nullptr || spot->window == 0) return;
    ImGuiWindow* w = ImGui::FindWindowByID(spot->window);
    if (w == nullptr) return;
    const ImRect clip = w->InnerClipRect;
    const float glow = pt(kGlowPt);
    const ImVec2 lo = spot->whole_min, hi = spot->whole_max;
    // Vertical only. A control that already fits with its glow causes no movement, even if it is
    // off centre.
    if (lo.y - glow >= clip.Min.y && hi.y + glow <= clip.Max.y) return;
    const float centre_now = (lo.y + hi.y) * 0.5f;
    // With the control's centre at 700 and the view's at 400, the window scrolls down by 300.
    float delta = centre_now - (clip.Min.y + clip.Max.y) * 0.5f;
    // Taller than the view: its top edge goes to the top.
    if (hi.y - lo.y + 2.f * glow > clip.GetHeight()) delta = lo.y - glow - clip.Min.y;
    // Clamped to the scroll range, so a control near either end of the panel may stop short of the
    // centre.
    ImGui::SetScrollY(w, std::clamp(w->Scroll.y + delta, 0.f, w->ScrollMax.y));
}

// The controls a running challenge leaves free, as one box (none registered: nothing).
std::optional<Box> unlocked_box(const Frame& app, const Challenge& c) {
    // Stays empty until a control is found, then grows to cover each further one. Starting from a
    // zero box would drag the result towards the screen's origin.
    std::optional<Box> out;
    for (const Unlocked& u : c.unlocked) {
        const Spot* spot = app.find_spot(key_name(u.key));
        if (spot == nullptr) continue;
        const Box b{spot->min.x, spot->min.y, spot->max.x, spot->max.y};
        out = out ? Box{std::min(out->x0, b.x0), std::min(out->y0, b.y0), std::max(out->x1, b.x1), std::max(out->y1, b.y1)}
                  : b;
    }
    return out;
}

void draw_rings(const Frame& app, ImDrawList* dl, const Box& hole) {
    const ImU32 glow = app.pal.accents[1];
    struct Ring {
        float grow, radius, stroke, strength;
    };
    // Drawn from the widest and faintest ring inwards, so the solid one lies on top of the glow.
    for (const Ring r : {Ring{9.f, 14.f, 8.f, 0.12f}, Ring{4.f, 12.f, 6.f, 0.35f}, Ring{0.f, 10.f, 3.f, 1.f}}) {
        const Box b = hole.grown(pt(r.grow));
        dl->AddRect(ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1), fade(glow, r.strength), pt(r.radius), 0, pt(r.stroke));
    }
}

void draw_veil(const Frame& app, ImDrawList* dl, const std::optional<Box>& hole) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const Box window{vp->Pos.x, vp->Pos.y, vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y};
    // The veil is heavier on a dark palette: 140 of 255 is about 55 percent, against about 45
    // percent for 115.
    const ImU32 veil = with_alpha(app.pal.ink, app.pal.dark ? 140 : 115);
    for (const Box& b : veil_boxes(window, hole)) dl->AddRectFilled(ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1), veil);
    if (hole) draw_rings(app, dl, *hole);
}

// One full-width lesson button: the number in grey and the title.
bool lesson_button(const Frame& app, std::size_t i, float width) {
    // The buttons share the item name "lesson"; the pushed index is what gives them different
    // ImGui IDs.
    ImGui::PushID(static_cast<int>(i));
    const ItemState item = interactive_item(ImGui::GetID("lesson"), ImVec2(width, pt(30.f)));
    ImGui::PopID();
    if (item.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(item.min, item.max, live(app.pal.card), pt(8.f));
    dl->AddRect(item.min, item.max, live(item.hovered ? app.pal.dim : app.pal.line), pt(8.f), 0, pt(1.f));
    const TextStyle big = mono(14.f);
    const float ty = item.min.y + (pt(30.f) - mono_galley(big, "1").y) * 0.5f;
    char num[4];
    draw_text(dl, ImVec2(item.min.x + pt(12.f), ty), app.pal.dim, big, text_of(num, std::snprintf(num, sizeof num, "%zu", i + 1)));
    draw_text(dl, ImVec2(item.min.x + pt(36.f), ty), app.pal.text, big, LESSONS[i].title);
    return item.clicked;
}

// A step that asks the learner to hold keys names them and offers a button that plays them.
bool asks_to_hold(std::string_view text) { return text.find("old a") != std::string_view::npos; }
// The second phrase catches the acid tour's last step, which asks for several keys without the
// word chord.
bool asks_for_chord(std::string_view text) {
    return text.find("chord") != std::string_view::npos || text.find("few low keys") != std::string_view::npos;
}

// The note a step is about: its first demonstration note, or the lesson's first one.
int step_note(const LessonState& s) {
    // Closing steps have no demonstration, so they borrow the tour's first note: 50 for the
    // hoover's chord. The 60 below is for a tour without any demonstration.
    const LessonStep& step = current_step(s);
    if (!step.demo.empty()) return step.demo.front().note;
    for (const LessonStep& any : current_lesson(s).steps)
        if (!any.demo.empty()) return any.demo.front().note;
    return 60;
}

void hold_line(Frame& app, float inner) {
    const int low = app.kb.play.low_note();
    // A chord's root has a lower ceiling than a single note, 10 instead of 17 semitones above the
    // low note, because its fifth lies 7 higher. With a low note of 36, the AM tour's 64 drops to
    // 52 and then 40.
    const bool chord = asks_for_chord(current_step(app.lesson).text);
    // The same pitch class within the typing keys' reach (a chord's fifth included).
    int note = step_note(app.lesson);
    while (note < low) note += 12;
    while (note > low + (chord ? 10 : 17)) note -= 12;
    // The root, the major third and the fifth: 40 gives 40, 44 and 47. All three are filled in
    // even for a single note; the count passed to hold_to_play decides how many are used.
    const std::uint8_t notes[3] = {static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(note + 4),
                                   static_cast<std::uint8_t>(note + 7)};
    // The three names are used together in one snprintf call, so they need separate buffers. Their
    // lengths are passed as precisions, so the text does not depend on a terminating zero.
    std::array<char, 8> n0, n1, n2;
    char line[200];
    int written = 0;
    if (chord)
        written = std::snprintf(line, sizeof line,
                                "Hold %c, %c and %c together on your computer keyboard (%.*s, %.*s, %.*s), or press and "
                                "hold the button:",
                                typing_key_for(notes[0], low), typing_key_for(notes[1], low), typing_key_for(notes[2], low),
                                static_cast<int>(note_name(notes[0], n0).size()), n0.data(),
                                static_cast<int>(note_name(notes[1], n1).size()), n1.data(),
                                static_cast<int>(note_name(notes[2], n2).size()), n2.data());
    else
        written = std::snprintf(line, sizeof line,
                                "Hold the %c key on your computer keyboard (%.*s), or press and hold the button:",
                                typing_key_for(notes[0], low), static_cast<int>(note_name(notes[0], n0).size()),
                                n0.data());
    wrapped_item(sans(10.5f), app.pal.dim, text_of(line, written), inner);
    char label[40];
    std::array<char, 8> n;
    const std::string_view name = note_name(notes[0], n);
    const int lw = chord ? std::snprintf(label, sizeof label, "HOLD TO PLAY A CHORD")
                         : std::snprintf(label, sizeof label, "HOLD TO PLAY %.*s", static_cast<int>(name.size()), name.data());
    hold_to_play(app, text_of(label, lw), notes, chord ? 3 : 1);
}

// What was pressed on the tour card. draw_tour_body reports it and draw_lessons carries it out
// after the window has ended, so a step does not change halfway through its own drawing.
enum class Action { none, back, next, exit, replay, challenge };

Action draw_tour_body(Frame& app, float inner) {
    const Palette& pal = app.pal;
    LessonState& s = app.lesson;
    if (s.lesson_picking) {
        text_item(kHeading, pal.text, "LEARN THE MACHINE");
        lesson_text(pal,
                    "Five short tours. Each one loads a sound, points at the control that matters and lets you turn "
                    "it yourself. Pick one, or press Escape to leave at any time.",
                    inner);
        ImGui::Dummy(ImVec2(0.f, pt(10.f) - ImGui::GetStyle().ItemSpacing.y));
        for (std::size_t i = 0; i < LESSONS.size(); ++i) {
            if (lesson_button(app, i, inner)) {
                // Acts at once, unlike the buttons of a running step, and then leaves the list:
                // lesson_picking is now false, so the next frame draws the tour's first step.
                choose_lesson(s, lesson_host(app), i);
                return Action::none;
            }
        }
        if (pill_ex("SOUND MATCHING", false, std::nullopt, pal)) {
            // Progress is prepared before the flag below makes the next frame draw the challenge
            // list.
            ensure_progress(s.match);
            s.match.picking = true;
            return Action::none;
        }
        ImGui::SameLine();
        return pill_ex("CLOSE", false, std::nullopt, pal) ? Action::exit : Action::none;
    }
    const Lesson& lesson = current_lesson(s);
    // The same clamp as current_step, so the step number, the task and the text on the card agree.
    const std::size_t step = std::min(s.lesson_step, lesson.steps.size() - 1);
    const std::size_t lesson_index = std::min<std::size_t>(s.lesson, LESSONS.size() - 1);
    char heading[128];
    const int heading_n = std::snprintf(heading, sizeof heading, "LESSON %zu: %.*s", lesson_index + 1,
                                        static_cast<int>(lesson.title.size()), lesson.title.data());
    wrapped_item(mono(14.f), pal.text, text_of(heading, heading_n), inner);
    lesson_text(pal, current_step(s).text, inner);
    const StepTask* task = step_task(lesson_index, step);
    if (task != nullptr) {
        // task_done belongs to the step recorded in task_serial. Right after a move it still
        // describes the step before, until follow_step catches up; the serial check keeps the old
        // "Done" line off the new step.
        const bool done = s.task_done && s.task_serial == s.step_serial;
        wrapped_item(mono(10.f, 0.04f), done ? pal.accents[3] : pal.accents[1], done ? task->done : task->prompt, inner);
    }
    if (asks_to_hold(current_step(s).text)) hold_line(app, inner);
    bool replay = false, challenge = false;
    if (!current_step(s).demo.empty()) {
        ImGui::Dummy(ImVec2(0.f, pt(4.f)));
        replay = pill_ex("PLAY AGAIN", false, std::nullopt, pal);
    }
    const bool last = step + 1 >= lesson.steps.size();
    if (last) {
        if (const auto n = lesson_challenge(lesson_index)) {
            const Challenge* c = tessaphon::challenge(*n);
            char label[80];
            const int lw = std::snprintf(label, sizeof label, "CHALLENGE: %.*s", static_cast<int>(c->title.size()),
                                         c->title.data());
            wrapped_item(sans(10.5f), pal.dim, "Every lesson ends with a sound to match by ear: a hidden target, only "
                                               "the controls of this lesson free.", inner);
            challenge = pill_ex(text_of(label, lw), true, pal.accents[2], pal);
        }
    }
    ImGui::Dummy(ImVec2(0.f, pt(12.f) - ImGui::GetStyle().ItemSpacing.y));

    char counter_buf[32];
    const std::string_view counter = text_of(
        counter_buf, std::snprintf(counter_buf, sizeof counter_buf, "STEP %zu OF %zu", step + 1, lesson.steps.size()));
    // The buttons are placed from right to left from this saved corner, and the step counter is
    // drawn at its left.
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const float row_h = mono_galley(mono(10.f), "S").y + pt(14.f);
    const float gap = pt(6.f);
    const std::string_view next_label = last ? "DONE" : "NEXT";
    // NEXT lights up once the step's task is done (a step without a task is done when shown).
    const bool next_lit = task == nullptr || (s.task_done && s.task_serial == s.step_serial);
    // Right-aligned from the right edge: EXIT, then NEXT (DONE), then BACK.
    float x = row.x + inner - pill_width("EXIT");
    Action action = Action::none;
    ImGui::SetCursorScreenPos(ImVec2(x, row.y));
    if (pill_ex("EXIT", false, std::nullopt, pal)) action = Action::exit;
    x -= gap + pill_width(next_label);
    ImGui::SetCursorScreenPos(ImVec2(x, row.y));
    if (pill_ex(next_label, next_lit, pal.accents[0], pal)) action = Action::next;
    x -= gap + pill_width("BACK");
    ImGui::SetCursorScreenPos(ImVec2(x, row.y));
    // BACK keeps its place on the first step but cannot be pressed, so the row does not shift
    // between steps.
    ImGui::BeginDisabled(step == 0);
    if (pill_ex("BACK", false, std::nullopt, pal)) action = Action::back;
    ImGui::EndDisabled();
    const float th = mono_galley(mono(9.f, 0.1f), counter).y;
    draw_text(ImGui::GetWindowDrawList(), ImVec2(row.x, row.y + (row_h - th) * 0.5f), pal.dim, mono(9.f, 0.1f),
              counter);
    // The buttons were placed by hand, so the cursor returns to the start of the row and one item
    // of the full row size is laid over it. That gives the self-sizing window the row's true
    // extent.
    ImGui::SetCursorScreenPos(row);
    ImGui::Dummy(ImVec2(inner, row_h));
    // One action is reported per frame: the bottom row comes before the challenge, and the
    // challenge before PLAY AGAIN.
    if (action != Action::none) return action;
    if (challenge) return Action::challenge;
    return replay ? Action::replay : Action::none;
}

// The window's side of a step: the patch the step left behind (its task's starting point) and
// the frames during which its spotlight is scrolled into view.
void follow_step(Frame& app) {
    LessonState& s = app.lesson;
    if (!s.lesson_open || s.lesson_picking) return;
    // True once for each showing of a step. The patch is taken after show_step has applied the
    // preset and parameters, so those do not count as the learner's edits; checking starts on the
    // next frame. The initial task_serial of all ones makes the first step count as new.
    if (s.task_serial != s.step_serial) {
        s.task_serial = s.step_serial;
        s.task_start = app.doc.patch();
        s.task_done = false;
        s.scroll_frames = kScrollFrames;
        return;
    }
    // Once done, the task stays done: turning the knob back does not take it away until the step
    // is shown again.
    if (s.task_done) return;
    const StepTask* task = step_task(std::min<std::size_t>(s.lesson, LESSONS.size() - 1), s.lesson_step);
    if (task == nullptr) return;
    const TaskInput in{s.task_start, app.doc.patch(), held_count(app.snap.held), app.arp_on};
    if (task->check(in)) s.task_done = true;
}

}  // namespace

void tick_lesson(Frame& app, double now_s) {
    LessonState& s = app.lesson;
    // The learner played a note of their own: a demonstration still due or sounding gives way.
    if (demo_dismissed(s, s.held_before, app.snap.held)) clear_lesson_demo(s, lesson_host(app));
    // Must follow the comparison above, or no note would look new. It is stored even when no
    // demonstration is queued, so a key held since before one began is not taken for a fresh
    // press.
    s.held_before = app.snap.held;
    follow_step(app);
    if (s.match.active) {
        // Runs once per challenge, so the learner can change tabs afterwards without being pulled
        // back.
        if (s.match.shown != s.match.number) {
            // A fresh challenge: its first free control's tab, scrolled into view.
            s.match.shown = s.match.number;
            if (const Challenge* c = running_challenge(s.match); c != nullptr && !c->unlocked.empty())
                if (const auto tab = tab_showing(key_name(c->unlocked.front().key))) app.tab = *tab;
            s.scroll_frames = kScrollFrames;
        }
        // The flip comes before tick_match, so this frame's tick already sees its effect.
        if (plain_press(app, kFlipKey)) flip_target(s.match, app.doc);
        MatchTick t = tick_match(s.match, app.doc, now_s);
        if (t.status) app.set_status(std::move(*t.status), false);
    }
    if (s.demo_notes.empty()) {
        s.last_now = now_s;  // nothing to start or stop: skip building the host
        return;
    }
    tick_lesson(s, lesson_host(app), now_s);
}

void draw_lessons(Frame& app) {
    LessonState& s = app.lesson;
    if (!s.lesson_open) {
        // The card may have closed while its play button was held, and the button is no longer
        // drawn to notice the release.
        release_card_notes(app);
        return;
    }
    // Handled before anything is drawn, so the card is already gone in the frame of the key press.
    if (escape_pressed(app)) {
        close_card(app);
        return;
    }
    const bool matching = s.match.active || s.match.picking;
    const Challenge* running = running_challenge(s.match);
    if (running != nullptr && !running->unlocked.empty())
        bring_into_view(app, key_name(running->unlocked.front().key));
    else if (!matching && s.spotlight)
        bring_into_view(app, *s.spotlight);
    // A challenge or its list has no lesson spotlight, even if the lesson state still holds one.
    const std::optional<Box> hole = matching ? std::nullopt : spotlight_box(app);
    // The card keeps clear of the spotlight, or of the controls a challenge leaves free.
    std::optional<Box> avoid = hole;
    if (running != nullptr)
        if (const auto free = unlocked_box(app, *running)) avoid = free->grown(pt(2.f));

    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // At most 360 points wide, and narrower in a small window so that 24 points stay free.
    const float width = std::min(vp->Size.x - pt(24.f), pt(360.f));
    const float pad = pt(16.f);
    // Placed from last frame's size (the card sizes itself to its text), away from the spotlight.
    const ImGuiWindow* before = ImGui::FindWindowByName("##lesson_card");
    // The first time, there is no earlier size to use, so 320 points stand in for it. After a
    // change of text the placement uses the old height for one frame.
    const float height = before != nullptr && before->Size.y > 0.f ? before->Size.y : pt(320.f);
    const Box window{vp->Pos.x, vp->Pos.y, vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y};
    // The box is grown by the glow's reach as well, so the card also keeps off the rings around
    // the controls where there is room.
    const Box at = place_card(window, width, height, pt(kCardMarginPt),
                              avoid ? std::optional<Box>(avoid->grown(pt(kGlowPt))) : std::nullopt);
    ImGui::SetNextWindowPos(ImVec2(at.x0, at.y0), ImGuiCond_Always, ImVec2(0.f, 0.f));
    // Equal lower and upper widths fix the width, while the height is free to follow the text.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.f), ImVec2(width, FLT_MAX));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pad, pad));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, pt(8.f, 8.f));
    // ImGui's own background would be drawn before the veil and end up beneath it, so it is
    // switched off and the panel is filled by hand further down.
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing;
    ImGui::Begin("##lesson_card", nullptr, flags);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The veil belongs to this window's layer, under the card but over the panels; it takes no input.
    dl->PushClipRectFullScreen();
    // The list and the tours dim the window. A running challenge draws no veil, so the sound's
    // controls stay bright, and just rings the free ones.
    if (!s.match.active)
        draw_veil(app, dl, hole);
    else if (running != nullptr)
        for (const Unlocked& u : running->unlocked)
            if (const Spot* spot = app.find_spot(key_name(u.key)))
                draw_rings(app, dl, Box{spot->min.x, spot->min.y, spot->max.x, spot->max.y}.grown(pt(2.f)));
    // Filled after the veil in the same draw list, so the card covers it. It also has to come
    // before the body, or it would hide the text and buttons.
    const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
    dl->AddRectFilled(wp, ImVec2(wp.x + ws.x, wp.y + ws.y), app.pal.panel, pt(14.f));
    dl->AddRect(wp, ImVec2(wp.x + ws.x, wp.y + ws.y), app.pal.line, pt(14.f), 0, pt(1.f));
    dl->PopClipRect();
    Action action = Action::none;
    MatchCardAction match_action;
    if (matching)
        match_action = draw_match_card(app, width - 2.f * pad);
    else
        action = draw_tour_body(app, width - 2.f * pad);
    ImGui::End();
    ImGui::PopStyleVar(2);
    // Repeated every frame, because a click on a panel can raise that panel above the card and its
    // veil.
    ImGui::BringWindowToDisplayFront(ImGui::FindWindowByName("##lesson_card"));

    // A match card's actions are handled here and return, so the tour's actions below cannot run
    // on the same frame.
    if (matching) {
        apply_match_action(app, match_action);
        if (match_action.kind == MatchCardAction::Kind::close) close_card(app);
        return;
    }
    // Buttons act after the card is drawn, and only on a running lesson.
    const LessonHost host = lesson_host(app);
    // The guards on the moving actions matter because they work on the current step, which means
    // nothing while the list is showing.
    switch (action) {
        case Action::back: if (s.lesson_open && !s.lesson_picking) lesson_back(s, host); break;
        case Action::replay: if (s.lesson_open && !s.lesson_picking) lesson_replay(s, host); break;
        case Action::next: if (s.lesson_open && !s.lesson_picking) lesson_next(s, host); break;
        case Action::exit: close_card(app); break;
        case Action::challenge:
            if (const auto n = lesson_challenge(std::min<std::size_t>(s.lesson, LESSONS.size() - 1))) {
                // Ends the lesson's demonstration first, so its remaining notes do not sound over
                // the challenge. The lesson itself stays open underneath, with its step unchanged.
                clear_lesson_demo(s, host);
                s.spotlight.reset();
                // The lesson is recorded as the challenge's origin only if start_match reports
                // success.
                if (start_match(s.match, app.doc, *n, app.now)) s.match.from_lesson = s.lesson;
            }
            break;
        case Action::none: break;
    }
}

}  // namespace tessaphon::ui
