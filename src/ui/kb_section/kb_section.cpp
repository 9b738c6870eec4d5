// The keyboard and performance section: typing keys, the demo riff, the keyboard card pinned to the
// window's bottom, the performance card and the floating help text.
#include "ui/kb_section/kb_section.h"

#include <algorithm>

#include <GLFW/glfw3.h>
#include <imgui_internal.h>

#include "ui/frame/frame.h"
#include "ui/kb_section/kb_rows.h"
#include "ui/kb_section/kb_widgets.h"
#include "ui/style/fonts.h"
#include "ui/widgets/card.h"
#include "ui/widgets/floating_panel.h"
#include "ui/widgets/interact.h"

namespace tessaphon::ui {

// Turns typing keys and the demo riff into engine commands and lays out the keyboard and
// performance cards. Both note sources go through the player in app.kb.play, which fills a list of
// events that is then queued in order. The sequencer and arpeggiator switches change the frame's
// flag and queue the matching command together. draw_kb_section() leaves the card's top in
// app.kb.card_top, which draw_kb_help() needs to place its panel.
void send_notes(Frame& app, const NoteEvents& events) {
    for (const NoteEvent& e : events) app.send(e.down ? Cmd::key_down(e.note, 1.0f) : Cmd::key_up(e.note));
}

// The arpeggiator's off command is queued ahead of the sequencer's on. Switching off touches only
// the sequencer.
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

// ImGui keeps this count after the button is released, so the test works for clicks reported on
// press or on release.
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
        // Events are passed on even when the flag is false, so the player still sees releases.
        // Ctrl+Z gives false; Shift with Caps Lock gives true unless a text field has the keys.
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

namespace {
constexpr float kCardTop = 12.f, kCardBottom = 12.f, kBlockWidth = 470.f, kBlockGap = 16.f;  // points
}  // namespace

// Has to add up the same paddings and block height that draw_kb_section() uses, or the space set
// aside would not fit the card.
float kb_section_height() { return pt(kCardTop) + transport_block_height() + pt(kCardBottom); }

void draw_kb_section(Frame& app, float width) {
    const Palette& pal = app.pal;
    const Card card = begin_card("kb-section", width, kCardTop);
    const float inner = width - pt(32.f);
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // At one pixel per point, an inner width of 968 gives a block of 435.6 and leaves 516.4 for
    // the keys; from about 1045 up the block stays at 470.
    const float block = std::min(pt(kBlockWidth), inner * 0.45f);
    transport_block(app, block);
    ImGui::SetCursorScreenPos(ImVec2(origin.x + block + pt(kBlockGap), origin.y));
    onscreen_keyboard(app, inner - block - pt(kBlockGap), transport_block_height());
    end_card(card, kCardBottom, pal);
    app.kb.card_top = card.origin.y;
}

void draw_perform_section(Frame& app, float width) {
    const Palette& pal = app.pal;
    const Card card = begin_card("perform-section", width, 12.f);
    const float inner = width - pt(32.f);
    const float gap = pt(6.f);
    auto divider = [&] {
        ImGui::Dummy(ImVec2(0.f, gap));
        hairline(pal, inner);
        ImGui::Dummy(ImVec2(0.f, gap));
    };
    arp_row(app, inner);
    divider();
    perform_row(app, inner);
    divider();
    seq_row(app, inner);
    end_card(card, 12.f, pal);
}

void draw_kb_help(Frame& app) {
    // card_top is 0 until the keyboard card has been drawn once, so before that there is nothing
    // to anchor to.
    if (!app.kb.help_open || app.kb.card_top <= 0.f) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float width = std::min(vp->WorkSize.x - pt(64.f), pt(720.f));
    begin_floating_panel("##kb-help", app.pal, ImVec2(vp->WorkPos.x + pt(32.f), app.kb.card_top - pt(8.f)), ImVec2(0.f, 1.f), width,
                         false, ImGuiWindowFlags_NoFocusOnAppearing);
    help_text(app, width - pt(32.f));
    const PanelRect help = end_floating_panel();
    app.spot("#help-text", help.min, help.max);
}

}  // namespace tessaphon::ui
