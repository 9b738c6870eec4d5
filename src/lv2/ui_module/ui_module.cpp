// The UI module: port protocol on the host's side, link messages on the window's.
#include "lv2/ui_module/ui_module.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/midi/midi.h>
#include <lv2/patch/patch.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "lv2/lv2_ids.h"

#ifndef TESSAPHON_INSTALL_BINDIR
// Used only when the build does not define the directory; it is handed to the search for the
// window program.
#define TESSAPHON_INSTALL_BINDIR "/usr/local/bin"
#endif

namespace tessaphon::lv2 {

namespace {

// The range check comes first, so a port accepted here is a valid index into ports_. Beyond that
// it must belong to a catalogue key or be listed as a switch.
bool is_input_control(std::uint32_t port) {
    if (port >= kPortCount) return false;
    if (key_of_port(port)) return true;
    for (const SwitchPort& s : kSwitchPorts)
        if (s.index == port) return true;
    return false;
}

// The patch message buffer: a routing text fits many times.
constexpr std::size_t kForgeBytes = 4 * kLinkMaxBody;

}  // namespace

std::unique_ptr<UiModule> UiModule::create(const char* bundle_path, LV2UI_Write_Function write,
                                           LV2UI_Controller controller, const LV2_Feature* const* features) {
    LV2_URID_Map* map = nullptr;
    const ExternalUiHost* host = nullptr;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i) {
        const char* uri = features[i]->URI;
        if (std::strcmp(uri, LV2_URID__map) == 0) map = static_cast<LV2_URID_Map*>(features[i]->data);
        // The current URI wins in either order: the older one is taken only while no host is
        // known, and the current one overwrites it.
        if (std::strcmp(uri, kExternalUiHost) == 0 || (host == nullptr && std::strcmp(uri, kExternalUiHostOld) == 0))
            host = static_cast<const ExternalUiHost*>(features[i]->data);
    }
    // The external-UI host may be absent, but without the map no atom could be built or
    // recognized, and without the write function nothing could reach the plugin.
    if (map == nullptr || write == nullptr) {
        std::fputs("tessaphon: the host gave the UI no URID map or write function\n", stderr);
        return nullptr;
    }
    const auto candidates = window_program_candidates(bundle_path != nullptr ? bundle_path : "", TESSAPHON_INSTALL_BINDIR);
    // Looking for the program now makes a missing one fail the creation of the UI, before the host
    // ever asks to show it.
    std::optional<std::filesystem::path> program = find_window_program(candidates);
    if (!program) {
        std::string where;
        for (const auto& c : candidates) where += (where.empty() ? "" : ", ") + c.string();
        std::fprintf(stderr, "tessaphon: the tessaphon program for the plugin's window was not found (looked at %s)\n",
                     where.c_str());
        return nullptr;
    }
    return std::unique_ptr<UiModule>(new UiModule(std::move(*program), write, controller, map, host));
}

