// The C entry points of the UI module.
#include <lv2/ui/ui.h>

#include <cstring>
#include <exception>

#include "lv2/lv2_ids.h"
#include "lv2/ui_module/ui_module.h"

namespace tessaphon::lv2 {
namespace {

UiModule* self(LV2UI_Handle h) { return static_cast<UiModule*>(h); }

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* plugin_uri, const char* bundle_path,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    // The null test has to come first, because a string_view cannot be built from a null pointer.
    if (plugin_uri == nullptr || std::string_view(plugin_uri) != kPluginUri) return nullptr;
    try {
        auto ui = UiModule::create(bundle_path, write, controller, features);
        if (!ui) return nullptr;
        // The widget is read while ui still owns the module. After release() the host holds the
        // only handle, and cleanup() deletes it.
        if (widget != nullptr) *widget = ui->widget();
        return ui.release();
    } catch (const std::exception&) {
        // An exception must not reach the host's C code, so it becomes the null handle that means
        // a failed instantiation.
        return nullptr;
    }
}

void cleanup(LV2UI_Handle h) { delete self(h); }

void port_event(LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    try {
        // An exception here costs this one event; the UI stays up for the next.
        self(h)->port_event(port, size, format, buffer);
    } catch (const std::exception&) {
    }
}

int idle(LV2UI_Handle h) {
    try {
        return self(h)->idle();
    } catch (const std::exception&) {
        // A non-zero result tells the host that the UI is finished and idle need not be called
        // again.
        return 1;
    }
}
int show(LV2UI_Handle h) {
    try {
        return self(h)->show();
    } catch (const std::exception&) {
        return 1;
    }
}
int hide(LV2UI_Handle h) { return self(h)->hide(); }

// Both tables have static storage, so the pointers extension_data() hands out outlive any one UI
// instance.
const LV2UI_Idle_Interface kIdle = {idle};
const LV2UI_Show_Interface kShow = {show, hide};

const void* extension_data(const char* uri) {
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &kIdle;
    if (std::strcmp(uri, LV2_UI__showInterface) == 0) return &kShow;
    return nullptr;
}

const LV2UI_Descriptor kDescriptor = {kUiUri.data(), instantiate, cleanup, port_event, extension_data};

}  // namespace
}  // namespace tessaphon::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    // Hosts count up from 0 until they get null, so this offers exactly one UI.
    return index == 0 ? &tessaphon::lv2::kDescriptor : nullptr;
}
