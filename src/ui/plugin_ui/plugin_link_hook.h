// The frame hook that links the window to the plugin's host: applies what the host says to the
// patch document and the switches, and carries the window's own commands (which would go to an
// engine) over the link as port values, texts and MIDI. Window thread.
#pragma once

#include <string>
#include <vector>

#include "lv2/ui_link/link_channel.h"
#include "lv2/ui_link/window_mirror.h"
#include "ui/app/frame_hook.h"

namespace tessaphon::ui {

class PluginLinkHook : public FrameHook {
public:
    PluginLinkHook(lv2::LinkChannel link, std::string title);

    bool poll(App& app) override;
    void after_update(App& app) override;
    double poll_interval() const override { return 0.02; }
    std::string title() const override { return title_; }

    // One message from the host applied to the window (public for tests).
    void apply(App& app, const lv2::LinkMessage& m);
    // The window's queued commands sent (or, before the first poll, dropped: the window's
    // start-up patch must not overwrite the plugin's).
    void carry(App& app);

private:
    lv2::LinkChannel link_;
    lv2::WindowMirror mirror_;
    std::string title_;
    bool started_ = false;
    std::vector<lv2::LinkMessage> in_, out_;
};

}  // namespace tessaphon::ui