UiModule::UiModule(std::filesystem::path program, LV2UI_Write_Function write, LV2UI_Controller controller,
                   LV2_URID_Map* map, const ExternalUiHost* host)
    : program_(std::move(program)), write_(write), controller_(controller), map_(map), host_(host) {
    // The host's C code calls these: nothing may leave them as an exception.
    face_.widget.run = [](ExternalUiWidget* w) {
        try {
            of(w)->idle();
        } catch (const std::exception&) {
        }
    };
    face_.widget.show = [](ExternalUiWidget* w) {
        try {
            of(w)->show();
        } catch (const std::exception&) {
        }
    };
    face_.widget.hide = [](ExternalUiWidget* w) { of(w)->hide(); };
    // of() finds the module through this pointer, so it has to be set before the host calls any of
    // the three functions above.
    face_.self = this;
    // The host assigns these numbers. Mapping them all once lets events be compared as integers,
    // and it has to be done before ask_texts(), which uses some of them.
    auto m = [&](const char* uri) { return map_->map(map_->handle, uri); };
    u_.event_transfer = m(LV2_ATOM__eventTransfer);
    u_.atom_transfer = m(LV2_ATOM__atomTransfer);
    u_.object = m(LV2_ATOM__Object);
    u_.blank = m(LV2_ATOM__Blank);
    u_.urid = m(LV2_ATOM__URID);
    u_.string = m(LV2_ATOM__String);
    u_.midi_event = m(LV2_MIDI__MidiEvent);
    u_.patch_set = m(LV2_PATCH__Set);
    u_.patch_get = m(LV2_PATCH__Get);
    u_.patch_property = m(LV2_PATCH__property);
    u_.patch_value = m(LV2_PATCH__value);
    u_.atom_float = m(LV2_ATOM__Float);
    // The array is ordered by key, so heard_patch_set() turns a matching position straight back
    // into its Key.
    for (std::size_t i = 0; i < kKeyCount; ++i) u_.key[i] = m(param_uri(static_cast<Key>(i)).c_str());
    u_.graph = u_.key[key_index(Key::algoGraph)];
    u_.steps = u_.key[key_index(Key::seqPat)];
    ask_texts();  // the texts are not ports: the plugin says them on its notify port when asked
}

UiModule::~UiModule() { window_.stop(); }

// The cast is valid only while the widget is the first member of Face, because the host returns
// the widget's address and nothing else.
UiModule* UiModule::of(ExternalUiWidget* widget) noexcept { return reinterpret_cast<Face*>(widget)->self; }

void UiModule::heard_port(std::uint32_t port, float v) {
    if (!is_input_control(port) || !std::isfinite(v)) return;
    // The value is kept even with no window running, so that send_all() can give it to one started
    // later.
    ports_[port] = v;
    if (window_.alive()) window_.link().send(LinkMessage::port(port, v));
}

void UiModule::port_event(std::uint32_t port, std::uint32_t size, std::uint32_t format, const void* buffer) {
    if (buffer == nullptr) return;
    // Format 0 is LV2's plain float for a control port; other formats are URIDs and are handled
    // below.
    if (format == 0) {
        if (size != sizeof(float)) return;
        float v = 0.0f;
        std::memcpy(&v, buffer, sizeof v);
        heard_port(port, v);
        return;
    }
    // The size test makes sure a whole atom header is there before its type and size are read.
    if ((format != u_.event_transfer && format != u_.atom_transfer) || port != kPortNotify || size < sizeof(LV2_Atom))
        return;
    const auto* atom = static_cast<const LV2_Atom*>(buffer);
    // The header's own claim is checked against the bytes delivered: a body size of 40 needs 48
    // bytes with the header. Blank is the older type for the same object layout.
    if ((atom->type != u_.object && atom->type != u_.blank) || lv2_atom_total_size(atom) > size) return;
    const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(atom);
    if (obj->body.otype == u_.patch_set) heard_patch_set(*obj);
}

// The plugin's notify port: a text, or a port key's value (its answer to patch:Get).
void UiModule::heard_patch_set(const LV2_Atom_Object& obj) {
    const LV2_Atom* property = nullptr;
    const LV2_Atom* value = nullptr;
    // The lookup leaves a pointer null when its property is absent, which the next test relies on.
    // Both pointers point into the host's buffer and are used only during this call.
    lv2_atom_object_get(&obj, u_.patch_property, &property, u_.patch_value, &value, 0);
    if (property == nullptr || property->type != u_.urid || value == nullptr) return;
    const LV2_URID which = reinterpret_cast<const LV2_Atom_URID*>(property)->body;
    std::optional<Key> key;
    for (std::size_t i = 0; i < kKeyCount && !key; ++i)
        if (u_.key[i] == which) key = static_cast<Key>(i);
    if (!key) return;
    if (!is_text_key(*key)) {
        // The type test covers only the value. The last port key ends the wait for the answer even
        // if its value is not a float.
        if (value->type == u_.atom_float && value->size >= sizeof(float))
            heard_port(*port_of(*key), reinterpret_cast<const LV2_Atom_Float*>(value)->body);
        // The plugin answers patch:Get with the texts, then every port key in port order.
        if (*key == port_keys().back()) maybe_synced(true);
        return;
    }
    if (value->type != u_.string) return;
    const auto* text = static_cast<const char*>(LV2_ATOM_BODY_CONST(value));
    // strnlen leaves out the terminator that an atom string counts in its size, and stays within
    // the atom if there is none.
    std::string s(text, strnlen(text, value->size));
    (*key == Key::algoGraph ? graph_ : steps_) = s;
    if (window_.alive()) window_.link().send(LinkMessage::text(static_cast<std::uint32_t>(key_index(*key)), std::move(s)));
}

