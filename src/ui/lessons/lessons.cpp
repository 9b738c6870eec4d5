// Guided lessons in the window: the window's side of the steps, the veil with its spotlight and the card.
#include "ui/lessons/lessons.h"

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <string>

#include "clock/voice_tag.h"
#include "state/presets.h"
#include "ui/frame/frame.h"
#include "ui/lessons/lesson_runner.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/viz/viz_draw.h"
#include "ui/widgets/interact.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {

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
    h.note_on = [&app](std::uint8_t note) { app.send(Cmd::note_on(make_tag(TagKind::Demo, note), note, 1.0f)); };
    h.note_off = [&app](std::uint8_t note) { app.send(Cmd::note_off(make_tag(TagKind::Demo, note))); };
    return h;
}

namespace {

bool escape_pressed(const Frame& app) {
    return std::any_of(app.key_events.begin(), app.key_events.end(),
                       [](const KeyEvent& e) { return e.key == GLFW_KEY_ESCAPE && e.action == GLFW_PRESS; });
}

// The body text of the card: 12 points with a line height of 18.6.
void lesson_text(const Palette& pal, std::string_view text, float width) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = draw_words(ImGui::GetWindowDrawList(), at, width, text, pal, pt(18.6f));
    ImGui::Dummy(ImVec2(width, h));
}

void draw_veil(Frame& app, ImDrawList* dl) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const Box window{vp->Pos.x, vp->Pos.y, vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y};
    const std::optional<Box> hole = spotlight_hole(app.lesson, [&app](std::string_view key) -> std::optional<Box> {
        const Spot* s = app.find_spot(key);
        if (s == nullptr) return std::nullopt;
        return Box{s->min.x, s->min.y, s->max.x, s->max.y};
    });
    const ImU32 veil = with_alpha(app.pal.ink, app.pal.dark ? 140 : 115);
    for (const Box& b : veil_boxes(window, hole)) dl->AddRectFilled(ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1), veil);
    if (!hole) return;
    const ImU32 glow = app.pal.accents[1];
    struct Ring {
        float grow, radius, stroke, strength;
    };
    for (const Ring r : {Ring{9.f, 14.f, 8.f, 0.12f}, Ring{4.f, 12.f, 6.f, 0.35f}, Ring{0.f, 10.f, 3.f, 1.f}}) {
        const Box b = hole->grown(pt(r.grow));
        dl->AddRect(ImVec2(b.x0, b.y0), ImVec2(b.x1, b.y1), fade(glow, r.strength), pt(r.radius), 0, pt(r.stroke));
    }
}

// What snprintf wrote into buf (it reports the untruncated length, or a negative one on error).
template <std::size_t N>
std::string_view text_of(const char (&buf)[N], int written) {
    return std::string_view(buf, static_cast<std::size_t>(std::clamp(written, 0, static_cast<int>(N) - 1)));
}

float pill_w(std::string_view label) { return mono_galley(mono(10.f, 0.06f), label).x + pt(24.f); }

