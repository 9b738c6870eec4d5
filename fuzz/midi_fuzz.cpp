// MIDI input bytes: whatever a device sends decodes to an action with in-range values, and the
// engine command made from it carries a valid note and amount. The same bytes also play a port
// scan: the first two pick how many ports connected and failed, the rest is the name the MIDI
// layer gave the last port (any bytes, any length), and the status text stays within its rules.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "check.h"
#include "midi_in/decode.h"
#include "state/utf8.h"

using namespace tessaphon;

namespace {

void check_message(std::span<const unsigned char> bytes) {
    const midi::Action a = midi::decode(bytes);
    FUZZ_CHECK(std::isfinite(a.amount));
    switch (a.kind) {
    case midi::ActionKind::KeyDown:
        FUZZ_CHECK(a.note <= 127 && a.amount > 0.0f && a.amount <= 1.0f);
        break;
    case midi::ActionKind::KeyUp: FUZZ_CHECK(a.note <= 127); break;
    case midi::ActionKind::ModWheel: FUZZ_CHECK(a.amount >= 0.0f && a.amount <= 1.0f); break;
    case midi::ActionKind::PitchBend:
        FUZZ_CHECK(std::fabs(a.amount) <= midi::kBendRangeSemitones);
        break;
    case midi::ActionKind::Controller: FUZZ_CHECK(a.controller <= 127 && a.value <= 127); break;
    case midi::ActionKind::None: break;
    }
    if (const auto cmd = midi::to_cmd(a)) {
        FUZZ_CHECK(cmd->note <= 127);
        FUZZ_CHECK(cmd->text == nullptr && cmd->patch == nullptr);
    }
}

void check_scan(const std::uint8_t* data, std::size_t size) {
    const std::size_t connected = size > 0 ? data[0] % 5 : 0;
    const std::size_t failed = size > 1 ? data[1] % 3 : 0;
    const std::size_t skip = size < 2 ? size : 2;
    const std::string_view name(reinterpret_cast<const char*>(data) + skip, size - skip);

    const std::string status = midi::status_after_scan(connected, failed, name);
    if (connected > 0) {
        // Stray bytes of the name become U+FFFD; otherwise the text is only cut.
        const std::string full = std::to_string(connected) + " input(s): " + (name.empty() ? "unknown" : utf8_scrub(name));
        FUZZ_CHECK(full.compare(0, status.size(), status) == 0);
        FUZZ_CHECK(utf8_prefix(status, midi::kStatusChars).size() == status.size());  // at most 22 characters
        FUZZ_CHECK(status.size() == full.size() || utf8_prefix(full, midi::kStatusChars).size() == status.size());
        FUZZ_CHECK(utf8_scrub(status) == status);  // never cut inside a character
    } else if (failed > 0) {
        FUZZ_CHECK(status == "MIDI error: " + std::to_string(failed) + " port(s) failed");
    } else {
        FUZZ_CHECK(status == midi::kStatusIdle);
    }
    // A layer error reads as its reason (the layer's "Class::function: " prefix dropped), or in
    // plain words when no sequencer or server is there at all.
    const std::string error = midi::status_error(name);
    const bool plain = error == "No MIDI: no ALSA sequencer or JACK server found";
    FUZZ_CHECK(plain || error.rfind("MIDI error: ", 0) == 0);
    FUZZ_CHECK(plain || std::string_view(name).ends_with(std::string_view(error).substr(12)));
    FUZZ_CHECK(midi::status_connected(connected + 1, name).size() <= 4 * midi::kStatusChars);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_message(std::span<const unsigned char>(data, size));
    // Running status and packed packets: every 3-byte window is a message of its own too.
    for (std::size_t i = 1; i + 3 <= size && i < 64; ++i) check_message(std::span<const unsigned char>(data + i, 3));
    check_scan(data, size);
    return 0;
}
