// A small LV2 host on lilv for the plugin's tests: installs the bundle into a scratch prefix,
// loads it from there, feeds MIDI, time and patch messages, runs the host's side of the worker
// and reads the plugin's state key by key.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "state/catalogue.h"

namespace tessaphon::test {

// The scratch prefix the bundle was installed into (once per process) and its lib/lv2.
const std::string& installed_lv2_dir();

// One lilv world over the installed bundle and the system's LV2 vocabulary bundles.
class Lv2World {
public:
    Lv2World();
    ~Lv2World();
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LV2_URID_Map map{};
    LV2_URID_Unmap unmap{};
    LV2_URID urid(const std::string& uri);
    const char* uri_of(LV2_URID id) const;

private:
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::string> uris_;
};

// How the host's worker runs the plugin's jobs: at once inside the call that asks (as offline
// hosts do, so a render is the same on any machine), or after run() returns (as a live host's
// worker thread would, which keeps the job out of run()'s real-time section).
enum class WorkerMode { inline_work, after_run };

class Lv2Instance {
public:
    static constexpr std::uint32_t kAtomBytes = 65536;

    Lv2Instance(Lv2World& w, double rate, WorkerMode mode = WorkerMode::inline_work);
    ~Lv2Instance();
    Lv2Instance(const Lv2Instance&) = delete;
    Lv2Instance& operator=(const Lv2Instance&) = delete;

    // Control port values (the host's side), by symbol.
    float& control(const std::string& symbol);
    std::uint32_t port_index(const std::string& symbol) const;

    // Events for the next run, at frames inside it, in time order.
    void midi(std::uint32_t frame, std::uint8_t status, std::uint8_t d1, std::uint8_t d2);
    void tempo(std::uint32_t frame, double bpm, double speed);
    void set_text(std::uint32_t frame, tessaphon::Key key, const std::string& text);
    void get_texts(std::uint32_t frame);

    // Runs `frames` frames (events queued since the last run land in this one); appends the
    // output to left/right.
    void run(std::uint32_t frames);
    std::vector<float> left, right;

    // The patch as the plugin saves it, key by key.
    P saved_patch();
    // Patch messages the plugin sent on its notify port during the last run: property -> text.
    std::map<std::string, std::string> notified_texts;
    // ... and the port keys' values it sent with them (its answer to patch:Get): property -> value.
    std::map<std::string, float> notified_values;

    // Preset or saved state through lilv, port values included.
    void restore(const LilvState* state);
    LilvState* save_state(const std::string& dir = {});

    LilvInstance* instance = nullptr;
    Lv2World& w;
    std::size_t max_block = 8192;

private:
    void begin_events();
    void do_pending_work();
    static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle h, std::uint32_t size, const void* data);
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, std::uint32_t size, const void* data);

    WorkerMode mode_;
    std::vector<float> controls_;
    std::vector<std::string> symbols_;
    std::vector<std::uint64_t> in_buf_, out_buf_;  // 64-bit aligned atom sequences
    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame seq_frame_{};
    bool events_open_ = false;
    std::vector<float> scratch_l_, scratch_r_;
    const LV2_Worker_Interface* worker_ = nullptr;
    LV2_Worker_Schedule schedule_{};
    LV2_Feature map_feature_{}, unmap_feature_{}, schedule_feature_{};
    std::array<const LV2_Feature*, 4> features_{};
    // Preallocated so that the plugin's requests during run() allocate nothing on the host side.
    struct Job {
        std::uint32_t size = 0;
        std::vector<std::uint8_t> data;
    };
    std::array<Job, 16> jobs_, responses_;
    std::size_t job_count_ = 0, response_count_ = 0;
};

// A factory preset of the installed bundle by name; null when there is none. Free with lilv_state_free.
LilvState* preset_state(Lv2World& w, std::string_view name);

// Round `round` of a busy performance for the real-time checks: notes that start and end inside
// blocks of 1 to 8192 frames, bend, wheel, sustain, tempo and transport, the routing and the step
// pattern set and asked for, MPE expression from round 6, filter and reverb changes (the reverb
// rebuilds through the worker), the arpeggiator in rounds 6-8 and the sequencer from round 9.
// Runs the block; returns its frames.
std::uint32_t play_busy_round(Lv2Instance& inst, int round);

}  // namespace tessaphon::test
