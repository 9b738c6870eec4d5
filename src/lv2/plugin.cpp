// The plugin's audio side: ports and events in, engine blocks out.
#include "lv2/plugin.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>
#include <lv2/time/time.h>

#include "lv2/lv2_ids.h"
#include "lv2/worker_messages.h"

namespace tessaphon::lv2 {

namespace {

// Frames the engine renders per call into the interleaved scratch; longer host blocks loop.
constexpr std::uint32_t kChunkFrames = 1024;
// Room in every patch slot the audio thread may copy into (as the engine reserves).
constexpr std::size_t kStringRoom = 4096;

}  // namespace

// Fills every id once, at construction, so that the audio thread later compares plain integers and
// never calls the host's map. The key table is indexed by the numeric value of Key, and key_of()
// relies on that order to turn an index back into a key.
void Urids::map_all(LV2_URID_Map* map) {
    auto m = [&](const char* uri) { return map->map(map->handle, uri); };
    atom_sequence = m(LV2_ATOM__Sequence);
    atom_object = m(LV2_ATOM__Object);
    atom_blank = m(LV2_ATOM__Blank);
    atom_resource = m(LV2_ATOM__Resource);
    atom_double = m(LV2_ATOM__Double);
    atom_float = m(LV2_ATOM__Float);
    atom_int = m(LV2_ATOM__Int);
    atom_long = m(LV2_ATOM__Long);
    atom_string = m(LV2_ATOM__String);
    atom_urid = m(LV2_ATOM__URID);
    atom_bool = m(LV2_ATOM__Bool);
    atom_event_transfer = m(LV2_ATOM__eventTransfer);
    midi_event = m(LV2_MIDI__MidiEvent);
    time_position = m(LV2_TIME__Position);
    time_bpm = m(LV2_TIME__beatsPerMinute);
    time_speed = m(LV2_TIME__speed);
    patch_set = m(LV2_PATCH__Set);
    patch_get = m(LV2_PATCH__Get);
    patch_property = m(LV2_PATCH__property);
    patch_value = m(LV2_PATCH__value);
    for (std::size_t i = 0; i < kKeyCount; ++i) key[i] = m(param_uri(static_cast<Key>(i)).c_str());
}

std::optional<Key> Urids::key_of(LV2_URID urid) const noexcept {
    for (std::size_t i = 0; i < kKeyCount; ++i)
        if (key[i] == urid) return static_cast<Key>(i);
    return std::nullopt;
}

std::unique_ptr<Plugin> Plugin::create(double rate, const LV2_Feature* const* features) {
    LV2_URID_Map* map = nullptr;
    const LV2_Worker_Schedule* worker = nullptr;
    // The host's feature list ends with a null pointer, and the list itself may be null.
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        if (std::strcmp(features[i]->URI, LV2_URID__map) == 0) map = static_cast<LV2_URID_Map*>(features[i]->data);
        if (std::strcmp(features[i]->URI, LV2_WORKER__schedule) == 0)
            worker = static_cast<const LV2_Worker_Schedule*>(features[i]->data);
    }
    // Without a map no event could be recognised, so creation fails. Writing the test as !(rate >
    // 0.0) also refuses NaN, which would slip through rate <= 0.0. A missing worker is accepted.
    if (map == nullptr || !(rate > 0.0) || !std::isfinite(rate)) return nullptr;
    return std::unique_ptr<Plugin>(new Plugin(rate, map, worker));
}

Plugin::Plugin(double rate, LV2_URID_Map* map, const LV2_Worker_Schedule* worker)
    : rate_(rate), map_(map), worker_(worker), engine_(rate, queue_), scratch_(2 * kChunkFrames, 0.0f) {
    u_.map_all(map);
    lv2_atom_forge_init(&forge_, map);
    // With a host worker, reverb rebuilds run on it; without one, on the engine's own thread.
    if (worker_ != nullptr) engine_.reverb.build_elsewhere(&Plugin::schedule_reverb, this);
    // Ports count as already seen at their defaults, so the first apply_ports() acts only on those
    // the host has set to something else.
    for (const Key k : port_keys()) seen_[*port_of(k)] = port_range(k).def;
    // Every slot of the hand-over to save() gets the engine's string room, so run() copies
    // the patch without allocating.
    for (int i = 0; i < 3; ++i) {
        published_.write_slot().reserve_strings(kStringRoom);
        published_.write_slot() = engine_.params;
        published_.publish();
        published_.update();
    }
}

