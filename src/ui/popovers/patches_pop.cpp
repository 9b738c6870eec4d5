// MY PATCHES: name and save, copy a code, the library list, export and import.
#include <algorithm>
#include <string>

#include <imgui.h>
#include <imgui_stdlib.h>

#include "state/library_file.h"
#include "state/user_patches.h"
#include "state/utf8.h"
#include "ui/frame/frame.h"
#include "ui/popovers/patch_actions.h"
#include "ui/popovers/popovers.h"
#include "ui/style/text.h"
#include "ui/widgets/selectors.h"

namespace tessaphon::ui {
namespace {

// Lays out the patch manager from top to bottom and passes each press to the functions of
// patch_actions, which keep their state in app.pop. The order of drawing matters: a block drawn
// after a control sees its effect in the same frame, so the status caption comes last. In the
// list, presses are only noted while rows are drawn and acted on after the loop, because a delete
// changes the list being walked.
float pill_w(std::string_view label) { return mono_galley(mono(10.f, 0.06f), label).x + pt(24.f); }
float pill_h() { return mono_galley(mono(10.f, 0.06f), "D").y + pt(14.f); }

void gap(float points) { ImGui::Dummy(ImVec2(0.f, pt(points))); }

// Keeps the name field at 24 characters, pasted text included.
int limit_name(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit) return 0;
    const std::string_view text(data->Buf, static_cast<std::size_t>(data->BufTextLen));
    // Counted in characters but measured in bytes, which is what DeleteChars takes; utf8_prefix
    // keeps the cut from splitting a character.
    const std::size_t keep = utf8_prefix(text, kPatchNameChars).size();
    if (keep < text.size()) data->DeleteChars(static_cast<int>(keep), static_cast<int>(text.size() - keep));
    return 0;
}

void name_row(Frame& app, float width) {
    const Palette& pal = app.pal;
    ImGui::PushFont(font(Family::mono, 11.f));
    // The vertical padding makes the field as tall as the pill beside it. pt() scales its
    // arguments, so the padding, already in pixels, is divided by ui_scale() first.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, pt(8.f, (pill_h() - ImGui::GetFontSize()) * 0.5f / ui_scale()));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, pal.card);
    ImGui::PushStyleColor(ImGuiCol_Border, pal.line);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, pt(1.f));
    ImGui::SetNextItemWidth(width - pt(70.f));
    const bool entered = ImGui::InputTextWithHint("##patch-name", "name this patch", &app.pop.name_edit,
                                                  ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
                                                  limit_name);
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor(2);
    ImGui::PopFont();
    ImGui::SameLine(0.f, pt(8.f));
    // Asked after the field has handled this frame's typing, so a changed name turns SURE? back
    // into SAVE at once.
    const bool sure = save_confirming(app);
    // The pill stands first in the condition because || stops early: with entered in front, the
    // pill would not be drawn in the frame Enter is pressed.
    if (pill_ex(sure ? "SURE?" : "SAVE", sure, sure ? std::optional<ImU32>(pal.red) : std::nullopt, pal) || entered)
        save_current_patch(app);
    if (sure) tooltip("Replace the saved patch of this name");
}

// Trouble with the library file, until the user says GOT IT.
void notice_box(Frame& app, float width) {
    if (app.pop.notice.empty()) return;
    wrapped_item(sans(10.5f), app.pal.red, app.pop.notice, width, pt(15.2f));
    gap(6.f);
    if (pill_ex("GOT IT", false, std::nullopt, app.pal)) acknowledge_notice(app);
    gap(4.f);
}