void UiModule::ask_texts() {
    // Atoms need 8-byte alignment. The request has no properties, so it takes just 16 bytes: the
    // atom header and the object's id and type.
    alignas(8) std::uint8_t buf[256];
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, map_);
    lv2_atom_forge_set_buffer(&forge, buf, sizeof buf);
    LV2_Atom_Forge_Frame frame;
    // The forge returns 0 when the buffer is full, and then nothing is sent.
    const auto ref = lv2_atom_forge_object(&forge, &frame, 0, u_.patch_get);
    lv2_atom_forge_pop(&forge, &frame);
    if (ref == 0) return;
    const auto* atom = reinterpret_cast<const LV2_Atom*>(buf);
    write_(controller_, kPortControl, lv2_atom_total_size(atom), u_.event_transfer, atom);
}

void UiModule::write_text(Key k, const std::string& text) {
    std::vector<std::uint64_t> buf(kForgeBytes / 8);  // 8-byte aligned, as atoms are
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, map_);
    lv2_atom_forge_set_buffer(&forge, reinterpret_cast<std::uint8_t*>(buf.data()), kForgeBytes);
    LV2_Atom_Forge_Frame frame;
    const auto ref = lv2_atom_forge_object(&forge, &frame, 0, u_.patch_set);
    // Each property is a key followed at once by its value, so these four calls have to stay in
    // this order.
    lv2_atom_forge_key(&forge, u_.patch_property);
    lv2_atom_forge_urid(&forge, k == Key::algoGraph ? u_.graph : u_.steps);
    lv2_atom_forge_key(&forge, u_.patch_value);
    const auto value = lv2_atom_forge_string(&forge, text.data(), static_cast<std::uint32_t>(text.size()));
    lv2_atom_forge_pop(&forge, &frame);
    // A zero value means the text did not fit; the whole message is dropped, so the plugin does
    // not get a property without its text.
    if (ref == 0 || value == 0) return;
    const auto* atom = reinterpret_cast<const LV2_Atom*>(buf.data());
    write_(controller_, kPortControl, lv2_atom_total_size(atom), u_.event_transfer, atom);
}

void UiModule::write_midi(const std::string& bytes) {
    // The decoder passes MIDI payloads of 1 to 3 bytes only, so there is a first byte to read and
    // the copy below fits in data.
    const auto status = static_cast<std::uint8_t>(bytes[0]);
    if (status < 0x80 || status >= 0xF0) return;  // channel messages only
    struct {
        LV2_Atom atom;
        std::uint8_t data[4];
    } ev{};
    // The atom's size counts the MIDI bytes alone: a note-on has 3, and the write below covers 8 +
    // 3 = 11.
    ev.atom.size = static_cast<std::uint32_t>(bytes.size());
    ev.atom.type = u_.midi_event;
    std::memcpy(ev.data, bytes.data(), bytes.size());
    write_(controller_, kPortControl, sizeof(LV2_Atom) + ev.atom.size, u_.event_transfer, &ev);
}

