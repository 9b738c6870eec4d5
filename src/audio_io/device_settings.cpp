// The device choice in the settings store.
#include "audio_io/device_settings.h"

#include <utility>

#include "audio_io/app_args.h"

namespace tessaphon::audio_io {
namespace {

// Store key and the command-line option that reads the same value.
constexpr std::pair<std::string_view, std::string_view> kEntries[] = {
    {kApiKey, "--audio-api"},       {kDeviceKey, "--device"}, {kInputDeviceKey, "--input-device"},
    {kBufferKey, "--buffer"},       {kRateKey, "--rate"},
};

// An empty value erases the key, so a setting put back to its default leaves no stale entry for
// the next start.
void put(StringStore& store, std::string_view key, std::string value) {
    if (value.empty()) {
        if (auto it = store.find(key); it != store.end()) store.erase(it);
    } else {
        store.insert_or_assign(std::string(key), std::move(value));
    }
}

}  // namespace

DeviceChoice device_choice_from(const StringStore& store) {
    DeviceChoice choice;
    // Each entry is parsed by itself and laid over the result so far. One unreadable value
    // therefore loses only its own setting; parsed together, it would spoil the others.
    for (const auto& [key, option] : kEntries) {
        const auto it = store.find(key);
        if (it == store.end() || it->second.empty()) continue;
        // The second argument is a view into the store's string, which stays unchanged while this
        // iteration parses it.
        const std::string_view args[] = {option, it->second};
        auto parsed = parse_app_args(args);
        if (auto* a = std::get_if<AppArgs>(&parsed)) choice = apply_args(choice, *a);
    }
    return choice;
}

// Zero numbers and the Default backend become empty strings, which put turns into removals;
// device_choice_from then finds no entry and keeps the field's default.
void put_device_choice(StringStore& store, const DeviceChoice& c) {
    put(store, kApiKey, c.api == Backend::Default ? std::string() : std::string(backend_word(c.api)));
    put(store, kDeviceKey, c.device);
    put(store, kInputDeviceKey, c.input_device);
    put(store, kBufferKey, c.buffer_frames == 0 ? std::string() : std::to_string(c.buffer_frames));
    put(store, kRateKey, c.rate == 0 ? std::string() : std::to_string(c.rate));
}

}  // namespace tessaphon::audio_io
