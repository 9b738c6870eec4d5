// The plugin's state (the whole patch, key by key) and the work it hands to the host's worker.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include <lv2/atom/atom.h>

#include "lv2/plugin.h"
#include "lv2/worker_messages.h"
#include "state/graph_sync.h"
#include "state/presets.h"
#include "state/sanitize.h"

namespace tessaphon::lv2 {

namespace {

// A text value read from outside: at most the length any checked text can have.
constexpr std::size_t kStateTextMax = 65536;

}  // namespace

std::string exact_number_text(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::optional<double> parse_number_text(const std::string& text) {
    if (text.empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size()) return std::nullopt;
    return v;
}

LV2_State_Status Plugin::save(LV2_State_Store_Function store, LV2_State_Handle handle) {
    published_.update();
    const P& patch = published_.read();
    for (const P::Entry e : patch) {
        const LV2_URID key = u_.key[key_index(e.key)];
        const std::uint32_t flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // Numbers travel as exact decimal text: session files are read back by parsers that do
        // not round decimals correctly, and a patch must come back bit for bit.
        const std::string text = e.is_string ? std::string(e.str) : exact_number_text(e.num);
        store(handle, key, text.c_str(), text.size() + 1, u_.atom_string, flags);
    }
    return LV2_STATE_SUCCESS;
}

LV2_State_Status Plugin::restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle) {
    queue_.collect();
    // Every stored key, checked like any patch from outside.
    RawParams raw;
    for (std::size_t i = 0; i < kKeyCount; ++i) {
        const auto k = static_cast<Key>(i);
        std::size_t size = 0;
        std::uint32_t type = 0;
        std::uint32_t flags = 0;
        const void* data = retrieve(handle, u_.key[i], &size, &type, &flags);
        if (data == nullptr) continue;
        const std::string name(key_name(k));
        if (type == u_.atom_double && size == sizeof(double)) {
            double v;
            std::memcpy(&v, data, sizeof v);
            raw.emplace_back(name, v);
        } else if (type == u_.atom_float && size == sizeof(float)) {
            float v;
            std::memcpy(&v, data, sizeof v);
            raw.emplace_back(name, static_cast<double>(v));
        } else if (type == u_.atom_int && size == sizeof(std::int32_t)) {
            std::int32_t v;
            std::memcpy(&v, data, sizeof v);
            raw.emplace_back(name, static_cast<double>(v));
        } else if (type == u_.atom_string && size > 0) {
            const auto* chars = static_cast<const char*>(data);
            std::string text(chars, strnlen(chars, std::min(size, kStateTextMax)));
            if (catalogue_row(k).kind == Kind::number) {
                if (const std::optional<double> v = parse_number_text(text)) raw.emplace_back(name, *v);
            } else {
                raw.emplace_back(name, std::move(text));
            }
        }
    }
    const PatchParams checked = sanitize_patch(raw);
    // A whole patch (what save writes) comes back as it was; a partial one, such as a factory
    // preset, loads as presets do: defaults, the kept performance settings, then its values.
    P patch;
    published_.update();
    if (checked.size() == kKeyCount) {
        for (const auto& [k, v] : checked) patch.set(k, v);
    } else {
        patch = published_.read();
        apply_preset(patch, checked);
    }
    queue_.send(Cmd::load_patch(patch));
    // The ports the host restores with the state are its record of the same patch, rounded to
    // 32 bits or left behind by changes the patch made itself (a routing's loop depth, the
    // host's tempo): the next run takes them as they are, and only later moves are edits.
    adopt_ports_ = true;
    published_.write_slot() = patch;
    published_.publish();
    texts_wanted_ = true;
    return LV2_STATE_SUCCESS;
}

LV2_Worker_Status Plugin::work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                               std::uint32_t size, const void* data) noexcept {
    queue_.collect();
    WorkKind kind;
    if (size < sizeof kind) return LV2_WORKER_ERR_UNKNOWN;
    std::memcpy(&kind, data, sizeof kind);
    if (kind == WorkKind::build_reverb) {
        engine_.reverb.run_pending_build();
        return LV2_WORKER_SUCCESS;
    }
    if (kind != WorkKind::check_text || size < offsetof(WorkText, text)) return LV2_WORKER_ERR_UNKNOWN;
    try {
        auto msg = std::make_unique<WorkText>();
        std::memcpy(msg.get(), data, std::min<std::size_t>(size, sizeof(WorkText)));
        if (msg->key >= kKeyCount || !is_text_key(static_cast<Key>(msg->key))) return LV2_WORKER_ERR_UNKNOWN;
        const auto key = static_cast<Key>(msg->key);
        const RawParams raw = {{std::string(key_name(key)), std::string(msg->text, std::min(msg->length, kWorkTextMax))}};
        const PatchParams checked = sanitize_patch(raw);
        if (checked.empty()) return LV2_WORKER_SUCCESS;  // not a valid text: dropped
        P patch = P::init();
        patch.set(key, checked.front().second);
        // A routing in its canonical text (the engine then takes fb from it, as the window does).
        if (key == Key::algoGraph) migrate_graph(patch, true);
        const std::string& text = patch.str_(key);
        if (text.size() > kWorkTextMax) return LV2_WORKER_SUCCESS;
        msg->kind = WorkKind::checked_text;
        msg->length = static_cast<std::uint32_t>(text.size());
        std::memcpy(msg->text, text.data(), text.size());
        respond(handle, static_cast<std::uint32_t>(work_text_size(*msg)), msg.get());
    } catch (...) {
        return LV2_WORKER_ERR_NO_SPACE;
    }
    return LV2_WORKER_SUCCESS;
}

LV2_Worker_Status Plugin::work_response(std::uint32_t size, const void* data) noexcept {
    const auto* msg = static_cast<const WorkText*>(data);
    if (size < offsetof(WorkText, text) || msg->kind != WorkKind::checked_text || msg->key >= kKeyCount) return LV2_WORKER_ERR_UNKNOWN;
    const auto key = static_cast<Key>(msg->key);
    const std::uint32_t length = std::min<std::uint32_t>({msg->length, kWorkTextMax, static_cast<std::uint32_t>(size - offsetof(WorkText, text))});
    engine_.params.set_str(key, std::string_view(msg->text, length));  // within the reserved room
    engine_.apply_param(key);
    texts_wanted_ = true;
    patch_changed_ = true;
    return LV2_WORKER_SUCCESS;
}

}  // namespace tessaphon::lv2