void UiModule::from_window(const LinkMessage& m) {
    switch (m.kind) {
        case LinkKind::port:
            // The index comes off the link as any 32-bit number, so it is checked before it
            // reaches ports_ or the host.
            if (!is_input_control(m.index) || !std::isfinite(m.value)) return;
            // The window's own changes are remembered too, so a window opened again starts from
            // them.
            ports_[m.index] = m.value;
            write_(controller_, m.index, sizeof(float), 0, &m.value);
            break;
        case LinkKind::text: {
            // The range test goes before the cast, so only real key numbers become a Key.
            if (m.index >= kKeyCount || !is_text_key(static_cast<Key>(m.index))) return;
            const Key k = static_cast<Key>(m.index);
            (k == Key::algoGraph ? graph_ : steps_) = m.bytes;
            write_text(k, m.bytes);
            break;
        }
        case LinkKind::midi: write_midi(m.bytes); break;
        // This kind goes only from host to window; one arriving here is ignored.
        case LinkKind::synced: break;
    }
}

// Brings a newly started window up to what the module knows. Ports never heard of are skipped, and
// the countdown set at the end decides when synced follows.
void UiModule::send_all() {
    LinkChannel& link = window_.link();
    for (std::uint32_t i = 0; i < kPortCount; ++i)
        if (ports_[i]) link.send(LinkMessage::port(i, *ports_[i]));
    if (graph_) link.send(LinkMessage::text(static_cast<std::uint32_t>(key_index(Key::algoGraph)), *graph_));
    if (steps_) link.send(LinkMessage::text(static_cast<std::uint32_t>(key_index(Key::seqPat)), *steps_));
    sync_wait_ = kSyncIdles;
}

void UiModule::maybe_synced(bool answered) {
    // A negative count means no window is waiting, so synced goes out once for each send_all(),
    // and later answers from the plugin add no second one.
    if (sync_wait_ < 0) return;
    // An answer ends the wait at once, otherwise each idle call takes one off. From a count of 3,
    // two calls return here and the third sends synced, so a plugin that does not answer cannot
    // hold the window up for good.
    if (!answered && --sync_wait_ > 0) return;
    sync_wait_ = -1;
    if (window_.alive()) window_.link().send(LinkMessage::synced());
}

int UiModule::show() {
    shown_ = true;
    // Cleared on every show, so the end of this window can be reported to the host again.
    reported_ = false;
    // A second show with the window still running neither restarts it nor sends the values again.
    if (window_.alive()) return 0;
    const std::string title = host_ != nullptr && host_->plugin_human_id != nullptr ? host_->plugin_human_id : "";
    // start() reports success as an empty string.
    if (const std::string err = window_.start(program_, title); !err.empty()) {
        std::fprintf(stderr, "tessaphon: the plugin's window did not start: %s\n", err.c_str());
        return 1;
    }
    // This order matters: send_all() starts the wait that the answer to ask_texts() ends. An
    // answer handled before that would be ignored, leaving synced to the countdown.
    send_all();
    ask_texts();
    return 0;
}

int UiModule::hide() {
    // With shown_ false, idle() returns early, so a window stopped by the host is not reported as
    // closed by the user.
    shown_ = false;
    window_.stop();
    return 0;
}

// Runs when idle() finds the window no longer alive. reported_ limits ui_closed to one call until
// the next show().
void UiModule::window_gone() {
    window_.stop();
    if (!reported_ && host_ != nullptr && host_->ui_closed != nullptr) host_->ui_closed(controller_);
    reported_ = true;
}

int UiModule::idle() {
    // Returning 0 while hidden keeps the host polling, so the UI can be shown again.
    if (!shown_) return 0;
    maybe_synced(false);
    if (window_.alive()) {
        std::vector<LinkMessage> in;
        // The result is not needed here: messages read before the link ended are still in the list
        // and reach the plugin, and alive() is asked again below.
        window_.link().receive(in);
        for (const LinkMessage& m : in) from_window(m);
        // Sends what the socket would not take earlier, including values queued by heard_port()
        // between idle calls.
        window_.link().flush();
    }
    if (window_.alive()) return 0;
    window_gone();
    return 1;
}

}  // namespace tessaphon::lv2
