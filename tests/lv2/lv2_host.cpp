// The lilv test host: installation into a scratch prefix, instances, events, worker and state.
#include "lv2_host.h"

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "e2e/child_process.h"
#include "lv2/lv2_ids.h"
#include "lv2/ttl_writer.h"
#if !defined(TESSAPHON_NO_ALLOC_HOOK)
#include "support/alloc_hook.h"
#else
// The RealtimeSanitizer build marks run() itself; the allocation hook is not linked there.
namespace tessaphon::test {
// Installs the built LV2 bundle into a temporary prefix, loads it through lilv and drives plugin
// instances block by block. Lv2World installs first, then loads the bundles and keeps the URI
// numbering its instances use. An Lv2Instance gathers events in one open atom sequence; run()
// closes it, calls the plugin, delivers worker responses, appends the audio and reads the notify
// port. State travels either key by key through the plugin's own interface into a P, or through
// lilv together with the control values. The world must outlive its instances, which hold a
// reference to it and hand its map and unmap to the plugin.
struct RealtimeScope {};
}  // namespace tessaphon::test
#endif

namespace tessaphon::test {

namespace {

// The scratch prefix goes with the test process.
struct ScratchPrefix {
    // Empty until mkdtemp has made the directory, and the destructor then has nothing to remove.
    std::string path;
    ~ScratchPrefix() {
        // The error_code overload reports a failed removal here instead of throwing out of a
        // destructor.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

}  // namespace

const std::string& installed_lv2_dir() {
    static ScratchPrefix scratch;
    // The lambda runs once per process, on the first call that succeeds. If it throws, the static
    // stays uninitialised and the next call starts again with a new directory.
    static const std::string dir = [] {
        char prefix[] = "/tmp/tessaphon-lv2-XXXXXX";
        if (mkdtemp(prefix) == nullptr) throw std::runtime_error("mkdtemp failed");
        // Recorded before the install runs, so that a failed install is also cleaned up when the
        // process ends.
        scratch.path = prefix;
        const int code = testing::run_to_end({TESSAPHON_CMAKE_COMMAND, "--install", TESSAPHON_BUILD_DIR, "--prefix", prefix,
                                              "--component", "lv2"},
                                             {}, std::chrono::milliseconds(60000));
        if (code != 0) throw std::runtime_error("cmake --install of the lv2 component failed");
        const std::string lib = std::string(prefix) + "/lib/lv2";
#ifdef TESSAPHON_APP_EXE
        // The program where an installation puts it, for the UI module to start the window from.
        std::filesystem::create_directories(std::string(prefix) + "/bin");
        std::filesystem::create_symlink(TESSAPHON_APP_EXE, std::string(prefix) + "/bin/tessaphon");
#endif
        // The installed bundle and the system's LV2 vocabulary bundles, nothing else a machine has installed.
        setenv("LV2_PATH", (lib + ":/usr/lib/lv2").c_str(), 1);
        return lib;
    }();
    return dir;
}

namespace {

// The handle is the Lv2World that the constructor put into the map and unmap structs.
LV2_URID map_uri(LV2_URID_Map_Handle h, const char* uri) { return static_cast<Lv2World*>(h)->urid(uri); }
const char* unmap_uri(LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Lv2World*>(h)->uri_of(id); }

}  // namespace

Lv2World::Lv2World() {
    // Has to come before lilv_world_load_all, because it sets the LV2_PATH that lilv reads there.
    installed_lv2_dir();
    // Room for every URI the plugin and lilv map, so mapping never grows the table in run().
    uris_.reserve(4096);
    // Both structs carry this as their handle, so the object must stay at its address while a
    // plugin or lilv may still call them.
    map = {this, map_uri};
    unmap = {this, unmap_uri};
    world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, std::string(lv2::kPluginUri).c_str());
    plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    lilv_node_free(uri);
    if (plugin == nullptr) throw std::runtime_error("the installed bundle has no Tessaphon plugin");
}

Lv2World::~Lv2World() { lilv_world_free(world); }

// Gives the same number for the same URI for the life of the world. Numbers are positions in uris_
// plus one: the first URI gets 1, the second 2. 0 stays free because LV2 reserves it for "no
// URID".
LV2_URID Lv2World::urid(const std::string& uri) {
    if (const auto it = ids_.find(uri); it != ids_.end()) return it->second;
    uris_.push_back(uri);
    const auto id = static_cast<LV2_URID>(uris_.size());
    ids_.emplace(uri, id);
    return id;
}

// The returned pointer points into uris_ and is good as long as that vector does not reallocate.
// Id 0 and ids not yet handed out give null; with three URIs mapped, 3 reads uris_[2] and 4 gives
// null.
const char* Lv2World::uri_of(LV2_URID id) const { return id == 0 || id > uris_.size() ? nullptr : uris_[id - 1].c_str(); }

// The order matters: the features are filled in before instantiation, which receives them; the
// symbols are read before port_index is used; and the ports with fixed buffers are connected
// before activation. The two audio outputs are connected in run(), since their buffers can move.
Lv2Instance::Lv2Instance(Lv2World& world, double rate, WorkerMode mode)
    : w(world), mode_(mode), in_buf_(kAtomBytes / 8), out_buf_(kAtomBytes / 8) {
    // Full-size buffers from the start let schedule() and respond() copy with memcpy alone.
    for (Job& j : jobs_) j.data.resize(kAtomBytes);
    for (Job& j : responses_) j.data.resize(kAtomBytes);
    schedule_ = {this, &Lv2Instance::schedule};
    map_feature_ = {LV2_URID__map, &w.map};
    unmap_feature_ = {LV2_URID__unmap, &w.unmap};
    schedule_feature_ = {LV2_WORKER__schedule, &schedule_};
    // LV2 expects a null-terminated array. The entries point at members of this object, which is
    // one reason it cannot be copied.
    features_ = {&map_feature_, &unmap_feature_, &schedule_feature_, nullptr};
    instance = lilv_plugin_instantiate(w.plugin, rate, features_.data());
    if (instance == nullptr) throw std::runtime_error("the plugin did not instantiate");
    // Kept for schedule() and run(), which call the worker's functions through it.
    worker_ = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));