Plugin::~Plugin() { queue_.collect(); }

void Plugin::connect(std::uint32_t port, void* data) noexcept {
    if (port < kPortCount) ports_[port] = data;
}

// Runs as a plain callback, with the plugin passed as self. The worker pointer needs no check
// because the constructor registers this function only when a worker exists. The message is just
// the kind, and false tells the engine that the host did not take the job.
bool Plugin::schedule_reverb(void* self) noexcept {
    auto* p = static_cast<Plugin*>(self);
    const WorkKind kind = WorkKind::build_reverb;
    return p->worker_->schedule_work(p->worker_->handle, sizeof kind, &kind) == LV2_WORKER_SUCCESS;
}

void Plugin::set_switch(std::size_t i, bool on) noexcept {
    // The wanted state is stored even when the sequencer command below is held back. handle_time()
    // reads it later to start the sequencer once the transport rolls. An unknown transport counts
    // as rolling, and switching off is passed on at once.
    switch_on_[i] = on;
    const std::uint32_t port = kSwitchPorts[i].index;
    if (port == kPortHold) {
        engine_.cmd(Cmd::flag(CmdKind::Hold, on));
    } else if (port == kPortArp) {
        engine_.cmd(Cmd::flag(CmdKind::Arp, on));
    } else if (port == kPortSeq) {
        // The sequencer waits for a stopped transport to roll.
        if (!on || rolling_.value_or(true)) engine_.cmd(Cmd::flag(CmdKind::Seq, on));
    }
}

// Shared by moved ports and by numbers arriving as patch:Set, so both follow the same conversion
// and the same tempo rule. A value that patch_value() cannot convert is ignored and leaves the
// patch unmarked.
void Plugin::apply_port_value(Key k, float value) noexcept {
    const std::optional<PortValue> v = patch_value(k, value);
    if (!v) return;
    if (k == Key::arpBpm && host_bpm_) return;  // the host's tempo leads while it is known
    if (v->is_string) {
        engine_.params.set_str(k, v->str);  // within the reserved room: no allocation
        // set_str() writes straight into the engine's parameters, so the engine has to be told
        // about the key separately. Numbers go through a command instead.
        engine_.apply_param(k);
    } else {
        engine_.cmd(Cmd::set_num(k, v->num));
    }
    if (k == Key::algo || k == Key::fb) texts_wanted_ = true;  // the routing text follows them
    patch_changed_ = true;
}

void Plugin::apply_ports() noexcept {
    for (std::size_t i = 0; i < kSwitchPorts.size(); ++i) {
        const auto* p = static_cast<const float*>(ports_[kSwitchPorts[i].index]);
        if (p == nullptr) continue;
        // Switch ports are floats, read as on from 0.5 upwards. Only a change reaches
        // set_switch(), so a steady port does not resend its command each run.
        const bool on = *p >= 0.5f;
        if (on != switch_on_[i]) set_switch(i, on);
    }
    // For one pass after the flag is raised, port values are recorded as seen but not applied. The
    // patch then keeps its own values until a port really moves. The flag is cleared before the
    // loop so that the next run behaves normally.
    const bool adopt = adopt_ports_;
    adopt_ports_ = false;
    for (const Key k : port_keys()) {
        const std::uint32_t index = *port_of(k);
        const auto* p = static_cast<const float*>(ports_[index]);
        // NaN differs from itself, so without the last test a port stuck at NaN would count as
        // moved in every run.
        if (p == nullptr || *p == seen_[index] || (std::isnan(*p) && std::isnan(seen_[index]))) continue;
        seen_[index] = *p;
        if (!adopt) apply_port_value(k, *p);
    }
}

// Serves both the plain MIDI path and the MPE path. The pedals count as down from 64, half of the
// controller range, and the wheel's 0..127 becomes 0..1.
void Plugin::handle_controller(std::uint8_t controller, std::uint8_t value) noexcept {
    if (controller == LV2_MIDI_CTL_MSB_MODWHEEL) engine_.cmd(Cmd::mod_wheel(static_cast<float>(value) / 127.0f));
    else if (controller == LV2_MIDI_CTL_SUSTAIN) engine_.cmd(Cmd::flag(CmdKind::Sustain, value >= 64));
    else if (controller == LV2_MIDI_CTL_SOSTENUTO) engine_.cmd(Cmd::flag(CmdKind::Sostenuto, value >= 64));
    else if (controller == LV2_MIDI_CTL_ALL_SOUNDS_OFF || controller == LV2_MIDI_CTL_ALL_NOTES_OFF)
        engine_.cmd(Cmd::simple(CmdKind::Panic));
}