// One full-width lesson button: the number in grey and the title.
bool lesson_button(const Frame& app, std::size_t i, float width) {
    ImGui::PushID(static_cast<int>(i));
    const ItemState item = interactive_item(ImGui::GetID("lesson"), ImVec2(width, pt(30.f)));
    ImGui::PopID();
    if (item.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(item.min, item.max, live(app.pal.card), pt(8.f));
    dl->AddRect(item.min, item.max, live(item.hovered ? app.pal.dim : app.pal.line), pt(8.f), 0, pt(1.f));
    const TextStyle big = mono(14.f);
    const float ty = item.min.y + (pt(30.f) - mono_galley(big, "1").y) * 0.5f;
    draw_text(dl, ImVec2(item.min.x + pt(12.f), ty), app.pal.dim, big, std::to_string(i + 1));
    draw_text(dl, ImVec2(item.min.x + pt(36.f), ty), app.pal.text, big, LESSONS[i].title);
    return item.clicked;
}

enum class Action { none, back, next, exit, replay };

Action draw_card_body(Frame& app, float inner) {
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
                choose_lesson(s, lesson_host(app), i);
                return Action::none;
            }
        }
        return pill_ex("CLOSE", false, std::nullopt, pal) ? Action::exit : Action::none;
    }
    const Lesson& lesson = current_lesson(s);
    const std::size_t step = std::min(s.lesson_step, lesson.steps.size() - 1);
    char heading[128];
    const int heading_n = std::snprintf(heading, sizeof heading, "LESSON %zu: %.*s",
                                        std::min<std::size_t>(s.lesson, 4) + 1, static_cast<int>(lesson.title.size()),
                                        lesson.title.data());
    wrapped_item(mono(14.f), pal.text, text_of(heading, heading_n), inner);
    lesson_text(pal, current_step(s).text, inner);
    bool replay = false;
    if (!current_step(s).demo.empty()) {
        ImGui::Dummy(ImVec2(0.f, pt(4.f)));
        replay = pill_ex("PLAY AGAIN", false, std::nullopt, pal);
    }
    ImGui::Dummy(ImVec2(0.f, pt(12.f) - ImGui::GetStyle().ItemSpacing.y));

    const bool last = step + 1 >= lesson.steps.size();
    char counter_buf[32];
    const std::string_view counter = text_of(
        counter_buf, std::snprintf(counter_buf, sizeof counter_buf, "STEP %zu OF %zu", step + 1, lesson.steps.size()));
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const float row_h = mono_galley(mono(10.f), "S").y + pt(14.f);
    const float gap = pt(6.f);
    const std::string_view next_label = last ? "DONE" : "NEXT";
    // Right-aligned from the right edge: EXIT, then NEXT (DONE), then BACK.
    float x = row.x + inner - pill_w("EXIT");
    Action action = Action::none;
    ImGui::SetCursorScreenPos(ImVec2(x, row.y));
    if (pill_ex("EXIT", false, std::nullopt, pal)) action = Action::exit;
    x -= gap + pill_w(next_label);
    ImGui::SetCursorScreenPos(ImVec2(x, row.y));
    if (pill_ex(next_label, true, pal.accents[0], pal)) action = Action::next;
    x -= gap + pill_w("BACK");
    ImGui::SetCursorScreenPos(ImVec2(x, row.y));
    ImGui::BeginDisabled(step == 0);
    if (pill_ex("BACK", false, std::nullopt, pal)) action = Action::back;
    ImGui::EndDisabled();
    const float th = mono_galley(mono(9.f, 0.1f), counter).y;
    draw_text(ImGui::GetWindowDrawList(), ImVec2(row.x, row.y + (row_h - th) * 0.5f), pal.dim, mono(9.f, 0.1f),
              counter);
    ImGui::SetCursorScreenPos(row);
    ImGui::Dummy(ImVec2(inner, row_h));
    return action == Action::none && replay ? Action::replay : action;
}

}  // namespace

void tick_lesson(Frame& app, double now_s) {
    if (app.lesson.demo_notes.empty()) {
        app.lesson.last_now = now_s;  // nothing to start or stop: skip building the host
        return;
    }
    tick_lesson(app.lesson, lesson_host(app), now_s);
}

void draw_lessons(Frame& app) {
    LessonState& s = app.lesson;
    if (!s.lesson_open) return;
    if (escape_pressed(app)) {
        exit_lesson(s, lesson_host(app));
        return;
    }
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float width = std::min(vp->Size.x - pt(24.f), pt(360.f));
    const float pad = pt(16.f);
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x - pt(18.f), vp->Pos.y + vp->Size.y - pt(18.f)),
                            ImGuiCond_Always, ImVec2(1.f, 1.f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.f), ImVec2(width, FLT_MAX));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(pad, pad));
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, pt(8.f, 8.f));
    const ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize |
                                   ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoFocusOnAppearing;
    ImGui::Begin("##lesson_card", nullptr, flags);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The veil belongs to this window's layer, under the card but over the panels; it takes no input.
    dl->PushClipRectFullScreen();
    draw_veil(app, dl);
    const ImVec2 wp = ImGui::GetWindowPos(), ws = ImGui::GetWindowSize();
    dl->AddRectFilled(wp, ImVec2(wp.x + ws.x, wp.y + ws.y), app.pal.panel, pt(14.f));
    dl->AddRect(wp, ImVec2(wp.x + ws.x, wp.y + ws.y), app.pal.line, pt(14.f), 0, pt(1.f));
    dl->PopClipRect();
    const Action action = draw_card_body(app, width - 2.f * pad);
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::BringWindowToDisplayFront(ImGui::FindWindowByName("##lesson_card"));

    // Buttons act after the card is drawn, and only on a running lesson.
    const LessonHost host = lesson_host(app);
    switch (action) {
        case Action::back: if (s.lesson_open && !s.lesson_picking) lesson_back(s, host); break;
        case Action::replay: if (s.lesson_open && !s.lesson_picking) lesson_replay(s, host); break;
        case Action::next: if (s.lesson_open && !s.lesson_picking) lesson_next(s, host); break;
        case Action::exit: exit_lesson(s, host); break;
        case Action::none: break;
    }
}

}  // namespace tessaphon::ui