    const std::uint32_t n = lilv_plugin_get_num_ports(w.plugin);
    // Sized once and not resized afterwards, because the plugin holds pointers to these elements.
    controls_.assign(n, 0.0f);
    std::vector<float> mins(n), maxs(n), defs(n);
    lilv_plugin_get_port_ranges_float(w.plugin, mins.data(), maxs.data(), defs.data());
    scratch_l_.assign(max_block, 0.0f);
    scratch_r_.assign(max_block, 0.0f);
    LilvNode* control_class = lilv_new_uri(w.world, LV2_CORE__ControlPort);
    for (std::uint32_t i = 0; i < n; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(w.plugin, i);
        symbols_.emplace_back(lilv_node_as_string(lilv_port_get_symbol(w.plugin, port)));
        if (lilv_port_is_a(w.plugin, port, control_class)) {
            // Only control ports take the default from the bundle; the entries of the other ports
            // stay 0 and are not connected.
            controls_[i] = defs[i];
            lilv_instance_connect_port(instance, i, &controls_[i]);
        }
    }
    lilv_node_free(control_class);
    // Works only after the loop above, since port_index searches symbols_.
    lilv_instance_connect_port(instance, port_index("control"), in_buf_.data());
    lilv_instance_connect_port(instance, port_index("notify"), out_buf_.data());
    lv2_atom_forge_init(&forge_, &w.map);
    lilv_instance_activate(instance);
}

// LV2 asks for deactivate before the instance is freed, to match the activate in the constructor.
Lv2Instance::~Lv2Instance() {
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
}

// Linear search over the symbols in port order; an unknown symbol throws, so a misspelt name in a
// test fails instead of writing to some port.
std::uint32_t Lv2Instance::port_index(const std::string& symbol) const {
    for (std::uint32_t i = 0; i < symbols_.size(); ++i)
        if (symbols_[i] == symbol) return i;
    throw std::runtime_error("no port " + symbol);
}

// The reference is to the very float the plugin's port is connected to, so an assignment is seen
// at the next run without further calls.
float& Lv2Instance::control(const std::string& symbol) { return controls_[port_index(symbol)]; }

