// The plugin's UI as the host sees it: a small module that starts the Tessaphon window as a
// process of its own and links it to the plugin through the LV2 UI port protocol only (port
// values and patch messages in through port_event, the window's edits and keys out through the
// host's write function). It works for hosts that drive external UIs and for hosts that use the
// show and idle interfaces. The host's UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <lv2/atom/atom.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include "lv2/port_layout.h"
#include "lv2/ui_link/link_message.h"
#include "lv2/ui_module/external_ui.h"
#include "lv2/ui_module/window_process.h"

namespace tessaphon::lv2 {

class UiModule {
public:
    // None without urid:map or without the program (a line on standard error says where it looked).
    static std::unique_ptr<UiModule> create(const char* bundle_path, LV2UI_Write_Function write,
                                            LV2UI_Controller controller, const LV2_Feature* const* features);
    ~UiModule();

    ExternalUiWidget* widget() noexcept { return &face_.widget; }
    static UiModule* of(ExternalUiWidget* widget) noexcept;

    void port_event(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer);
    // Starts the window unless it is open. 0 on success.
    int show();
    // Closes the window. 0 always.
    int hide();
    // Carries messages both ways and notices a window that has gone: 1 then (the user closed
    // it; external-UI hosts are told as well), else 0.
    int idle();

private:
    UiModule(std::filesystem::path program, LV2UI_Write_Function write, LV2UI_Controller controller,
             LV2_URID_Map* map, const ExternalUiHost* host);
    void from_window(const LinkMessage& m);
    void heard_port(std::uint32_t port, float v);
    void heard_patch_set(const LV2_Atom_Object& obj);
    void write_text(Key k, const std::string& text);
    void write_midi(const std::string& bytes);
    void ask_texts();
    void send_all();
    void maybe_synced(bool answered);
    void window_gone();

    // Standard layout: the widget pointer the host passes back is the face's address.
    struct Face {
        ExternalUiWidget widget;
        UiModule* self;
    } face_;
    std::filesystem::path program_;
    LV2UI_Write_Function write_;
    LV2UI_Controller controller_;
    LV2_URID_Map* map_;
    const ExternalUiHost* host_;
    struct {
        LV2_URID event_transfer, atom_transfer, object, blank, urid, string, midi_event, patch_set, patch_get,
            patch_property, patch_value, atom_float, graph, steps;
        std::array<LV2_URID, kKeyCount> key;  // each patch key's property
    } u_{};
    std::array<std::optional<float>, kPortCount> ports_{};  // the plugin's values as last heard
    std::optional<std::string> graph_, steps_;
    WindowProcess window_;
    bool shown_ = false;     // a window was asked for and has not been hidden
    bool reported_ = false;  // the window's end was reported to the host
    // The window's history starts from the plugin's whole patch: "synced" waits for the answer
    // to the patch:Get sent at show (its last value), or gives up after kSyncIdles idle calls
    // for hosts that do not pass the plugin's messages on.
    static constexpr int kSyncIdles = 60;
    int sync_wait_ = -1;  // idle calls left; -1: synced
};

}  // namespace tessaphon::lv2
