// The on-screen two-octave keyboard: 25 keys from the octave's low C, played by click and drag.
#include <algorithm>
#include <array>
#include <string>

#include "ui/frame/frame.h"
#include "ui/kb_section/kb_rows.h"
#include "ui/kb_section/keyboard_geometry.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/widgets/interact.h"

namespace tessaphon::ui {
namespace {

// Plays the synth from the pointer and paints the keys. Each frame the held pointer becomes a note
// or none, and a difference from kb.mouse_note yields stop and start events that go out together
// through send_notes. Painting follows the note update, so a newly pressed key lights up in the
// same frame.
ImU32 rgb(int r, int g, int b) { return IM_COL32(r, g, b, 255); }

}  // namespace

void onscreen_keyboard(Frame& app, float width, float height) {
    KbState& kb = app.kb;
    const Palette& pal = app.pal;
    const float w = std::max(width, pt(kKeyboardMinWidth)), h = height;
    const ItemState area = interactive_item(ImGui::GetID("keys"), ImVec2(w, h));
    app.spot("#keys", area.min, area.max);
    const int low = kb.play.low_note();

    // Pointer play: the key under a held pointer sounds; moving onto another key swaps notes.
    NoteEvents events;
    // Stays empty when the pointer is up or off the keys, so releasing and dragging away both end
    // the note through the comparison below.
    std::optional<int> under;
    if (area.held) {
        const ImVec2 m = ImGui::GetIO().MousePos;
        // Notes stop at 127: with low at 108, index 24 would be 132, so indices 19 to 24 share
        // note 127 and moving among them retriggers nothing.
        if (const auto index = keyboard_key_at(m.x - area.min.x, m.y - area.min.y, w, h))
            under = std::clamp(low + *index, 0, 127);
    }
    if (kb.mouse_note != under) {
        // The stored note is stopped, not one worked out again from low, so the right note ends
        // even if the octave moved during the press.
        if (kb.mouse_note) kb.play.stop(*kb.mouse_note, events);
        if (under) kb.play.start(*under, events);
        kb.mouse_note = under;
    }
    send_notes(app, events);

    auto lit = [&](int note) {
        return app.snap.note_held(note) || std::find(kb.play.held.begin(), kb.play.held.end(), note) != kb.play.held.end() ||
               kb.mouse_note == note;
    };
    const ImU32 white_lit = pal.dark ? rgb(0x9d, 0xc4, 0xa9) : rgb(0xdb, 0xe7, 0xdd);
    const ImU32 black_lit = pal.dark ? rgb(0x35, 0x60, 0x4a) : rgb(0x3f, 0x6b, 0x52);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const TextStyle label_style = mono(8.5f);
    auto box_min = [&](const Box& b) { return ImVec2(area.min.x + b.x0, area.min.y + b.y0); };
    auto box_max = [&](const Box& b) { return ImVec2(area.min.x + b.x1, area.min.y + b.y1); };

    for (int i = 0; i < kKeyboardNotes; ++i) {
        // White keys are painted first because the black keys overlap them.
        if (is_black_key(i)) continue;
        const Box b = keyboard_key_box(i, w, h);
        const int note = low + i;
        dl->AddRectFilled(box_min(b), box_max(b), live(lit(note) ? white_lit : pal.paper));
        if (b.x0 > 0.f) dl->AddLine(box_min(b), ImVec2(area.min.x + b.x0, area.max.y), live(pal.line), pt(1.f));
        // Each C is labelled by its octave: note 60 gives index 5, which is C4.
        if (note % 12 == 0) {
            static constexpr std::array<std::string_view, 12> kOctaves = {"C-1", "C0", "C1", "C2", "C3", "C4",
                                                                          "C5",  "C6", "C7", "C8", "C9", "C10"};
            const std::string_view name = kOctaves[static_cast<std::size_t>(std::clamp(note / 12, 0, 11))];
            const ImVec2 ts = mono_galley(label_style, name);
            draw_text(dl, ImVec2(area.min.x + (b.x0 + b.x1 - ts.x) * 0.5f, area.max.y - pt(10.f) - ts.y * 0.5f),
                      pal.dim, label_style, name);
        }
    }
    for (int i = 0; i < kKeyboardNotes; ++i) {
        if (!is_black_key(i)) continue;
        const Box b = keyboard_key_box(i, w, h);
        dl->AddRectFilled(box_min(b), box_max(b), live(lit(low + i) ? black_lit : pal.ink));
    }
    dl->AddRect(area.min, area.max, live(pal.line), 0.f, 0, pt(1.f));
}

}  // namespace tessaphon::ui