// The event methods all call this first. The first call after a run rewinds the forge to the start
// of in_buf_ and opens the sequence; later calls return at once and the events add up.
void Lv2Instance::begin_events() {
    if (events_open_) return;
    lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(in_buf_.data()), kAtomBytes);
    // Unit 0 means the time stamps are frames, as the event methods write them.
    lv2_atom_forge_sequence_head(&forge_, &seq_frame_, 0);
    events_open_ = true;
}

// Writes three bytes whatever the status. One event takes 24 bytes of the buffer: 8 for the time
// stamp, 8 for the atom header, 3 for the message and 5 of padding that lv2_atom_forge_write adds.
void Lv2Instance::midi(std::uint32_t frame, std::uint8_t status, std::uint8_t d1, std::uint8_t d2) {
    begin_events();
    const std::uint8_t msg[3] = {status, d1, d2};
    lv2_atom_forge_frame_time(&forge_, frame);
    lv2_atom_forge_atom(&forge_, 3, w.urid(LV2_MIDI__MidiEvent));
    lv2_atom_forge_write(&forge_, msg, 3);
}

// Sends a time:Position object with tempo and speed only, no bar or beat. A speed of 0 is a
// stopped transport, 1 is normal playback.
void Lv2Instance::tempo(std::uint32_t frame, double bpm, double speed) {
    begin_events();
    LV2_Atom_Forge_Frame f;
    lv2_atom_forge_frame_time(&forge_, frame);
    // The frame f remembers where the object starts; the pop at the end closes it, so that what
    // follows is a new event and not part of this object.
    lv2_atom_forge_object(&forge_, &f, 0, w.urid(LV2_TIME__Position));
    lv2_atom_forge_key(&forge_, w.urid(LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float(&forge_, static_cast<float>(bpm));
    lv2_atom_forge_key(&forge_, w.urid(LV2_TIME__speed));
    lv2_atom_forge_float(&forge_, static_cast<float>(speed));
    lv2_atom_forge_pop(&forge_, &f);
}

// Sends patch:Set with the key's URI as the property and the text as the value. The property goes
// in as a URID, the form run() also expects in the plugin's own messages.
void Lv2Instance::set_text(std::uint32_t frame, Key key, const std::string& text) {
    begin_events();
    LV2_Atom_Forge_Frame f;
    lv2_atom_forge_frame_time(&forge_, frame);
    lv2_atom_forge_object(&forge_, &f, 0, w.urid(LV2_PATCH__Set));
    lv2_atom_forge_key(&forge_, w.urid(LV2_PATCH__property));
    lv2_atom_forge_urid(&forge_, w.urid(lv2::param_uri(key)));
    lv2_atom_forge_key(&forge_, w.urid(LV2_PATCH__value));
    lv2_atom_forge_string(&forge_, text.data(), static_cast<std::uint32_t>(text.size()));
    lv2_atom_forge_pop(&forge_, &f);
}

// A patch:Get without a property asks for everything; the answer shows up in notified_texts and
// notified_values after the run that carries it out.
void Lv2Instance::get_texts(std::uint32_t frame) {
    begin_events();
    LV2_Atom_Forge_Frame f;
    lv2_atom_forge_frame_time(&forge_, frame);
    lv2_atom_forge_object(&forge_, &f, 0, w.urid(LV2_PATCH__Get));
    lv2_atom_forge_pop(&forge_, &f);
}

// The plugin calls this to ask for work. In inline_work mode the job runs inside this call, and
// what it answers waits in responses_ until run() delivers it. In after_run mode the request is
// copied, because LV2 keeps data valid only during the call. A seventeenth waiting job, or one
// above kAtomBytes, is refused with ERR_NO_SPACE.
LV2_Worker_Status Lv2Instance::schedule(LV2_Worker_Schedule_Handle h, std::uint32_t size, const void* data) {
    auto* self = static_cast<Lv2Instance*>(h);
    if (self->mode_ == WorkerMode::inline_work)
        return self->worker_->work(lilv_instance_get_handle(self->instance), &Lv2Instance::respond, self, size, data);
    if (self->job_count_ == self->jobs_.size() || size > kAtomBytes) return LV2_WORKER_ERR_NO_SPACE;
    Job& j = self->jobs_[self->job_count_++];
    j.size = size;
    std::memcpy(j.data.data(), data, size);
    return LV2_WORKER_SUCCESS;
}

// Called by the plugin's work() with a result. It only stores a copy; run() passes it to
// work_response later, in the order the results came.
LV2_Worker_Status Lv2Instance::respond(LV2_Worker_Respond_Handle h, std::uint32_t size, const void* data) {
    auto* self = static_cast<Lv2Instance*>(h);
    if (self->response_count_ == self->responses_.size() || size > kAtomBytes) return LV2_WORKER_ERR_NO_SPACE;
    Job& j = self->responses_[self->response_count_++];
    j.size = size;
    std::memcpy(j.data.data(), data, size);
    return LV2_WORKER_SUCCESS;
}

// Runs the queued jobs in the order they were asked for and then empties the queue. Their answers
// collect in responses_, so the caller has to deliver those next.
void Lv2Instance::do_pending_work() {
    for (std::size_t i = 0; i < job_count_; ++i)
        worker_->work(lilv_instance_get_handle(instance), &Lv2Instance::respond, this, jobs_[i].size, jobs_[i].data.data());
    job_count_ = 0;
}

void Lv2Instance::run(std::uint32_t frames) {
    // Opens a sequence if no event was queued, so the plugin reads a valid empty one and not the
    // events of the last run.
    begin_events();
    lv2_atom_forge_pop(&forge_, &seq_frame_);
    events_open_ = false;
    auto* out = reinterpret_cast<LV2_Atom_Sequence*>(out_buf_.data());
    out->atom.type = 0;
    // On an output atom port the host states the room there is for the body: 65536 minus the
    // 8-byte header, 65528 bytes. The plugin overwrites it, so it has to be set again before each
    // run.
    out->atom.size = kAtomBytes - sizeof(LV2_Atom);
    if (scratch_l_.size() < frames) {
        scratch_l_.resize(frames);
        scratch_r_.resize(frames);
    }
    // Connected anew for each run because the resize above may have moved the buffers.
    lilv_instance_connect_port(instance, port_index("out_l"), scratch_l_.data());
    lilv_instance_connect_port(instance, port_index("out_r"), scratch_r_.data());
    {
        // Only the plugin's own audio-thread calls count as real-time: run and the responses.
        RealtimeScope rt;
        lilv_instance_run(instance, frames);
        // Inline jobs have already run inside lilv_instance_run; only their answers remain. The
        // count is read again on each pass, so an answer produced by a job that work_response
        // itself asks for is still delivered here.
        if (mode_ == WorkerMode::inline_work) {
            for (std::size_t i = 0; i < response_count_; ++i)
                worker_->work_response(lilv_instance_get_handle(instance), responses_[i].size, responses_[i].data.data());
            response_count_ = 0;
        }
    }
    if (mode_ == WorkerMode::after_run) {
        // The jobs run outside any RealtimeScope, so they may allocate. Their answers are
        // delivered under a new scope. A job asked for from work_response stays queued until after
        // the next run.
        do_pending_work();
        RealtimeScope rt;
        for (std::size_t i = 0; i < response_count_; ++i)
            worker_->work_response(lilv_instance_get_handle(instance), responses_[i].size, responses_[i].data.data());
        response_count_ = 0;
    }
    // Growing the collected output may allocate, so it happens after the real-time scopes have
    // ended.
    left.insert(left.end(), scratch_l_.begin(), scratch_l_.begin() + frames);
    right.insert(right.end(), scratch_r_.begin(), scratch_r_.begin() + frames);

    // The maps describe the last run only; a property sent twice in one run keeps its later value.
    notified_texts.clear();
    notified_values.clear();
    const LV2_URID set = w.urid(LV2_PATCH__Set), property = w.urid(LV2_PATCH__property), value = w.urid(LV2_PATCH__value);
    LV2_ATOM_SEQUENCE_FOREACH(out, ev) {
        const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(&ev->body);
        if (obj->body.otype != set) continue;
        const LV2_Atom* p = nullptr;
        const LV2_Atom* v = nullptr;
        // Fetches both fields in one pass; a field the object lacks leaves its pointer null, and
        // the message is then skipped.
        lv2_atom_object_get(obj, property, &p, value, &v, 0);
        if (p == nullptr || v == nullptr) continue;
        const std::string uri = w.uri_of(reinterpret_cast<const LV2_Atom_URID*>(p)->body);
        // The atom's size counts the terminating null, so strnlen cuts it off: "c1" has size 3 and
        // gives two characters. It also keeps the read inside the atom.
        if (v->type == w.urid(LV2_ATOM__String))
            notified_texts[uri] = std::string(static_cast<const char*>(LV2_ATOM_BODY_CONST(v)), strnlen(static_cast<const char*>(LV2_ATOM_BODY_CONST(v)), v->size));
        else if (v->type == w.urid(LV2_ATOM__Float))
            notified_values[uri] = reinterpret_cast<const LV2_Atom_Float*>(v)->body;
    }
}

namespace {

// The store callback for saved_patch: the plugin calls it once per property, and each value goes
// into the P. Keys outside kParamPrefix are refused with ERR_NO_PROPERTY. A value that is neither
// a Double nor a String leaves the patch as it was but still returns success.
LV2_State_Status store_into(LV2_State_Handle h, std::uint32_t key, const void* value, std::size_t size, std::uint32_t type,
                            std::uint32_t) {
    auto* ctx = static_cast<std::pair<Lv2World*, P*>*>(h);
    const std::string uri = ctx->first->uri_of(key);
    const std::string prefix(lv2::kParamPrefix);
    if (uri.compare(0, prefix.size(), prefix) != 0) return LV2_STATE_ERR_NO_PROPERTY;
    const std::string name = uri.substr(prefix.size());
    if (type == ctx->first->urid(LV2_ATOM__Double) && size == sizeof(double)) {
        double v;
        // Copied bytewise, so the value needs no particular alignment.
        std::memcpy(&v, value, sizeof v);
        ctx->second->set_num(name, v);
    } else if (type == ctx->first->urid(LV2_ATOM__String)) {
        const std::string text(static_cast<const char*>(value));
        const std::optional<Key> k = find_key(name);
        if (k && catalogue_row(*k).kind == Kind::number) {
            char* end = nullptr;
            const double v = std::strtod(text.c_str(), &end);
            // The whole text has to be a number: "12.5" is set, while "12.5x" and the empty text
            // are left out.
            if (end == text.c_str() + text.size() && !text.empty()) ctx->second->set_num(*k, v);
        } else {
            ctx->second->set_str(name, text);
        }
    }
    return LV2_STATE_SUCCESS;
}

// lilv calls this for each port value in a state. Writing into the connected float is enough for
// the plugin to see it at its next run; values that are not a 4-byte Float are ignored.
void set_port_value(const char* symbol, void* user_data, const void* value, std::uint32_t size, std::uint32_t type) {
    auto* self = static_cast<Lv2Instance*>(user_data);
    if (type == self->w.urid(LV2_ATOM__Float) && size == sizeof(float)) std::memcpy(&self->control(symbol), value, sizeof(float));
}

const void* get_port_value(const char* symbol, void* user_data, std::uint32_t* size, std::uint32_t* type) {
    auto* self = static_cast<Lv2Instance*>(user_data);
    *size = sizeof(float);
    *type = self->w.urid(LV2_ATOM__Float);
    // Points into controls_, which stays in place for the life of the instance.
    return &self->control(symbol);
}

}  // namespace

// Calls the plugin's save function directly, without lilv, so each property reaches store_into
// with its own type and doubles keep their full precision.
P Lv2Instance::saved_patch() {
    const auto* iface = static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(instance, LV2_STATE__interface));
    P patch;
    std::pair<Lv2World*, P*> ctx{&w, &patch};
    iface->save(lilv_instance_get_handle(instance), store_into, &ctx, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_.data());
    return patch;
}

// Hands the plugin its properties and sets the control ports through set_port_value. The state
// still belongs to the caller.
void Lv2Instance::restore(const LilvState* state) {
    lilv_state_restore(state, instance, set_port_value, this, 0, features_.data());
}

// With an empty dir the state stays in memory. Otherwise it is written to dir/state.ttl and the
// result is what lilv reads back from there. Either way the caller frees it with lilv_state_free.
LilvState* Lv2Instance::save_state(const std::string& dir) {
    LilvState* state = lilv_state_new_from_instance(w.plugin, instance, &w.map, nullptr, nullptr, nullptr,
                                                    dir.empty() ? nullptr : dir.c_str(), get_port_value, this,
                                                    LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE, features_.data());
    if (dir.empty() || state == nullptr) return state;
    // Through the file: what a host writes into a session and reads back next time.
    lilv_state_save(w.world, &w.map, &w.unmap, state, nullptr, dir.c_str(), "state.ttl");
    lilv_state_free(state);
    return lilv_state_new_from_file(w.world, &w.map, nullptr, (dir + "/state.ttl").c_str());
}

LilvState* preset_state(Lv2World& w, std::string_view name) {
    LilvNode* uri = lilv_new_uri(w.world, lv2::preset_uri(name).c_str());
    // Loading the world reads only the bundles' manifests; the preset's own data has to be loaded
    // before a state can be made from it.
    lilv_world_load_resource(w.world, uri);
    LilvState* state = lilv_state_new_from_world(w.world, &w.map, uri);
    lilv_node_free(uri);
    return state;
}

// The values follow from round alone, so a sequence of rounds is repeatable. Round must not be
// negative, as it indexes kBlocks, and above 12 the controller value 10 * round leaves MIDI's 0 to
// 127.
std::uint32_t play_busy_round(Lv2Instance& inst, int round) {
    constexpr std::uint32_t kBlocks[] = {1, 37, 512, 8192, 64};
    const std::uint32_t n = kBlocks[round % 5];
    inst.midi(0, 0x90, static_cast<std::uint8_t>(48 + round), 100);
    // Releases the note the previous round started, on the block's last frame: round 3 starts 51
    // and releases 50 at frame 8191. Blocks of one frame skip it.
    if (n > 1) inst.midi(n - 1, 0x80, static_cast<std::uint8_t>(47 + round), 0);
    inst.midi(0, 0xE0, 0, static_cast<std::uint8_t>(40 + round));
    inst.midi(0, 0xB0, 1, static_cast<std::uint8_t>(10 * round));
    // Down in even rounds and up in odd ones, so some releases fall under the pedal and others do
    // not.
    inst.midi(0, 0xB0, 64, round % 2 == 0 ? 127 : 0);
    // Every third round reports a stopped transport, the others a running one with a tempo one bpm
    // higher each round.
    inst.tempo(0, 100.0 + round, round % 3 == 0 ? 0.0 : 1.0);
    if (round == 3) inst.set_text(0, Key::algoGraph, R"({"a":"c1","e":[[2,1],[3,2]],"c":[1],"l":[{"o":[3],"d":20}]})");
    if (round == 4) inst.get_texts(0);
    if (round == 5) inst.set_text(0, Key::seqPat, R"([{"n":3,"g":1,"a":1,"s":1,"r":1}])");
    if (round == 6) {  // MPE from here on: a lower zone, then member-channel expression
        inst.midi(0, 0xB0, 101, 0);
        inst.midi(0, 0xB0, 100, 6);
        inst.midi(0, 0xB0, 6, 15);
    }
    if (round >= 6) {
        // Status bytes ending in 1 address the second MIDI channel, a member of the zone set up in
        // round 6.
        inst.midi(0, 0x91, static_cast<std::uint8_t>(60 + round), 90);
        inst.midi(0, 0xE1, 0, static_cast<std::uint8_t>(50 + round));
        inst.midi(0, 0xB1, 74, static_cast<std::uint8_t>(10 * round));
        // Channel pressure has a single data byte; the 0 only fills the third byte that midi()
        // writes.
        inst.midi(0, 0xD1, static_cast<std::uint8_t>(8 * round), 0);
    }
    inst.control("cutoff") = 1500.0f + 200.0f * static_cast<float>(round);
    inst.control("fltType") = static_cast<float>(round % 4);
    inst.control("mode") = static_cast<float>(round % 3);
    // Cycles through 1 to 4, so the size differs from one round to the next and the reverb has a
    // reason to rebuild each time.
    inst.control("verbSize") = 1.0f + static_cast<float>(round % 4);
    inst.control("algo") = static_cast<float>(1 + round % 6);
    inst.control("arp") = round >= 6 && round < 9 ? 1.0f : 0.0f;
    inst.control("seq") = round >= 9 ? 1.0f : 0.0f;
    inst.run(n);
    return n;
}

}  // namespace tessaphon::test