void library_list(Frame& app, float width) {
    const Palette& pal = app.pal;
    notice_box(app, width);
    if (app.user_patches.empty()) {
        // An empty list means "nothing saved" only once the store has loaded. After trouble with
        // the file, the notice above already explains the emptiness, so no caption is added.
        if (app.pop.library && !app.pop.library->loaded())
            cap_label(app, "Reading your patches from " + library_display_path() + "...", width);
        else if (app.pop.notice.empty())
            cap_label(app, "Nothing saved yet. Name the current sound and hit SAVE.", width);
        return;
    }
    const float row_h = std::max(pt(24.f), pill_h());
    const float row_gap = pt(6.f);
    // The area grows with the list up to 240 points, then scrolls. With rows of 24 points and gaps
    // of 6, eight entries fill it exactly and a ninth scrolls.
    const float content = static_cast<float>(app.user_patches.size()) * (row_h + row_gap);
    ImGui::BeginChild("##patch-list", ImVec2(width, std::min(content, pt(240.f))), false);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(pt(8.f), row_gap));
    std::optional<std::size_t> load, del;
    const float list_w = ImGui::GetContentRegionAvail().x;
    for (std::size_t i = 0; i < app.user_patches.size(); ++i) {
        // Each row reuses the "##entry" label, so the index is pushed to keep the rows' widget IDs
        // apart.
        ImGui::PushID(static_cast<int>(i));
        const std::string& name = app.user_patches[i].name;
        const bool current = name == app.doc.name();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        ImGui::PushStyleColor(ImGuiCol_Button, current ? with_alpha(pal.accents[0], 46) : pal.card);
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, current ? with_alpha(pal.accents[0], 64) : pal.faint);
        ImGui::PushStyleColor(ImGuiCol_ButtonActive, with_alpha(pal.accents[0], 80));
        ImGui::PushStyleColor(ImGuiCol_Border, current ? pal.accents[0] : pal.line);
        ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, pt(1.f));
        // Room for the wider of the two labels, so SURE? is never cut off.
        const ImVec2 size(list_w - std::max(pt(52.f), pt(8.f) + pill_w("SURE?")), row_h);
        if (ImGui::Button("##entry", size)) load = i;
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Load this patch");
        ImGui::PopStyleVar();
        ImGui::PopStyleColor(4);
        // The name is drawn by hand: a name may hold "##", which the toolkit would hide.
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const TextStyle style = mono(11.f);
        // A long name is cut 6 points before the button's edge instead of running under the DEL
        // pill.
        dl->PushClipRect(at, ImVec2(at.x + size.x - pt(6.f), at.y + size.y), true);
        draw_text(dl, ImVec2(at.x + pt(10.f), at.y + (size.y - mono_galley(style, "N").y) * 0.5f), pal.text, style, name);
        dl->PopClipRect();
        ImGui::SameLine(0.f, pt(8.f));
        const bool sure = delete_confirming(app, i);
        if (pill_ex(sure ? "SURE?" : "DEL", sure, sure ? std::optional<ImU32>(pal.red) : std::nullopt, pal)) del = i;
        tooltip("Delete this patch");
        ImGui::PopID();
    }
    ImGui::PopStyleVar();
    ImGui::EndChild();
    // Runs after the rows, so each one was drawn from the same state, and before the presses, so a
    // new question is not touched.
    expire_delete(app);
    // Both indices refer to the list as drawn. Loading leaves the list alone, so it can go before
    // the delete, which shifts later entries.
    if (load) load_user_patch(app, *load);
    if (del) press_delete(app, *del);
}

void export_box(Frame& app, float width) {
    gap(10.f);
    ImGui::PushFont(font(Family::mono, 11.f));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, app.pal.card);
    ImGui::PushStyleColor(ImGuiCol_Border, app.pal.line);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, pt(1.f));
    // Six text lines plus the frame's padding above and below; it is computed while the mono font
    // is still pushed, since the line height depends on it.
    const float rows = 6.f * ImGui::GetTextLineHeight() + 2.f * ImGui::GetStyle().FramePadding.y;
    ImGui::InputTextMultiline("##export", &app.pop.export_text, ImVec2(width, rows));
    ImGui::PopStyleVar();
    ImGui::PopStyleColor(2);
    ImGui::PopFont();
    gap(10.f);
    const ImVec2 row = ImGui::GetCursorScreenPos();
    if (pill_ex("APPLY JSON", false, std::nullopt, app.pal)) apply_json(app);
    const float used = pill_w("APPLY JSON") + pt(10.f);
    // The pill moved the cursor to the next line, so the caption is placed back on the pill's row,
    // 10 points to its right.
    ImGui::SetCursorScreenPos(ImVec2(row.x + used, row.y));
    cap_label(app, "Copy this text to back up or share patches, or paste a patch list and apply.", width - used);
}

}  // namespace

void draw_patches_pop(Frame& app, float width) {
    const Palette& pal = app.pal;
    text_item(kHeading, pal.text, "MY PATCHES");
    gap(10.f);
    name_row(app, width);

    gap(10.f);
    const ImVec2 row = ImGui::GetCursorScreenPos();
    if (pill_ex("COPY CODE", false, std::nullopt, pal)) copy_code(app);
    tooltip("Packs the current sound into a patch code, no save needed.");
    const float used = pill_w("COPY CODE") + pt(10.f);
    ImGui::SetCursorScreenPos(ImVec2(row.x + used, row.y + pt(1.f)));
    cap_label(app, "Packs the current sound into a code, no save needed.", width - used);
    // The caption may wrap to more lines than the pill is tall or stay shorter, so the next block
    // starts below whichever ends lower.
    ImGui::SetCursorScreenPos(ImVec2(row.x, std::max(ImGui::GetCursorScreenPos().y, row.y + pill_h())));

    gap(10.f);
    library_list(app, width);

    // Checked after COPY CODE, so a failed copy that opens the box shows it in the same frame.
    if (app.pop.export_open) export_box(app, width);

    gap(10.f);
    const ImVec2 last = ImGui::GetCursorScreenPos();
    // The box was handled above, so a press here shows or hides it from the next frame on.
    if (pill_ex("EXPORT / IMPORT", app.pop.export_open, std::nullopt, pal)) toggle_export(app);
    // Right-aligned by subtracting the pill's own width: its label plus 24 points.
    ImGui::SetCursorScreenPos(ImVec2(last.x + width - pill_w("CLOSE"), last.y));
    if (pill_ex("CLOSE", false, std::nullopt, pal)) app.popover = 0;

    gap(10.f);
    cap_label(app, app.pop.status, width);
}

}  // namespace tessaphon::ui
