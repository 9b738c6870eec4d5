// The keyboard and performance section: typing keys, the demo riff, and the section frame.
#include "ui/kb_section/kb_section.h"

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include "ui/frame/frame.h"
#include "ui/kb_section/kb_rows.h"
#include "ui/kb_section/kb_widgets.h"
#include "ui/style/fonts.h"
#include "ui/widgets/card.h"
#include "ui/widgets/interact.h"

namespace tessaphon::ui {

void send_notes(Frame& app, const NoteEvents& events) {
    for (const NoteEvent& e : events) app.send(e.down ? Cmd::key_down(e.note, 1.0f) : Cmd::key_up(e.note));
}

void set_seq(Frame& app, bool on) {
    if (on && app.arp_on) {
        app.arp_on = false;
        app.send(Cmd::flag(CmdKind::Arp, false));
    }
    app.seq_on = on;
    app.send(Cmd::flag(CmdKind::Seq, on));
}

void set_arp(Frame& app, bool on) {
    if (on && app.seq_on) {
        app.seq_on = false;
        app.send(Cmd::flag(CmdKind::Seq, false));
    }
    app.arp_on = on;
    app.send(Cmd::flag(CmdKind::Arp, on));
}

bool single_click(bool clicked) { return clicked && ImGui::GetIO().MouseClickedLastCount[0] < 2; }

void handle_typing_keys(Frame& app) {
    // Caps Lock and Num Lock are states, not held modifiers.
    constexpr int kAllowed = GLFW_MOD_SHIFT | GLFW_MOD_CAPS_LOCK | GLFW_MOD_NUM_LOCK;
    const bool typing_text = ImGui::GetCurrentContext() != nullptr && ImGui::GetIO().WantTextInput;
    NoteEvents out;
    for (const KeyEvent& e : app.key_events) {
        const KeyAction action = e.action == GLFW_PRESS    ? KeyAction::Press
                                 : e.action == GLFW_REPEAT ? KeyAction::Repeat
                                                           : KeyAction::Release;
        app.kb.play.typing_key(e.key, action, !typing_text && (e.mods & ~kAllowed) == 0, out);
    }
    send_notes(app, out);
}

void tick_demo(Frame& app, double now_s) {
    NoteEvents out;
    app.kb.play.tick_demo(now_s, out);
    send_notes(app, out);
    if (auto said = app.kb.desktop.poll()) app.set_status(std::move(*said), false);
}

void draw_kb_section(Frame& app, float width) {
    const Palette& pal = app.pal;
    const Card card = begin_card("kb-section", width, 12.f);
    const float inner = width - pt(32.f);
    const float gap = pt(6.f);
    auto divider = [&] {
        ImGui::Dummy(ImVec2(0.f, gap));
        hairline(pal, inner);
        ImGui::Dummy(ImVec2(0.f, gap));
    };
    transport_row(app, inner);
    ImGui::Dummy(ImVec2(0.f, gap));
    help_row(app, inner);
    divider();
    arp_row(app, inner);
    divider();
    perform_row(app, inner);
    divider();
    seq_row(app, inner);
    ImGui::Dummy(ImVec2(0.f, gap + pt(4.f)));
    onscreen_keyboard(app, inner);
    end_card(card, 16.f, pal);
}

}  // namespace tessaphon::ui
