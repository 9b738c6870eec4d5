// The C entry points a host calls: descriptor, instance life cycle, state and worker interfaces.
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>

#include <cstring>
#include <new>

#include "lv2/lv2_ids.h"
#include "lv2/plugin.h"

namespace tessaphon::lv2 {
namespace {

Plugin* self(LV2_Handle h) { return static_cast<Plugin*>(h); }

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    try {
        return Plugin::create(rate, features).release();
    } catch (const std::exception&) {
        return nullptr;  // out of memory or an FFT plan that failed: the host reports it
    }
}

void connect_port(LV2_Handle h, uint32_t port, void* data) { self(h)->connect(port, data); }
void activate(LV2_Handle) {}
void run(LV2_Handle h, uint32_t frames) { self(h)->run(frames); }
void deactivate(LV2_Handle) {}
void cleanup(LV2_Handle h) { delete self(h); }

LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t,
                      const LV2_Feature* const*) {
    try {
        return self(h)->save(store, handle);
    } catch (const std::exception&) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_State_Status restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle, uint32_t,
                         const LV2_Feature* const*) {
    try {
        return self(h)->restore(retrieve, handle);
    } catch (const std::exception&) {
        return LV2_STATE_ERR_UNKNOWN;
    }
}

LV2_Worker_Status work(LV2_Handle h, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                       uint32_t size, const void* data) {
    return self(h)->work(respond, handle, size, data);
}
LV2_Worker_Status work_response(LV2_Handle h, uint32_t size, const void* data) { return self(h)->work_response(size, data); }

const LV2_State_Interface kState = {save, restore};
const LV2_Worker_Interface kWorker = {work, work_response, nullptr};

const void* extension_data(const char* uri) {
    if (std::strcmp(uri, LV2_STATE__interface) == 0) return &kState;
    if (std::strcmp(uri, LV2_WORKER__interface) == 0) return &kWorker;
    return nullptr;
}

const LV2_Descriptor kDescriptor = {kPluginUri.data(), instantiate, connect_port, activate, run, deactivate, cleanup,
                                    extension_data};

}  // namespace
}  // namespace tessaphon::lv2

extern "C" LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? &tessaphon::lv2::kDescriptor : nullptr;
}
