// Patch manager actions, describe texts and the library's start-up load.
#include "ui/popovers/patch_actions.h"

#include <string_view>
#include <utility>
#include <vector>

#include "state/codes.h"
#include "state/presets.h"
#include "state/user_patches.h"
#include "state/utf8.h"
#include "ui/frame/frame.h"
#include "ui/popovers/clipboard.h"

namespace tessaphon::ui {
namespace {

constexpr std::string_view kWriteWarning =
    "The patches file could not be written, so patches will not survive a restart. Use EXPORT to keep them as text.";
constexpr std::string_view kInProgress = "A patch in progress. Here is what shapes the sound right now:";

std::string location_text() {
    return "Saves the whole current sound, arp settings included, to " + library_display_path() + ".";
}

// Writes the library once and remembers the outcome; tells when an unreadable old file
// was kept under a new name by this very write.
bool write_library(Frame& app, std::string& kept_note) {
    PopState& pop = app.pop;
    const std::string kept_before = pop.library_file.kept_as;
    pop.last_write_ok = write_user_patches(pop.library_file, app.user_patches);
    if (pop.library_file.kept_as != kept_before)
        kept_note = " The old patches file could not be read, so it was kept as " + pop.library_file.kept_as + ".";
    return pop.last_write_ok;
}

void clear_delete(PopState& pop) {
    pop.delete_pending = false;
    pop.delete_index = 0;
    pop.delete_deadline = 0.0;
}

std::vector<std::pair<std::string, PVal>> raw_params(const PatchParams& params) {
    std::vector<std::pair<std::string, PVal>> out;
    out.reserve(params.size());
    for (const auto& [key, value] : params) out.emplace_back(std::string(key_name(key)), value);
    return out;
}

std::string current_name(const Frame& app) {
    if (app.doc.preset()) return std::string(PRESETS[*app.doc.preset()].name);
    return app.doc.name();
}

}  // namespace

void load_library(Frame& app) {
    LoadedLibrary loaded = load_user_patches();
    app.user_patches = std::move(loaded.patches);
    app.pop.library_file = std::move(loaded.file);
}

void sync_popover(Frame& app) {
    PopState& pop = app.pop;
    if (app.popover == pop.last_popover) return;
    pop.last_popover = app.popover;
    clear_delete(pop);
    if (app.popover != 1) return;
    pop.name_edit = std::string(utf8_prefix(current_name(app), kPatchNameChars));
    pop.status = pop.last_write_ok ? location_text() : std::string(kWriteWarning);
}

void save_current_patch(Frame& app) {
    PopState& pop = app.pop;
    std::string name(utf8_prefix(trim_unicode_space(pop.name_edit), kPatchNameChars));
    if (name.empty()) name = "Patch " + std::to_string(app.user_patches.size() + 1);
    save_user_patch(app.user_patches, user_patch_from(app.doc.patch(), name));
    std::string kept;
    pop.status = write_library(app, kept)
                     ? "Saved."
                     : "Saved for this session only: the patches file could not be written, use EXPORT to keep it.";
    pop.status += kept;
    app.doc.rename(name);
    app.doc.mark_saved();
    pop.name_edit = name;
}

void load_user_patch(Frame& app, std::size_t index) {
    if (index >= app.user_patches.size()) return;
    const UserPatch entry = app.user_patches[index];  // a copy: the load must not alias the library
    app.doc.apply_diff(entry.name, raw_params(entry.params));
}

bool delete_confirming(const Frame& app, std::size_t index) {
    const PopState& pop = app.pop;
    return pop.delete_pending && pop.delete_index == index && app.now < pop.delete_deadline;
}

void expire_delete(Frame& app) {
    if (app.pop.delete_pending && app.now >= app.pop.delete_deadline) clear_delete(app.pop);
}

// The window redraws every frame, so SURE? turns back into DEL at its deadline without
// any input; no separate repaint request is needed.
void press_delete(Frame& app, std::size_t index) {
    PopState& pop = app.pop;
    if (!delete_confirming(app, index)) {
        pop.delete_pending = true;
        pop.delete_index = index;
        pop.delete_deadline = app.now + kDeleteConfirmS;
        return;
    }
    clear_delete(pop);
    if (!delete_user_patch(app.user_patches, index)) return;
    std::string kept;
    write_library(app, kept);
    if (!kept.empty()) pop.status = kept.substr(1);
}

void copy_code(Frame& app) {
    PopState& pop = app.pop;
    std::string name = current_name(app);
    if (name.empty()) name = "Custom patch";
    name = std::string(utf8_prefix(name, kPatchNameChars));
    const std::string code = patch_to_code(app.doc.patch(), name);
    const bool copied = pop.clipboard ? pop.clipboard(code) : set_clipboard_text(code);
    if (copied) {
        pop.status = "Code copied. Anyone pasting it hears this exact sound.";
        return;
    }
    pop.status = "Copy the code from the box above, then send it to anyone.";
    pop.export_open = true;
    pop.export_text = code;
}

void toggle_export(Frame& app) {
    PopState& pop = app.pop;
    pop.export_open = !pop.export_open;
    if (pop.export_open) pop.export_text = patches_json(app.user_patches);
}

void apply_json(Frame& app) {
    PopState& pop = app.pop;
    const std::string_view text = trim_unicode_space(pop.export_text);
    if (const auto list = parse_patch_list(text)) {
        import_patch_list(app.user_patches, *list);
        std::string kept;
        write_library(app, kept);
        pop.status = "Imported " + std::to_string(list->size()) + (list->size() == 1 ? " patch." : " patches.") + kept;
        return;
    }
    if (const auto code = code_to_patch(text)) {
        app.doc.apply_diff(code->name + " (shared)", code_sound_entries(*code), "paste " + code->name);
        pop.status = "Loaded '" + code->name + "' from the code.";
        return;
    }
    pop.status = "That text is not a valid patch list.";
}

DescribeIntro describe_intro(const Frame& app) {
    if (app.doc.preset()) {
        const std::string_view name = PRESETS[*app.doc.preset()].name;
        const auto story = preset_story(name);
        return {std::string(name), story ? std::string(*story) : std::string(kInProgress)};
    }
    const auto story = preset_story(app.doc.name());
    if (!story) {
        for (const UserPatch& entry : app.user_patches)
            if (entry.name == app.doc.name())
                return {app.doc.name(), "Your saved patch. Here is what shapes the sound right now:"};
        return {"Custom patch", std::string(kInProgress)};
    }
    return {app.doc.name() + " (tweaked)",
            std::string(*story) + " You have moved knobs since loading it, so the ingredients below read the CURRENT sound."};
}

}  // namespace tessaphon::ui
