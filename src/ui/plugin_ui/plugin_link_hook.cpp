// The plugin link as a frame hook.
#include "ui/plugin_ui/plugin_link_hook.h"

#include "lv2/port_layout.h"
#include "ui/app/app.h"

namespace tessaphon::ui {

PluginLinkHook::PluginLinkHook(lv2::LinkChannel link, std::string title)
    : link_(std::move(link)), title_(title.empty() ? "TESSAPHON" : "TESSAPHON - " + title) {}

void PluginLinkHook::apply(App& app, const lv2::LinkMessage& m) {
    using lv2::LinkKind;
    switch (m.kind) {
        case LinkKind::port: {
            if (m.index >= lv2::kPortCount) return;
            mirror_.heard_port(m.index, m.value);  // first: the edit below must not travel back
            const bool on = m.value >= 0.5f;
            if (m.index == lv2::kPortArp) app.arp_on = on;
            else if (m.index == lv2::kPortSeq) app.seq_on = on;
            else if (m.index == lv2::kPortHold) app.kb.hold_on = on;
            else if (const auto k = lv2::key_of_port(m.index))
                if (const auto v = lv2::patch_value(*k, m.value))
                    v->is_string ? app.doc.set_str(key_name(*k), v->str) : app.doc.set_num(key_name(*k), v->num);
            break;
        }
        case LinkKind::text: {
            if (m.index >= kKeyCount || !lv2::is_text_key(static_cast<Key>(m.index))) return;
            const Key k = static_cast<Key>(m.index);
            mirror_.heard_text(k, m.bytes);
            app.doc.set_str(key_name(k), m.bytes);
            break;
        }
        case LinkKind::synced:
            // The plugin's patch is the start of the window's history and its compare reference.
            carry(app);
            app.doc.forget_history();
            break;
        case LinkKind::midi: break;  // the window plays notes, it does not hear them
    }
}

void PluginLinkHook::carry(App& app) {
    Cmd cmd;
    while (app.cmds->pop(cmd)) {
        if (started_) mirror_.to_host(cmd, out_);
        cmd.free_payload();
    }
    for (const lv2::LinkMessage& m : out_) link_.send(m);
    out_.clear();
    link_.flush();
}

bool PluginLinkHook::poll(App& app) {
    if (!started_) {
        carry(app);  // drops the start-up preset
        started_ = true;
        app.set_status("Plug-in window: the host plays the sound; edits and keys go to the plug-in", false);
    }
    in_.clear();
    const bool open = link_.receive(in_);
    for (const lv2::LinkMessage& m : in_) apply(app, m);
    carry(app);
    if (!open || !link_.open()) app.quit = true;  // the host closed the window or went away
    return !in_.empty();
}

void PluginLinkHook::after_update(App& app) { carry(app); }

}  // namespace tessaphon::ui
