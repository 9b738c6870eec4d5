// MIDI input bytes: whatever a device sends decodes to an action with in-range values, and the
// engine command made from it carries a valid note and amount.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "check.h"
#include "midi_in/decode.h"

using namespace tessaphon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const midi::Action a = midi::decode(std::span<const unsigned char>(data, size));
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
    return 0;
}
