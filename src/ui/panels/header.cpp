// The header row: title, mode, preset menu, popover pills, theme, mute and output level.
#include <algorithm>
#include <array>
#include <random>

#include "audio_io/audio.h"
#include "state/presets.h"
#include "ui/frame/frame.h"
#include "ui/panels/control_table.h"
#include "ui/patch/compare_text.h"
#include "ui/panels/panels.h"
#include "ui/popovers/patch_actions.h"
#include "ui/popovers/popovers.h"
#include "ui/style/fonts.h"
#include "ui/style/text.h"
#include "ui/widgets/greyed.h"
#include "ui/widgets/interact.h"
#include "ui/widgets/knob.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {

namespace {

// Draws the header from left to right and applies the clicks made in it. For each control
// draw_header asks Flow for a place, using a width measured beforehand, draws the control, then
// calls advance() to read where it ended. Clicks go to the patch document, the popover number, the
// theme or the audio side. Measured widths must match what is drawn, or the row wraps in the wrong
// place. Controls also record their rectangles with app.spot.
constexpr std::array<std::string_view, 3> kModeSeg = {"FM", "AM", "FM+AM"};
// Same order as kModeSeg, kModeSpots and the numbers from mode_index; the clicked segment's index
// picks the value stored under "mode".
constexpr std::array<std::string_view, 3> kModeValues = {"fm", "am", "both"};
// The index is cast straight to Theme and back, so this order must be that of the enum's values.
constexpr std::array<std::string_view, 3> kThemeSeg = {"LIGHT", "DARK", "AUTO"};
// Names under which the header's buttons are recorded with the controls' rectangles.
constexpr std::array<std::string_view, 3> kModeSpots = {"#mode-fm", "#mode-am", "#mode-both"};
constexpr std::array<std::string_view, 3> kThemeSpots = {"#theme-light", "#theme-dark", "#theme-auto"};
constexpr float kPresetWidth = 160.f;  // points; the menu list shows long names whole
// The title's lettering (spaced out), measured with the same style it is drawn in.
constexpr TextStyle kTitle{Family::mono, 17.f, 0.08f};
constexpr std::string_view kSubtitle = "dual modulation synthesizer. FM wiggles pitch, AM wiggles volume.";

// Left-to-right placement that wraps to a new line when an item does not fit; every item is
// centred vertically on its line.
struct Flow {
    // In pixels: the row's edges, the top and height of the current line, the space after an item
    // and where the next one starts.
    float left, right, y, line_h, gap, x;
    void place(float w, float h) {
        // An item at the left edge is not wrapped, so one wider than the row is placed there
        // instead of leaving an empty line.
        if (x > left && x + w > right) {
            x = left;
            y += line_h + pt(8.f);
        }
        ImGui::SetCursorScreenPos(ImVec2(x, y + (line_h - h) * 0.5f));
    }
    // Reads the last toolkit item, so it must come right after the control and before another item
    // is made.
    void advance() { x = ImGui::GetItemRectMax().x + gap; }
    float bottom() const { return y + line_h; }
};

// The longest start of `text` that fits `width` pixels with "..." after it, or all of it.
std::string_view fitted(const TextStyle& style, std::string_view text, float width, bool& cut) {
    cut = mono_galley(style, text).x > width;
    if (!cut) return text;
    // The dots' width is set aside first; when not even they fit, room is negative and the result
    // is empty.
    const float room = width - mono_galley(style, "...").x;
    std::size_t n = text.size();
    // Each round shortens the text. For "audio device lost" n goes from 17 to 12 and then 5, the
    // places of its spaces, and from there letter by letter.
    while (n > 0 && mono_galley(style, text.substr(0, n)).x > room) {
        // Back to the previous space; within a word with no space before it, by whole characters.
        const std::size_t space = text.find_last_of(' ', n - 1);
        // A cut inside a UTF-8 character would leave a broken one at the end, so the loop below
        // steps back over continuation bytes, which start with the bits 10.
        n = space != std::string_view::npos ? space : n - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    return text.substr(0, n);
}

// TESSAPHON over the subtitle. While the audio device is lost, its message takes the subtitle's
// line in red (cut to the line with the whole text on hover), so the header keeps one row.
void title_block(Frame& app) {
    const Palette& pal = app.pal;
    const ImVec2 p = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 t = mono_galley(kTitle, "TESSAPHON");
    const ImVec2 s = mono_galley(sans(11.f), kSubtitle);
    draw_text(dl, p, pal.text, kTitle, "TESSAPHON");
    const ImVec2 line(p.x, p.y + t.y + pt(2.f));
    const float width = std::max(t.x, s.x);
    if (app.device_status.empty()) {
        draw_text(dl, line, pal.dim, sans(11.f), kSubtitle);
    } else {
        bool cut = false;
        const std::string_view shown = fitted(sans(11.f), app.device_status, width, cut);
        draw_text(dl, line, pal.red, sans(11.f), shown);
        const float shown_w = mono_galley(sans(11.f), shown).x;
        if (cut) draw_text(dl, ImVec2(line.x + shown_w, line.y), pal.red, sans(11.f), "...");
        const ImVec2 max(line.x + (cut ? width : shown_w), line.y + s.y);
        app.spot("#device-status", line, max);
    }
    // Text put on the draw list takes up no layout space; this item reserves it, with the same
    // size whether the subtitle or a message is shown, and gives flow.advance() something to
    // measure.
    ImGui::Dummy(ImVec2(width, t.y + pt(2.f) + s.y));
    if (!app.device_status.empty()) tooltip(app.device_status);
}

// Text other than "am" and "both" counts as FM, index 0.
std::size_t mode_index(const P& patch) {
    const std::string& mode = patch.str_(Key::mode);
    if (mode == "am") return 1;
    if (mode == "both") return 2;
    return 0;
}

float strip_width(std::span<const std::string_view> labels, bool large) {
    // Predicts what seg_strip will take up: with three large labels their text plus 4 + 3 · 30 =
    // 94 points, with small ones plus 4 + 3 · 20 = 64.
    const TextStyle style = mono(large ? 12.f : 9.5f, large ? 0.06f : 0.04f);
    float w = pt(4.f);
    for (auto l : labels) w += mono_galley(style, l).x + pt(large ? 28.f : 18.f) + pt(2.f);
    return w;
}

float pill_width(std::string_view label) { return mono_galley(mono(10.f, 0.06f), label).x + pt(24.f); }

// Preset names as C strings for the toolkit, made once.
const std::array<std::string, kPresetCount>& preset_names() {
    // The toolkit wants terminated strings; these live until the program ends, so their c_str()
    // pointers stay valid.
    static const std::array<std::string, kPresetCount> names = [] {
        std::array<std::string, kPresetCount> out;
        for (std::size_t i = 0; i < kPresetCount; ++i) out[i] = std::string(PRESETS[i].name);
        return out;
    }();
    return names;
}

void preset_menu(Frame& app) {
    const char* closed = app.doc.preset() ? preset_names()[*app.doc.preset()].c_str() : "Custom patch";
    ImGui::PushFont(font(Family::mono, 11.f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, pt(10.f, 6.f));
    ImGui::SetNextItemWidth(pt(kPresetWidth));
    if (ImGui::BeginCombo("##preset-select", closed, ImGuiComboFlags_HeightLarge)) {
        if (!app.user_patches.empty()) {
            ImGui::PushFont(font(Family::mono, 9.f));
            ImGui::TextDisabled("My Patches");
            ImGui::PopFont();
            // The pick is kept until the loop is done, because loading inside it could change
            // app.user_patches while it is being walked.
            std::optional<std::size_t> chosen;
            for (std::size_t i = 0; i < app.user_patches.size(); ++i) {
                // Numbers after the presets' own keep the two lists' ids apart, and two patches
                // with the same name still get different ids.
                ImGui::PushID(static_cast<int>(kPresetCount + i));
                if (ImGui::Selectable(app.user_patches[i].name.c_str(), false)) chosen = i;
                ImGui::PopID();
            }
            if (chosen) load_user_patch(app, *chosen);
        }
        std::string_view group;
        for (std::size_t i = 0; i < PRESETS.size(); ++i) {
            // A heading appears when the group name changes, so presets of a group must stand
            // together or it would be printed again.
            if (PRESETS[i].group != group) {
                group = PRESETS[i].group;
                ImGui::PushFont(font(Family::mono, 9.f));
                ImGui::TextDisabled("%.*s", static_cast<int>(group.size()), group.data());
                ImGui::PopFont();
            }
            ImGui::PushID(static_cast<int>(i));
            if (ImGui::Selectable(preset_names()[i].c_str(), app.doc.preset() == i)) app.doc.load_preset(i);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::PopStyleVar();
    ImGui::PopFont();
    tooltip("Preset");
}

// The master mute: a fully rounded outline in the state colour. After the audio device was
// lost the same button reconnects.
void audio_toggle(Frame& app) {
    const Palette& pal = app.pal;
    // A message in device_status is the sign of a lost device; it decides label, colour and what a
    // click does.
    const bool lost = !app.device_status.empty();
    const std::string_view label = lost ? "AUDIO LOST" : app.muted ? "AUDIO OFF" : "AUDIO ON";
    const TextStyle style = mono(9.f, 0.08f);
    const ImVec2 ts = mono_galley(style, label);
    // As wide as its longest label, so the volume knob beside it never moves.
    const float w = mono_galley(style, "AUDIO LOST").x + pt(22.f);
    const ItemState item = interactive_item(ImGui::GetID("audio-toggle"), ImVec2(w, ts.y + pt(10.f)));
    app.spot("#audio", item.min, item.max);
    const ImU32 state = lost ? pal.red : app.muted ? pal.dim : pal.accents[3];
    ImDrawList* dl = ImGui::GetWindowDrawList();
    if (item.held)
        dl->AddRectFilled(item.min, item.max, live(fade(state, 0.2f)), pt(20.f));
    else if (item.hovered)
        dl->AddRectFilled(item.min, item.max, live(fade(state, 0.1f)), pt(20.f));
    dl->AddRect(item.min, item.max, live(state), pt(20.f), 0, pt(1.f));
    draw_text(dl, ImVec2((item.min.x + item.max.x - ts.x) * 0.5f, (item.min.y + item.max.y - ts.y) * 0.5f), state, style,
              label);
    if (item.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    tooltip(lost ? "Reconnect to the audio device" : app.muted ? "Unmute the master output" : "Mute the master output");
    if (!item.clicked || item.disabled) return;
    if (lost && app.audio) {
        const std::string why = app.audio->reconnect();
        // Status and sample rate are read again whether or not the device came back; an empty
        // status gives the button its mute role again.
        app.device_status = app.audio->device_status();
        app.sample_rate = app.audio->sr();
        // An empty answer from reconnect() counts as success; otherwise the answer itself is the
        // message shown.
        app.set_status(why.empty() ? std::string("audio reconnected") : why, false);
        return;
    }
    app.muted = !app.muted;
    // The flag is flipped first, so the command carries the new state, the one the label shows
    // next.
    app.send(Cmd::flag(CmdKind::Mute, app.muted));
}

}  // namespace

namespace {

// A small pill drawn beside the title, outside the header's flow so the row keeps its height.
bool mini_pill(const char* id, std::string_view label, bool active, bool enabled, ImVec2& at, const Palette& pal) {
    const TextStyle style = mono(8.5f, 0.1f);
    const ImVec2 ts = mono_galley(style, label);
    const ImVec2 size(ts.x + pt(12.f), ts.y + pt(6.f));
    ImGui::SetCursorScreenPos(at);
    // The button is submitted even when disabled, so its rectangle can be recorded, but its press
    // is dropped.
    const bool pressed = ImGui::InvisibleButton(id, size) && enabled;
    const bool hot = enabled && ImGui::IsItemHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 max(at.x + size.x, at.y + size.y);
    dl->AddRectFilled(at, max, active ? pal.text : pal.card, size.y * 0.5f);
    dl->AddRect(at, max, hot ? pal.text : pal.line, size.y * 0.5f);
    draw_text(dl, ImVec2(at.x + pt(6.f), at.y + pt(3.f)), active ? pal.bg : enabled ? pal.text : pal.faint, style, label);
    // The position belongs to the caller and moves on, so the next pill starts 5 points after this
    // one.
    at.x = max.x + pt(5.f);
    return pressed;
}

// UNDO and REDO name the step they take back or again; COMPARE flips to the reference.
void history_pills(Frame& app, ImVec2 at) {
    const Palette& pal = app.pal;
    // Saved here and restored at the end, as these pills lie over the title block and must not
    // shift the header's cursor.
    const ImVec2 keep = ImGui::GetCursorScreenPos();
    // Null when there is nothing to take back, which greys the pill.
    const HistoryStep* back = app.doc.history().next_undo();
    const HistoryStep* again = app.doc.history().next_redo();
    if (mini_pill("##undo", "UNDO", false, back != nullptr, at, pal)) undo_step(app);
    app.spot("#undo", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (back != nullptr && ImGui::IsItemHovered()) tooltip("Undo " + step_text(*back) + " (Ctrl+Z)");
    if (mini_pill("##redo", "REDO", false, again != nullptr, at, pal)) redo_step(app);
    app.spot("#redo", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (again != nullptr && ImGui::IsItemHovered()) tooltip("Redo " + step_text(*again) + " (Ctrl+Shift+Z)");
    if (mini_pill("##compare", "COMPARE", app.doc.comparing(), true, at, pal)) toggle_compare(app);
    app.spot("#compare", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (ImGui::IsItemHovered()) {
        const std::string diff = compare_text(app.doc.reference(), app.doc.patch());
        tooltip(app.doc.comparing() ? "Hearing the patch as loaded or saved; press again for your edit (F2)"
                                    : diff.empty() ? std::string("Same as loaded or saved (F2)")
                                                   : "Your edit against the patch as loaded or saved (F2):\n" + diff);
    }
    ImGui::SetCursorScreenPos(keep);
}

}  // namespace

void draw_header(Frame& app, float width) {
    const Palette& pal = app.pal;
    const ImVec2 start = ImGui::GetCursorScreenPos();
    // Gaps of 9 points keep the whole row (title to volume) inside the 1240-point column.
    Flow flow{start.x, start.x + width, start.y, pt(40.f), pt(9.f), start.x};

    const float title_h = mono_galley(kTitle, "T").y + pt(2.f) + mono_galley(sans(11.f), "T").y;
    flow.place(mono_galley(sans(11.f), kSubtitle).x, title_h);
    title_block(app);
    flow.advance();
    // Comes after advance(), which would otherwise measure the last pill instead of the title
    // block.
    history_pills(app, ImVec2(start.x + mono_galley(kTitle, "TESSAPHON").x + pt(12.f), start.y));
    flow.x += pt(4.f);

    const float strip_h = mono_galley(mono(12.f), "F").y + pt(18.f);
    flow.place(strip_width(kModeSeg, true), strip_h);
    std::array<ImVec4, 3> mode_rects{};
    // A challenge that holds the mode fixed greys the strip, as its locked knobs, and it takes no click.
    const bool mode_locked = app.doc.locked(Key::mode);
    std::optional<std::size_t> m;
    {
        const Greyed greyed(mode_locked, kLockedAlpha);
        m = seg_strip("mode", kModeSeg, mode_index(app.doc.patch()), true, 0.f, pal, mode_rects);
    }
    // The lock is tested again here, so a click on the greyed strip cannot change the mode.
    if (m && !mode_locked) app.doc.set_str("mode", kModeValues[*m]);
    for (std::size_t i = 0; i < mode_rects.size(); ++i)
        app.spot(kModeSpots[i], ImVec2(mode_rects[i].x, mode_rects[i].y), ImVec2(mode_rects[i].z, mode_rects[i].w));
    flow.advance();

    // The 11 and 12 follow preset_menu: its font size and twice its 6-point vertical padding.
    flow.place(pt(kPresetWidth), pt(11.f) * 1.17f + pt(12.f));
    preset_menu(app);
    flow.advance();

    const float pill_h = mono_galley(mono(10.f), "D").y + pt(14.f);
    flow.place(pill_width("DESCRIBE"), pill_h);
    // One number holds the open popover, 2 for DESCRIBE, 1 for PATCHES and 0 for none, so opening
    // one closes the other and a second press shuts it.
    if (pill_ex("DESCRIBE", app.popover == 2, std::nullopt, pal)) app.popover = app.popover == 2 ? 0 : 2;
    app.spot("#describe", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("Why does this patch sound the way it does");
    flow.advance();
    flow.place(pill_width("PATCHES"), pill_h);
    if (pill_ex("PATCHES", app.popover == 1, std::nullopt, pal)) app.popover = app.popover == 1 ? 0 : 1;
    app.spot("#patches", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("Save and manage your own patches");
    flow.advance();
    flow.place(pill_width("SURPRISE"), pill_h);
    if (pill_ex("SURPRISE", false, std::nullopt, pal)) surprise(app);
    app.spot("#surprise", ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    tooltip("Random patch");
    flow.advance();

    flow.place(strip_width(kThemeSeg, false), mono_galley(mono(9.5f), "L").y + pt(12.f));
    std::array<ImVec4, 3> theme_rects{};
    if (const auto t = seg_strip("theme", kThemeSeg, static_cast<std::size_t>(app.theme), false, 0.f, pal, theme_rects))
        app.theme = static_cast<Theme>(*t);
    for (std::size_t i = 0; i < theme_rects.size(); ++i)
        app.spot(kThemeSpots[i], ImVec2(theme_rects[i].x, theme_rects[i].y), ImVec2(theme_rects[i].z, theme_rects[i].w));
    flow.advance();

    // Same sum as in audio_toggle, on the longest label; the two must change together.
    flow.place(mono_galley(mono(9.f, 0.08f), "AUDIO LOST").x + pt(22.f), mono_galley(mono(9.f), "A").y + pt(10.f));
    audio_toggle(app);
    flow.advance();

    // The key must name a continuous row in the control table, or label and knob are both left
    // out.
    if (const KnobSpec* volume = knob_spec_ext("volume")) {
        const float label_w = mono_galley(mono(8.5f, 0.14f), "OUTPUT").x;
        flow.place(label_w + pt(8.f) + pt(30.f + 9.f + 40.f), pt(34.f));
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // 17 is half the 34-point row, so the label is centred; the next move goes back to the
        // row's top for the knob.
        ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + pt(17.f) - mono_galley(mono(8.5f), "O").y * 0.5f));
        rlabel("OUTPUT", pal);
        ImGui::SetCursorScreenPos(ImVec2(ImGui::GetItemRectMax().x + pt(8.f), at.y));
        const KnobResult r = inline_knob(*volume, app.doc.patch().num(Key::volume), false, pal.text, 30.f, true, pal);
        app.spot(volume->key, r.min, r.max);
        if (r.value) app.set_param_num("volume", *r.value, true);
        flow.advance();
    }
    // The drawing moved the cursor freely, so it returns to the start and one item covers the
    // header's full height. After one wrap that is 40 + 8 + 40 = 88 points, and what follows
    // begins below it.
    ImGui::SetCursorScreenPos(start);
    ImGui::Dummy(ImVec2(width, flow.bottom() - start.y));
}

}  // namespace tessaphon::ui
