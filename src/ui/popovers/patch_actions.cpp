// Patch manager actions, describe texts and the library's start-up load.
#include "ui/popovers/patch_actions.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "state/codes.h"
#include "state/library_file.h"
#include "state/presets.h"
#include "state/user_patches.h"
#include "state/utf8.h"
#include "ui/frame/frame.h"
#include "ui/popovers/clipboard.h"

namespace tessaphon::ui {
namespace {

// Carries out what the patch manager's controls ask for and words the results. An edit is applied
// to the window's own list at once, then submitted to the LibraryStore, and poll_library later
// takes the outcome, refreshes the list and replaces the interim status. PopState holds what spans
// frames: the name field, the SURE? deadlines, the notices and the text box. sync_popover and
// poll_library are meant to run every frame, while load_library has to come first for edits to
// reach the store.
constexpr std::string_view kWriteWarning =
    "The patches file could not be written, so patches will not survive a restart. Use EXPORT to keep them as text.";
constexpr std::string_view kInProgress = "A patch in progress. Here is what shapes the sound right now:";

std::string location_text() {
    return "Saves the whole current sound, arp settings included, to " + library_display_path() + ".";
}

std::string plural(std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

// The folder part of the display path. With no slash in it, rfind gives npos and the whole path is
// returned.
std::string library_folder_text() {
    const std::string path = library_display_path();
    return path.substr(0, path.rfind('/'));
}

// The manager's text and the status line's short form for trouble found reading the file.
void announce_trouble(PopState& pop, LibraryTrouble trouble, std::size_t dropped) {
    const std::string later = " Before the next change is saved, the whole file is kept beside it as "
                              "patches.json.unreadable-<date>, so nothing is lost; open " +
                              library_folder_text() + " in your file manager to look at it.";
    switch (trouble) {
        case LibraryTrouble::none: return;
        case LibraryTrouble::partly:
            pop.notice = plural(dropped, "entry", "entries") + " in your patches file could not be read and " +
                         (dropped == 1 ? "is" : "are") + " not listed." + later;
            pop.notice_line = "Patches file: " + plural(dropped, "entry", "entries") + " could not be read, see MY PATCHES";
            return;
        case LibraryTrouble::unreadable:
            pop.notice = "Your patches file could not be read, so the list starts empty." + later;
            pop.notice_line = "Patches file could not be read, see MY PATCHES";
            return;
        // The shared ending is left out here because it promises a kept copy of the file, while an
        // oversized file is not touched at all.
        case LibraryTrouble::too_big:
            pop.notice = "Your patches file is larger than " + std::string(kLibraryLimitText) +
                         ", so it was not loaded and is left untouched: patches saved now last only for this "
                         "session. Move it out of " + library_folder_text() +
                         " in your file manager to start a new library.";
            pop.notice_line = "Patches file over " + std::string(kLibraryLimitText) + " left untouched, see MY PATCHES";
            return;
    }
}

// A failed write is reported first, whatever name the entry got. After a good write, a name other
// than the one asked for means the store had to rename the entry.
std::string saved_text(const EditOutcome& outcome, const SyncResult& sync) {
    if (!sync.wrote) {
        if (sync.too_big)
            return "Saved for this session only: the patches file is larger than " + std::string(kLibraryLimitText) +
                   " and is left untouched, use EXPORT to keep it.";
        return "Saved for this session only: the patches file could not be written, use EXPORT to keep it.";
    }
    if (outcome.name == outcome.asked) return "Saved.";
    return "Saved as " + outcome.name + ": another window had just saved a patch named " + outcome.asked + ".";
}

// Renamed entries get their own sentence but are not added to the total. With added 3, already 2
// and renamed 1 the text starts "Imported 5 patches. 1 had a name already in use, so it was kept",
// and ends "2 were already in the library."
std::string imported_text(const ImportCount& count) {
    const std::size_t listed = count.added + count.already;
    std::string text = "Imported " + std::to_string(listed) + (listed == 1 ? " patch." : " patches.");
    if (count.renamed > 0) {
        text += ' ';
        text += plural(count.renamed, "had a name", "had names");
        text += count.renamed == 1 ? " already in use, so it was" : " already in use, so they were";
        text += " kept under a numbered name (like ";
        text += count.example;
        text += ").";
    }
    if (count.already > 0) {
        text += ' ';
        text += plural(count.already, "was", "were");
        text += " already in the library.";
    }
    return text;
}

void clear_save_confirm(PopState& pop) {
    pop.save_confirm.reset();
    pop.save_deadline = 0.0;
}

// The name as it would be saved: trimmed, then cut to kPatchNameChars. Saving and the SURE? check
// both go through here, so outer spaces alone do not cancel a confirmation.
std::string field_name(const PopState& pop) {
    return std::string(utf8_prefix(trim_unicode_space(pop.name_edit), kPatchNameChars));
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

// While a preset is loaded its table name counts; otherwise the document's own name, which may be
// empty.
std::string current_name(const Frame& app) {
    if (app.doc.preset()) return std::string(PRESETS[*app.doc.preset()].name);
    return app.doc.name();
}

}  // namespace

void load_library(Frame& app) {
    app.pop.library = std::make_unique<LibraryStore>(library_path().value_or(std::string()));
}

void poll_library(Frame& app) {
    PopState& pop = app.pop;
    if (!pop.library) return;
    const std::string line_before = pop.notice_line;
    // Several pieces of work may have finished since the last frame, so the queue is drained, and
    // a later status overwrites an earlier one.
    while (std::optional<LibraryStore::News> news = pop.library->poll()) {
        const SyncResult& sync = news->sync;
        pop.library->show(app.user_patches, *news);
        if (sync.read && sync.trouble != LibraryTrouble::none) announce_trouble(pop, sync.trouble, sync.dropped);
        // Only news that carries edits says anything about writing; a plain read must not change
        // the flag that picks the caption in sync_popover.
        if (!sync.outcomes.empty()) pop.last_write_ok = sync.wrote;
        for (const EditOutcome& outcome : sync.outcomes) {
            if (outcome.kind == LibraryEdit::Kind::save) {
                pop.status = saved_text(outcome, sync);
                // The save may finish after the user has moved on. The document follows the new
                // name only if it still has the asked one, and the field only if it has not been
                // retyped.
                if (outcome.name != outcome.asked && app.doc.name() == outcome.asked) {
                    app.doc.rename(outcome.name);
                    if (pop.name_edit == outcome.asked) pop.name_edit = outcome.name;
                }
            } else if (outcome.kind == LibraryEdit::Kind::import) {
                pop.status = imported_text(outcome.imported);
            }
        }
        if (!sync.kept_as.empty()) {
            pop.notice = "The old patches file was kept as " + sync.kept_as + " beside the new one in " +
                         library_folder_text() + "; open that folder in your file manager to look at it.";
            pop.notice_line = "Old patches file kept as " + sync.kept_as;
            // Appended, not assigned, so the save or import result set in the loop above stays
            // readable in front of it.
            pop.status += std::string(" The old patches file could not be read") +
                          (sync.kept_for == LibraryTrouble::partly ? " in full" : "") + ", so it was kept as " +
                          sync.kept_as + ".";
        }
    }
    // A newer notice replaces the older one on the status line; it comes back whenever the status
    // line has nothing else to say.
    if (pop.notice_line != line_before && !line_before.empty() && app.status == line_before) app.status.clear();
    if (!pop.notice_line.empty() && app.status.empty()) app.set_status(pop.notice_line, true);
}

void settle_library(Frame& app) {
    // Each wait is followed by a poll, so statuses and renames are applied here just as they would
    // be in a running window.
    while (app.pop.library && app.pop.library->busy()) {
        app.pop.library->wait();
        poll_library(app);
    }
}

void acknowledge_notice(Frame& app) {
    PopState& pop = app.pop;
    // Compared before notice_line is cleared, as the comparison needs its text. Clearing both
    // strings also stops poll_library from putting the line back.
    if (app.status == pop.notice_line) app.status.clear();
    pop.notice.clear();
    pop.notice_line.clear();
}

void sync_popover(Frame& app) {
    PopState& pop = app.pop;
    // Acts only when the popover changes; otherwise the name field would be refilled every frame
    // and typing would be lost.
    if (app.popover == pop.last_popover) return;
    pop.last_popover = app.popover;
    clear_delete(pop);
    clear_save_confirm(pop);
    // 1 is the patch manager. Confirmations above are dropped for every change, including closing,
    // so SURE? cannot survive until the panel is reopened.
    if (app.popover != 1) return;
    pop.name_edit = std::string(utf8_prefix(current_name(app), kPatchNameChars));
    pop.status = pop.last_write_ok ? location_text() : std::string(kWriteWarning);
}

bool save_confirming(Frame& app) {
    PopState& pop = app.pop;
    // A confirmation belongs to one name: editing the field to another name cancels it just as the
    // deadline does.
    if (pop.save_confirm && (app.now >= pop.save_deadline || *pop.save_confirm != field_name(pop))) clear_save_confirm(pop);
    return pop.save_confirm.has_value();
}

void save_current_patch(Frame& app) {
    PopState& pop = app.pop;
    std::string name = field_name(pop);
    const bool generated = name.empty();
    if (generated) name = next_patch_name(app.user_patches);
    // A generated name is picked to be unused, so it skips the question.
    const bool taken = !generated && find_user_patch(app.user_patches, name).has_value();
    // A first press at time 10.0 sets the deadline to 12.2. A second press at 12.0 falls through
    // and replaces the entry; one at 12.2 finds the confirmation expired and asks again.
    if (taken && !save_confirming(app)) {
        pop.save_confirm = name;
        pop.save_deadline = app.now + kDeleteConfirmS;
        pop.status = "A patch named " + name + " is already saved. Press SURE? to replace it.";
        return;
    }
    clear_save_confirm(pop);
    LibraryEdit edit{LibraryEdit::Kind::save, user_patch_from(app.doc.patch(), name), taken, generated, {}};
    // Applied locally before the submit, which moves the edit away. The list shows the patch at
    // once, and poll_library later shows the library as the file holds it.
    apply_edit(app.user_patches, edit);
    if (pop.library) pop.library->submit(std::move(edit));
    pop.status = "Saving...";
    app.doc.rename(name);
    app.doc.mark_saved();
    pop.name_edit = name;
}

void load_user_patch(Frame& app, std::size_t index) {
    if (index >= app.user_patches.size()) return;
    const UserPatch entry = app.user_patches[index];  // a copy: the load must not alias the library
    app.doc.apply_diff(entry.name, raw_params(entry.params));
}

// The strict comparison mirrors the >= in expire_delete, so at the deadline itself the row no
// longer counts as confirming.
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
    // There is one pending delete for the whole list. Pressing DEL on another row moves the
    // question there with a fresh deadline.
    if (!delete_confirming(app, index)) {
        pop.delete_pending = true;
        pop.delete_index = index;
        pop.delete_deadline = app.now + kDeleteConfirmS;
        return;
    }
    clear_delete(pop);
    // The list can be replaced by poll_library between the presses, so the index is checked again
    // before use.
    if (index >= app.user_patches.size()) return;
    // The entry is copied into the edit before the next line erases it from the list.
    LibraryEdit edit{LibraryEdit::Kind::remove, app.user_patches[index], false, false, {}};
    delete_user_patch(app.user_patches, index);
    if (pop.library) pop.library->submit(std::move(edit));
}

void copy_code(Frame& app) {
    PopState& pop = app.pop;
    std::string name = current_name(app);
    if (name.empty()) name = "Custom patch";
    name = std::string(utf8_prefix(name, kPatchNameChars));
    const std::string code = patch_to_code(app.doc.patch(), name);
    // A clipboard function set in PopState takes the place of the system clipboard.
    const bool copied = pop.clipboard ? pop.clipboard(code) : set_clipboard_text(code);
    if (copied) {
        pop.status = "Code copied. Anyone pasting it hears this exact sound.";
        return;
    }
    pop.status = "Copy the code from the box above, then send it to anyone.";
    // When copying fails, the code goes into the text box so the user can still select it by hand.
    // This replaces whatever the box held.
    pop.export_open = true;
    pop.export_text = code;
}

void toggle_export(Frame& app) {
    PopState& pop = app.pop;
    pop.export_open = !pop.export_open;
    // Refilled on each opening, so text edited earlier is discarded and the export matches the
    // current list.
    if (pop.export_open) pop.export_text = patches_json(app.user_patches);
}

void apply_json(Frame& app) {
    PopState& pop = app.pop;
    const std::string_view text = trim_unicode_space(pop.export_text);
    // A patch list is tried first and a single code second. A list changes the library and leaves
    // the current sound alone; a code changes the current sound and leaves the library alone.
    if (auto list = parse_patch_list(text)) {
        LibraryEdit edit{LibraryEdit::Kind::import, {}, false, false, std::move(*list)};
        apply_edit(app.user_patches, edit);
        if (pop.library) pop.library->submit(std::move(edit));
        pop.status = "Importing...";
        return;
    }
    if (const auto code = code_to_patch(text)) {
        app.doc.apply_diff(code->name + " (shared)", code_sound_entries(*code), "paste " + code->name);
        pop.status = "Loaded '" + code->name + "' from the code.";
        return;
    }
    pop.status = "That text is not a valid patch list.";
}

// Tries in turn a loaded preset, a document named like a preset with a story (shown as tweaked), a
// saved patch of the same name, and last "Custom patch". A preset without a story gets the
// in-progress text.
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