void Plugin::handle_midi(const std::uint8_t* msg, std::uint32_t size) noexcept {
    // A first byte below 0x80 is not a status byte, and 0xF0 and above are system messages without
    // a channel. Both are dropped before decoding.
    if (size < 2 || msg[0] < 0x80 || msg[0] >= 0xF0) return;
    // The decoder sees every message, so a configuration message switches MPE on whenever it comes.
    const midi::MpeOutput out = mpe_.decode(std::span<const unsigned char>(msg, std::min<std::uint32_t>(size, 3)));
    if (out.configured) mpe_on_ = true;
    // Once MPE is on, the decoder's commands replace the plain handling below. Running both would
    // play each note twice.
    if (mpe_on_) {
        for (std::size_t i = 0; i < out.count; ++i) engine_.cmd(out.cmds[i]);
        if (out.has_controller) handle_controller(out.controller, out.value);
        return;
    }
    const std::uint8_t status = msg[0] & 0xF0;
    const std::uint8_t d1 = msg[1] & 0x7F;
    // Two-byte messages have no second data byte, so it reads as 0. The cases that need it check
    // the size themselves.
    const std::uint8_t d2 = size > 2 ? (msg[2] & 0x7F) : 0;
    switch (status) {
        case LV2_MIDI_MSG_NOTE_ON:
            if (size < 3) return;
            // A note-on with velocity 0 is a release by MIDI convention.
            engine_.cmd(d2 > 0 ? Cmd::key_down(d1, static_cast<float>(d2) / 127.0f) : Cmd::key_up(d1));
            break;
        case LV2_MIDI_MSG_NOTE_OFF: engine_.cmd(Cmd::key_up(d1)); break;
        case LV2_MIDI_MSG_BENDER: {
            if (size < 3) return;
            // 14 bits around 8192; two semitones either way, as from a keyboard.
            const int v = static_cast<int>(d2) * 128 + static_cast<int>(d1) - 8192;
            // A centred wheel (d1 = 0, d2 = 64) gives 0. Fully down (0, 0) gives -8192 and so -2
            // semitones, while fully up (127, 127) gives 8191, just under +2.
            engine_.cmd(Cmd::pitch_bend(static_cast<float>(v) / 8192.0f * 2.0f));
            break;
        }
        case LV2_MIDI_MSG_CONTROLLER:
            if (size < 3) return;
            handle_controller(d1, d2);
            break;
        default: break;
    }
}

void Plugin::handle_time(const LV2_Atom_Object& obj) noexcept {
    const LV2_Atom* bpm = nullptr;
    const LV2_Atom* speed = nullptr;
    // A field the host left out keeps its null pointer, and number() turns that into no value.
    // Tempo and speed are therefore handled independently, and a message may carry just one of
    // them.
    lv2_atom_object_get(&obj, u_.time_bpm, &bpm, u_.time_speed, &speed, 0);
    auto number = [&](const LV2_Atom* a) -> std::optional<double> {
        if (a == nullptr) return std::nullopt;
        if (a->type == u_.atom_float) return reinterpret_cast<const LV2_Atom_Float*>(a)->body;
        if (a->type == u_.atom_double) return reinterpret_cast<const LV2_Atom_Double*>(a)->body;
        if (a->type == u_.atom_int) return reinterpret_cast<const LV2_Atom_Int*>(a)->body;
        if (a->type == u_.atom_long) return static_cast<double>(reinterpret_cast<const LV2_Atom_Long*>(a)->body);
        return std::nullopt;
    };
    if (const std::optional<double> b = number(bpm); b && std::isfinite(*b) && *b > 0.0) {
        const CatalogueRow& row = catalogue_row(Key::arpBpm);
        const double tempo = std::clamp(*b, row.lo, row.hi);
        // Hosts may repeat their position often, so only a changed tempo is sent and marks the
        // patch for publishing. Comparing after the clamp means that two tempos beyond the same
        // limit count as equal.
        if (!host_bpm_ || *host_bpm_ != tempo) {
            host_bpm_ = tempo;
            engine_.cmd(Cmd::set_num(Key::arpBpm, tempo));
            patch_changed_ = true;
        }
    }
    if (const std::optional<double> s = number(speed); s && std::isfinite(*s)) {
        const bool roll = *s != 0.0;
        // An empty rolling_ differs from both true and false, so the first speed report always
        // counts as a change. Later reports act only when the transport starts or stops; a change
        // from speed 1 to 0.5 does nothing.
        if (rolling_ != roll) {
            rolling_ = roll;
            // The arpeggiator and sequencer start their steps again with the song.
            if (switch_on_[1]) engine_.cmd(Cmd::flag(CmdKind::Seq, roll));
            // The arpeggiator is sent a command only on a start. Unlike the sequencer, it is not
            // switched off when the transport stops.
            if (roll && switch_on_[0]) engine_.cmd(Cmd::flag(CmdKind::Arp, true));
        }
    }
}

