// MPE input: a stream of channel messages (each byte string cut at status bytes) through one
// decoder. Every command it makes carries a valid note, a finite value in its source's range and
// no payload; zones never overlap.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "check.h"
#include "midi_in/mpe.h"

using namespace tessaphon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    midi::MpeDecoder d;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= size; ++i) {
        if (i < size && data[i] < 0x80) continue;
        const midi::MpeOutput out = d.decode(std::span<const unsigned char>(data + start, i - start));
        start = i;
        FUZZ_CHECK(out.count <= out.cmds.size());
        for (std::size_t k = 0; k < out.count; ++k) {
            const Cmd& c = out.cmds[k];
            FUZZ_CHECK(c.text == nullptr && c.patch == nullptr && c.tuning == nullptr);
            FUZZ_CHECK(std::isfinite(c.value) && std::isfinite(c.amount));
            if (c.kind == CmdKind::NoteExpr) {
                FUZZ_CHECK(c.note <= 127 || c.note == kAllNotes);
                if (c.expr == ExprSource::Bend) FUZZ_CHECK(std::fabs(c.value) <= 96.0);
                if (c.expr == ExprSource::Pressure) FUZZ_CHECK(c.value >= 0.0 && c.value <= 1.0);
                if (c.expr == ExprSource::Slide) FUZZ_CHECK(c.value >= -1.0 && c.value <= 1.0);
            } else if (c.kind == CmdKind::KeyDown || c.kind == CmdKind::KeyUp) {
                FUZZ_CHECK(c.note <= 127);
            } else if (c.kind == CmdKind::PitchBend) {
                FUZZ_CHECK(std::fabs(c.amount) <= 96.0f);
            }
        }
        FUZZ_CHECK(d.lower_members() + d.upper_members() <= 15);
    }
    return 0;
}
