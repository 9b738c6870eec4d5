// Card pieces: body text, pill widths, note names and the press-and-hold play button.
#include "ui/lessons/lesson_card_parts.h"

#include <cstdio>

#include "ui/frame/frame.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/viz/viz_draw.h"
#include "ui/widgets/interact.h"

namespace tessaphon::ui {

// Draws the small pieces of a lesson card and runs the button that sounds while it is held.
// hold_to_play starts notes through the key player, sends the resulting events to the engine and
// remembers the notes in app.lesson, from which release_card_notes stops them. The
// key_held_on_card flag links the two, so holding the button over many frames starts the notes
// once.
void lesson_text(const Palette& pal, std::string_view text, float width) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float h = draw_words(ImGui::GetWindowDrawList(), at, width, text, pal, pt(18.6f));
    ImGui::Dummy(ImVec2(width, h));
}

float pill_width(std::string_view label) { return mono_galley(mono(10.f, 0.06f), label).x + pt(24.f); }

std::string_view note_name(int note, std::array<char, 8>& buf) noexcept {
    static constexpr const char* kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Clamping to 0..127 keeps the longest name, "C#-1", well within the 8 byte buffer, so the
    // length snprintf reports is the length stored. Note 200 is treated as 127 and gives "G9". The
    // returned view points into the caller's buffer.
    const int n = note < 0 ? 0 : note > 127 ? 127 : note;
    const int written = std::snprintf(buf.data(), buf.size(), "%s%d", kNames[n % 12], n / 12 - 1);
    return std::string_view(buf.data(), written < 0 ? 0 : static_cast<std::size_t>(written));
}

void hold_to_play(Frame& app, std::string_view label, const std::uint8_t* notes, std::size_t count) {
    const ImVec2 size(pill_width(label), mono_galley(mono(10.f), "S").y + pt(14.f));
    const ItemState item = interactive_item(ImGui::GetID("##card_hold"), size);
    LessonState& s = app.lesson;
    const bool down = item.held && !item.disabled;
    // Acts on the change from up to down. An empty chord is refused here, which also protects the
    // read of notes[0] below.
    if (down && !s.key_held_on_card && count > 0) {
        NoteEvents out;
        for (std::size_t i = 0; i < count; ++i) app.kb.play.start(notes[i], out);
        for (const NoteEvent& e : out) app.send(e.down ? Cmd::key_down(e.note, 1.0f) : Cmd::key_up(e.note));
        s.card_note = notes[0];
        s.card_notes = static_cast<std::uint8_t>(count);
        for (std::size_t i = 0; i < count && i < s.card_chord.size(); ++i) s.card_chord[i] = notes[i];
        s.key_held_on_card = true;
    } else if (!down && s.key_held_on_card) {
        release_card_notes(app);
    }
    const Palette& pal = app.pal;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float r = pt(8.f);
    dl->AddRectFilled(item.min, item.max, live(down ? pal.accents[3] : pal.card), r);
    dl->AddRect(item.min, item.max, live(item.hovered || down ? pal.accents[3] : pal.line), r, 0, pt(1.f));
    const ImVec2 ts = mono_galley(mono(10.f, 0.06f), label);
    draw_text(dl, ImVec2(item.min.x + (size.x - ts.x) * 0.5f, item.min.y + (size.y - ts.y) * 0.5f),
              down ? pal.bg : pal.text, mono(10.f, 0.06f), label);
    if (item.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

void release_card_notes(Frame& app) {
    LessonState& s = app.lesson;
    // Makes a call with nothing held do nothing, so a closing card can call this without checking
    // first.
    if (!s.key_held_on_card) return;
    NoteEvents out;
    for (std::size_t i = 0; i < s.card_notes && i < s.card_chord.size(); ++i) app.kb.play.stop(s.card_chord[i], out);
    for (const NoteEvent& e : out) app.send(e.down ? Cmd::key_down(e.note, 1.0f) : Cmd::key_up(e.note));
    s.key_held_on_card = false;
}

}  // namespace tessaphon::ui