void Plugin::handle_patch_set(const LV2_Atom_Object& obj) noexcept {
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    lv2_atom_object_get(&obj, u_.patch_property, &property, u_.patch_value, &value, 0);
    // The property must be a URID naming one of the patch keys. Anything else is ignored without a
    // reply.
    if (property == nullptr || property->type != u_.atom_urid || value == nullptr) return;
    const std::optional<Key> k = u_.key_of(reinterpret_cast<const LV2_Atom_URID*>(property)->body);
    if (!k) return;
    if (is_text_key(*k)) {
        // Texts from outside are checked off the audio thread; the worker answers with the result.
        if (value->type != u_.atom_string || worker_ == nullptr) return;
        const auto* text = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
        // The length is searched for within the atom's size, so a text lacking its terminator
        // cannot be read past its end.
        const std::uint32_t len = value->size > 0 ? static_cast<std::uint32_t>(strnlen(text, value->size)) : 0;
        WorkText msg;
        msg.key = static_cast<std::uint32_t>(*k);
        msg.length = std::min<std::uint32_t>(len, kWorkTextMax);
        std::memcpy(msg.text, text, msg.length);
        // Only the used part of the message is scheduled, not the whole text buffer. Texts longer
        // than kWorkTextMax were cut above.
        worker_->schedule_work(worker_->handle, static_cast<std::uint32_t>(work_text_size(msg)), &msg);
    } else if (value->type == u_.atom_float || value->type == u_.atom_double || value->type == u_.atom_int) {
        // A number for a port key: as if the port had moved.
        double v = 0.0;
        if (value->type == u_.atom_float) v = reinterpret_cast<const LV2_Atom_Float*>(value)->body;
        if (value->type == u_.atom_double) v = reinterpret_cast<const LV2_Atom_Double*>(value)->body;
        if (value->type == u_.atom_int) v = reinterpret_cast<const LV2_Atom_Int*>(value)->body;
        // The port's entry in seen_ stays as it was, so an unmoved port does not overwrite this
        // value in the next run.
        apply_port_value(*k, static_cast<float>(v));
    }
}

void Plugin::handle_event(const LV2_Atom_Event& ev) noexcept {
    if (ev.body.type == u_.midi_event) {
        handle_midi(static_cast<const std::uint8_t*>(LV2_ATOM_BODY_CONST(&ev.body)), ev.body.size);
        return;
    }
    if (ev.body.type != u_.atom_object && ev.body.type != u_.atom_blank && ev.body.type != u_.atom_resource) return;
    const auto& obj = reinterpret_cast<const LV2_Atom_Object&>(ev.body);
    // A patch:Get only raises flags here. The answer is written at the end of run(), after later
    // events of the same block have had their effect.
    if (obj.body.otype == u_.time_position) handle_time(obj);
    else if (obj.body.otype == u_.patch_set) handle_patch_set(obj);
    else if (obj.body.otype == u_.patch_get) texts_wanted_ = values_wanted_ = true;
}

// Fills the half-open range from..to of the output ports, so calls with adjoining ranges leave
// neither gap nor overlap. A range of 2500 frames takes three passes of 1024, 1024 and 452. The
// engine still runs when an output is unconnected, which keeps its time in step with the host.
void Plugin::render(std::uint32_t from, std::uint32_t to) noexcept {
    auto* left = static_cast<float*>(ports_[kPortOutL]);
    auto* right = static_cast<float*>(ports_[kPortOutR]);
    while (from < to) {
        const std::uint32_t n = std::min(to - from, kChunkFrames);
        engine_.process(std::span<float>(scratch_.data(), 2 * static_cast<std::size_t>(n)), {});
        for (std::uint32_t i = 0; i < n; ++i) {
            if (left != nullptr) left[from + i] = scratch_[2 * i];
            if (right != nullptr) right[from + i] = scratch_[2 * i + 1];
        }
        from += n;
    }
}

