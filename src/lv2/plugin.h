// The instrument plugin's DSP side: the engine behind LV2 ports, MIDI, host time, state and worker.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include "engine/engine.h"
#include "lv2/port_layout.h"
#include "midi_in/mpe.h"
#include "rt/cmd_queue.h"
#include "rt/realtime.h"
#include "rt/triple_buffer.h"
#include "state/catalogue.h"

namespace tessaphon::lv2 {

// A number as state text that reads back as the same double, and the reading (none unless the
// whole text is a number).
std::string exact_number_text(double v);
std::optional<double> parse_number_text(const std::string& text);

struct Urids {
    LV2_URID atom_sequence, atom_object, atom_blank, atom_resource, atom_double, atom_float, atom_int, atom_long,
        atom_string, atom_urid, atom_bool, atom_event_transfer, midi_event, time_position, time_bpm, time_speed,
        patch_set, patch_get, patch_property, patch_value;
    std::array<LV2_URID, kKeyCount> key{};  // each patch key's property
    void map_all(LV2_URID_Map* map);
    std::optional<Key> key_of(LV2_URID urid) const noexcept;
};

// Threads: instantiate, restore and the destructor on the host's instantiation thread; run and
// work_response on the audio thread; work on the host's worker thread; save on any thread but the
// instantiation one (it reads the patch run() last published).
class Plugin {
public:
    // None when the host lacks urid:map.
    static std::unique_ptr<Plugin> create(double rate, const LV2_Feature* const* features);
    ~Plugin();

    void connect(std::uint32_t port, void* data) noexcept;
    void run(std::uint32_t frames) noexcept TESSAPHON_NONBLOCKING;

    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);
    LV2_Worker_Status work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle, std::uint32_t size,
                           const void* data) noexcept;
    LV2_Worker_Status work_response(std::uint32_t size, const void* data) noexcept TESSAPHON_NONBLOCKING;  // audio thread

private:
    Plugin(double rate, LV2_URID_Map* map, const LV2_Worker_Schedule* worker);

    // Ports that moved since the last run, applied as the window applies an edit.
    void apply_ports() noexcept;
    void apply_port_value(Key k, float value) noexcept;
    void set_switch(std::size_t i, bool on) noexcept;
    void handle_event(const LV2_Atom_Event& ev) noexcept;
    void handle_midi(const std::uint8_t* msg, std::uint32_t size) noexcept;
    void handle_controller(std::uint8_t controller, std::uint8_t value) noexcept;
    void handle_time(const LV2_Atom_Object& obj) noexcept;
    void handle_patch_set(const LV2_Atom_Object& obj) noexcept;
    void render(std::uint32_t from, std::uint32_t to) noexcept;
    // Opens a patch:Set of `k` on the notify port, up to its value; false when the port is full.
    bool open_patch_set(Key k, LV2_Atom_Forge_Frame& frame) noexcept;
    void notify_texts() noexcept;
    // Every port key's value as a patch:Set with a number: a UI whose host does not say the
    // ports' values (or says them late) learns the whole patch from one patch:Get.
    void notify_values() noexcept;
    void publish_patch() noexcept;
    static bool schedule_reverb(void* self) noexcept;

    double rate_;
    LV2_URID_Map* map_;
    const LV2_Worker_Schedule* worker_;
    Urids u_{};
    CmdQueue queue_;
    Engine engine_;

    std::array<void*, kPortCount> ports_{};
    std::array<float, kPortCount> seen_{};  // the last value acted on, per control port
    std::array<bool, 3> switch_on_{};
    std::vector<float> scratch_;            // interleaved engine output
    LV2_Atom_Forge forge_{};
    bool texts_wanted_ = false;             // a patch:Get, or a text changed: tell the UI
    bool values_wanted_ = false;            // a patch:Get: tell the UI every value too
    bool patch_changed_ = true;
    bool adopt_ports_ = false;              // after a restore: the ports' values are not edits

    // MPE: the decoder follows every channel; a controller's configuration message turns
    // per-note expression on, as it does in the window.
    midi::MpeDecoder mpe_;
    bool mpe_on_ = false;

    // Host time: the tempo drives the clock while known; the transport restarts it.
    std::optional<double> host_bpm_;
    std::optional<bool> rolling_;

    TripleBuffer<P> published_;  // run() -> save()
};

}  // namespace tessaphon::lv2