// Writes everything up to the value. After true, the caller must forge exactly one value and then
// pop the frame, or the object stays open. False means that the event did not fit, and there is no
// frame to pop.
bool Plugin::open_patch_set(Key k, LV2_Atom_Forge_Frame& frame) noexcept {
    if (lv2_atom_forge_frame_time(&forge_, 0) == 0) return false;
    lv2_atom_forge_object(&forge_, &frame, 0, u_.patch_set);
    lv2_atom_forge_key(&forge_, u_.patch_property);
    lv2_atom_forge_urid(&forge_, u_.key[key_index(k)]);
    lv2_atom_forge_key(&forge_, u_.patch_value);
    return true;
}

void Plugin::notify_texts() noexcept {
    for (const Key k : {Key::algoGraph, Key::seqPat}) {
        const std::string& text = engine_.params.str_(k);
        LV2_Atom_Forge_Frame frame;
        if (!open_patch_set(k, frame)) return;
        lv2_atom_forge_string(&forge_, text.data(), static_cast<std::uint32_t>(text.size()));
        lv2_atom_forge_pop(&forge_, &frame);
    }
}

void Plugin::notify_values() noexcept {
    for (const Key k : port_keys()) {
        // A port key may hold a number or a string in the patch, and each has its own conversion
        // back to a float. A key with no port equivalent is skipped, and the rest are still sent.
        const std::optional<float> v =
            engine_.params.holds_num(k) ? port_value(k, engine_.params.num(k)) : port_value(k, engine_.params.str_(k));
        if (!v) continue;
        LV2_Atom_Forge_Frame frame;
        if (!open_patch_set(k, frame)) return;
        lv2_atom_forge_float(&forge_, *v);
        lv2_atom_forge_pop(&forge_, &frame);
    }
}

void Plugin::publish_patch() noexcept {
    published_.write_slot() = engine_.params;  // reserved room: copies without allocating
    published_.publish();
}

// The order matters: queued commands, then ports, then events with the audio between them, and
// last the replies and the published copy. Replies and copy thus show the patch as it stands at
// the end of the block.
void Plugin::run(std::uint32_t frames) noexcept {
    // A restored patch first, so that ports and events of this run act on it.
    Cmd c;
    while (queue_.pop(c)) engine_.cmd(c);
    apply_ports();

    auto* notify = static_cast<LV2_Atom_Sequence*>(ports_[kPortNotify]);
    LV2_Atom_Forge_Frame notify_frame;
    bool forging = false;
    if (notify != nullptr) {
        // On entry the host keeps the buffer's capacity in the atom's size field. It has to be
        // read before the forge writes its own header over it.
        const std::uint32_t capacity = notify->atom.size;
        lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<std::uint8_t*>(notify), capacity);
        forging = lv2_atom_forge_sequence_head(&forge_, &notify_frame, 0) != 0;
    }

    std::uint32_t cursor = 0;
    if (const auto* control = static_cast<const LV2_Atom_Sequence*>(ports_[kPortControl]); control != nullptr) {
        LV2_ATOM_SEQUENCE_FOREACH(control, ev) {
            // Events land on their own frame: the engine renders up to it first.
            const auto at = static_cast<std::uint32_t>(std::clamp<std::int64_t>(ev->time.frames, cursor, frames));
            // The clamp keeps the cursor from moving backwards or past the block. With 256 frames
            // and events at 100 and 300, this renders 0..100, then 100..256, and the second event
            // is handled at the block's end. An event stamped earlier than the cursor is handled
            // at the cursor.
            render(cursor, at);
            cursor = at;
            handle_event(*ev);
        }
    }
    // Renders what follows the last event, or the whole block when there were none.
    render(cursor, frames);

    // The request is cleared only when there is a sequence to write into. Without a usable notify
    // port it stays pending for a later run.
    if (texts_wanted_ && forging) {
        texts_wanted_ = false;
        notify_texts();
    }
    if (values_wanted_ && forging) {
        values_wanted_ = false;
        notify_values();
    }
    // Closes the sequence, so it has to come after both kinds of reply.
    if (forging) lv2_atom_forge_pop(&forge_, &notify_frame);
    // However many changes a block brings, the patch is copied at most once per run.
    if (patch_changed_) {
        patch_changed_ = false;
        publish_patch();
    }
}

}  // namespace tessaphon::lv2
